#pragma once

#include <QSlider>

namespace panel {

// A slider of the panel. Change is raised once for every scroll report: each
// action of the user (a key or paging step, a wheel step, a step of a drag)
// and the end of a drag, also when the report leaves the position where it
// was, and a change of position made any other way. It is not raised for the
// stored settings applied before it is bound.
class TrackBar : public QSlider {
  Q_OBJECT

 public:
  explicit TrackBar(QWidget* parent = nullptr);

  // The position the latest report leads to. During an action Qt reports
  // first and commits the value afterwards, so the value may still be the
  // one before it.
  [[nodiscard]] int Position() const { return sliderPosition(); }

 signals:
  void Change();

 private:
  // Set while Qt commits the position of the action just reported: that
  // change of value is the same report.
  bool committingAction_ = false;
};

}  // namespace panel
