#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>

#include "panel/operations_menu.h"
#include "panel/panel_model.h"
#include "panel/picture_box.h"
#include "panel/track_bar.h"
#include "ui_form1.h"

// The control panel window. Its components come from form1.ui, and the panel
// model, whose Timer1 and picture the window shows; its own behaviour is the
// event handlers below, each of which runs the operation of its control
// (panel/panel_operations.h).
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(panel::PanelPort port = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The state the window shows; the window owns it for the whole run.
  [[nodiscard]] panel::PanelModel& Model() { return model_; }

  // The window's controls, by their names in form1.ui. The window owns them.
  [[nodiscard]] panel::PictureBox* Image1() const { return ui_.Image1; }
  [[nodiscard]] QLabel* Label1() const { return ui_.Label1; }
  [[nodiscard]] QLabel* Label2() const { return ui_.Label2; }
  [[nodiscard]] QLabel* Label3() const { return ui_.Label3; }
  [[nodiscard]] QLabel* Label4() const { return ui_.Label4; }
  [[nodiscard]] QPushButton* Button1() const { return ui_.Button1; }
  [[nodiscard]] QPushButton* Button2() const { return ui_.Button2; }
  [[nodiscard]] QPushButton* Button3() const { return ui_.Button3; }
  [[nodiscard]] QPushButton* Button4() const { return ui_.Button4; }
  [[nodiscard]] QPushButton* Button5() const { return ui_.Button5; }
  [[nodiscard]] QPushButton* Button6() const { return ui_.Button6; }
  [[nodiscard]] QPushButton* Button7() const { return ui_.Button7; }
  [[nodiscard]] QPushButton* Button8() const { return ui_.Button8; }
  [[nodiscard]] panel::TrackBar* TrackBar1() const { return ui_.TrackBar1; }
  [[nodiscard]] panel::TrackBar* TrackBar2() const { return ui_.TrackBar2; }
  [[nodiscard]] panel::TrackBar* TrackBar3() const { return ui_.TrackBar3; }
  [[nodiscard]] panel::TrackBar* TrackBar4() const { return ui_.TrackBar4; }
  [[nodiscard]] QTimer* Timer1() const { return model_.Timer1(); }
  // The context menu of the operations without a control.
  [[nodiscard]] panel::OperationsMenu* Menu() const { return menu_; }

 public slots:
  void FormCreate();
  void FormDestroy();
  void Button3Click();  // "init"
  void Button1Click();  // "Cls"
  void Button2Click();  // "Reset"
  void Button4Click();  // "Fill"
  void Button7Click();  // "Off"
  void Button8Click();  // "Fill102"
  void TrackBar1Change();
  void Button5Click();  // "Draw"
  void Button6Click();  // "Time"
  void Timer1Timer();

 private:
  // Runs the operation whose control is control, as its click does.
  void RunControl(const QObject& control);
  // Binds each button of the operations that has no handler of its own.
  void BindOtherButtons();
  // The sliders and labels follow the model's parameters.
  void ShowParameters();
  // What the buttons send, as tooltips and for assistive technology, and the
  // sliders' names.
  void DescribeControls();

  // A slider, the label that shows its value, and the name both show it by.
  struct SliderRow {
    QLabel* label;
    const char* name;
    panel::TrackBar* slider;
    panel::Parameter parameter;
  };
  [[nodiscard]] std::array<SliderRow, 4> SliderRows() const;

  // The picture's tool tip tells the frames of the play and the rate they
  // reach, made when the tip is asked for and when a play ends.
  void ShowPlay();
  bool eventFilter(QObject* watched, QEvent* event) override;

  panel::PanelModel model_;
  Ui::TForm1 ui_{};
  panel::OperationsMenu* menu_;
};
