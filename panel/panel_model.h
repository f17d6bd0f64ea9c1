#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstddef>
#include <string>

#include "display/clock.h"
#include "display/picture_file.h"
#include "display/text_picture.h"
#include "panel/locale_change_filter.h"

namespace emulator {
class EmulatedDisplay;
}

namespace panel {

// The four controller parameters, in the order they are sent, each set by its
// slider: TrackBar1 to TrackBar4.
enum Parameter : std::size_t { kHvGen, kVop, kBias, kTemp, kParameterCount };

// The positions of the four sliders, indexed by Parameter.
using ParameterPositions = std::array<int, kParameterCount>;

// The positions each slider takes, which keep every byte it sends a valid
// parameter; each starts at its minimum.
struct ParameterRange {
  int minimum;
  int maximum;
};
inline constexpr std::array<ParameterRange, kParameterCount> kParameterRanges{{
    {8, 11},
    {128, 255},
    {16, 23},
    {4, 7},
}};

// What the panel knows of the port its writes go to.
struct PanelPort {
  std::string opened;  // the setting as it was opened (portio::PortSetup::Opened)
  const emulator::EmulatedDisplay* display = nullptr;  // the emulated display, where one is open
};

// What the setting words of a list (font=, size=, x=, y=) set for the
// later words of the same list; each list starts from these.
struct ListSettings {
  display::TextStyle text;
};

// The state the panel's operations read and change, without a widget: the four
// parameters, the clock (Timer1, whose running is its on/off), the panel
// picture and the port. The window owns one for the whole run and follows its
// signals; a script run and the bus use it directly. Every method that writes
// to the port makes its writes one whole operation (portio::EndOfOperation).
class PanelModel : public QObject {
  Q_OBJECT

 public:
  explicit PanelModel(PanelPort port = {}, QObject* parent = nullptr);

  // The sliders' positions.
  [[nodiscard]] const ParameterPositions& Positions() const { return positions_; }

  // What a slider move does: takes the four positions, tells
  // ParametersChanged (the window moves its sliders and rewrites its labels
  // before the first write), then sends all four, also when none changed.
  void ChangeParameters(const ParameterPositions& positions);
  // The same with one slider moved and the others where they are.
  void MoveSlider(Parameter parameter, int position);

  // The clock's timer, a tick every 500 ms while it runs.
  [[nodiscard]] QTimer* Timer1() const { return timer1_; }
  [[nodiscard]] bool ClockRunning() const { return timer1_->isActive(); }
  // Starting a running clock keeps its pace; stopping a stopped one does nothing.
  void StartClock();
  void StopClock();
  // One tick: the time drawn into the picture, which is then sent.
  void Tick();

  // The panel picture: 102 × 65, every dot black (lit) or white.
  [[nodiscard]] const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);
  // Sends the picture to the display ("Draw").
  void SendPicture() const;
  // How picture files become dots; display::kDefaultDither unless set.
  void SetDither(display::Dither dither) { dither_ = dither; }
  // Replaces the picture with the file at path, a regular file
  // (display::LoadPanelPicture); an empty string, or the error, the picture
  // left as it was.
  QString LoadPicture(const QString& path);
  // Writes the picture to path, PNG or BMP by its extension; an empty string,
  // or the error.
  [[nodiscard]] QString SavePicture(const QString& path) const;

  // The settings of the list being run; StartList brings back the defaults,
  // at the start of every list (a --do run, one call of the bus's Do).
  [[nodiscard]] ListSettings& Settings() { return settings_; }
  void StartList() { settings_ = {}; }
  // Draws text into a blank picture in the list's text settings and sends
  // it as "Draw" sends a picture; the panel picture stays as it is. Tells
  // TextCut when some of it falls outside the dots.
  void SendText(const QString& text);

  [[nodiscard]] const PanelPort& Port() const { return port_; }
  // Writes what the emulated display shows, its 102 × 65 dots, as a PNG file
  // to path; an empty string, or the error. Needs Port().display.
  [[nodiscard]] std::string SaveDisplay(const std::string& path) const;

 signals:
  void ParametersChanged();
  void ClockSwitched(bool running);
  void PictureChanged();
  // what: the text's word as a list writes it, "text='Hello, world'".
  void TextCut(const QString& what);

 private:
  PanelPort port_;
  ParameterPositions positions_;
  QTimer* timer1_;
  QImage picture_;
  display::Dither dither_ = display::kDefaultDither;
  ListSettings settings_;
  // What the clock reads once at start: its font and the locale's time format.
  display::ClockFace clockFace_;
  LocaleChangeFilter localeChange_;
};

}  // namespace panel
