#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "display/clock.h"
#include "panel/locale_change_filter.h"
#include "panel/panel_operations.h"
#include "panel/picture_box.h"
#include "panel/track_bar.h"
#include "ui_form1.h"

// The control panel window. Its components come from form1.ui; its own
// behaviour is the event handlers below.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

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
  [[nodiscard]] QTimer* Timer1() const { return timer1_; }

  // Does what the operation's control does, as its click or slider move
  // would, through the control itself. A pause is no control: nothing happens.
  void Do(const panel::PanelOperation& operation);

  // Each handler that writes to the port runs its writes as one operation,
  // ended by portio::EndOfOperation, so that back ends which send in batches
  // or capture pictures see whole operations.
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

 signals:
  // The clock was started or stopped, by a click or a word.
  void ClockSwitched(bool running);

 private:
  // Stops the clock, telling whoever watches when it ran.
  void StopClock();

  Ui::TForm1 ui_{};
  QTimer* timer1_;
  // What the clock reads once at start: its font and the locale's time format.
  display::ClockFace clockFace_;
  panel::LocaleChangeFilter localeChange_;
};
