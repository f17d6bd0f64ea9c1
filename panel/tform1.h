#pragma once

#include <QTimer>
#include <QWidget>

#include "display/clock.h"
#include "panel/locale_change_filter.h"
#include "panel/panel_operations.h"
#include "ui_form1.h"

// The control panel window. Its components come from form1.ui; its own
// behaviour is the event handlers below.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QTimer* Timer1;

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

  // What the clock reads once at start: its font and the locale's time format.
  display::ClockFace clockFace_;
  panel::LocaleChangeFilter localeChange_;
};
