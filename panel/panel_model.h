#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "display/clock.h"
#include "display/picture_file.h"
#include "display/text_picture.h"
#include "panel/frame_rate_meter.h"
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

// How fast a play sends its frames.
struct PlayRate {
  bool fastest = false;     // fps=max: as fast as the wire allows
  int framesPerSecond = 0;  // fps=N; 0 and not fastest: at each frame's own delay
};

// The times a play runs its frames for a play without end (play=loop).
inline constexpr int kPlayWithoutEnd = 0;

// What the setting words of a list (font=, size=, x=, y=, fps=) set for the
// later words of the same list; each list starts from these.
struct ListSettings {
  display::TextStyle text;
  PlayRate play;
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
  // A still picture: it is also the one frame a play sends.
  void SetPicture(const QImage& picture);
  // A picture file's frames; the first is the panel picture.
  void SetPicture(const display::LoadedPicture& loaded);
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
  // at the start of every list (a --do run, one call of the bus's Do, an
  // entry of the window's menu).
  [[nodiscard]] ListSettings& Settings() { return settings_; }
  void StartList() { settings_ = {}; }
  // Draws text into a blank picture in the list's text settings and sends
  // it as "Draw" sends a picture; the panel picture stays as it is. Tells
  // TextCut when some of it falls outside the dots.
  void SendText(const QString& text);

  // What a play sends: the frames of the animation loaded, or else the panel
  // picture as it stands, one frame.
  [[nodiscard]] std::vector<display::PictureFrame> Frames() const;

  // Plays the frames times times over, or until stopped for kPlayWithoutEnd:
  // each frame sent as "Draw" sends a picture, one operation from the event
  // loop as a clock tick is, at the list's rate (Settings().play). Stops the
  // clock and a play that runs first. The play ends once its last frame has
  // shown its time, at the clock's first tick, or when stopped.
  void Play(int times);
  [[nodiscard]] bool Playing() const { return playing_; }
  void StopPlay();
  // The clock and a play stopped, nothing written.
  void Stop();
  // The frames of the last play, or the one that runs, and their rate.
  [[nodiscard]] const FrameRateMeter& PlayMeter() const { return meter_; }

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
  void PlaySwitched(bool playing);

 private:
  // Sends the play's next frame and sets the timer for the one after, or
  // ends the play.
  void PlayFrame();

  PanelPort port_;
  ParameterPositions positions_;
  QTimer* timer1_;
  QImage picture_;
  std::vector<display::PictureFrame> animation_;  // empty for a still picture
  // The play: its frames and rate taken at its start, the next frame, the
  // rounds left (kPlayWithoutEnd: no end) and when the next frame is due.
  QTimer* playTimer_;
  bool playing_ = false;
  std::vector<display::PictureFrame> playFrames_;
  PlayRate playingRate_;
  std::size_t playNext_ = 0;
  int roundsLeft_ = 0;
  FrameRateMeter::Clock::time_point due_{};
  FrameRateMeter meter_;
  display::Dither dither_ = display::kDefaultDither;
  ListSettings settings_;
  // What the clock reads once at start: its font and the locale's time format.
  display::ClockFace clockFace_;
  LocaleChangeFilter localeChange_;
};

}  // namespace panel
