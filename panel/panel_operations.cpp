#include "panel/panel_operations.h"

#include <algorithm>
#include <array>

#include "display/display_operations.h"
#include "link/link.h"
#include "panel/panel_model.h"
#include "portio/installed_backend.h"

namespace panel {
namespace {

// An operation of fixed writes, a display operation or a link procedure.
template <void (*kWrites)()>
void Writes(PanelModel& /*model*/, const OperationWord& /*word*/) {
  kWrites();
  portio::EndOfOperation();
}

// A slider moved to the word's number, the others where they are.
template <Parameter kParameter>
void Slider(PanelModel& model, const OperationWord& word) {
  model.MoveSlider(kParameter, word.number);
}

template <Parameter kParameter>
constexpr ValueRange SliderRange(std::string_view of) {
  return {kParameterRanges[kParameter].minimum, kParameterRanges[kParameter].maximum, of};
}

constexpr std::array<Operation, 16> kOperations{{
    {.word = "init",
     .stopsClock = true,
     .help = "resets and initialises the controller: the reset pulse, then HV-gen 8, Vop 179, Bias "
             "16, Temp 4 and display normal; stops the clock and a play",
     .control = "Button3",
     .run = Writes<InitDisplay>},
    {.word = "cls",
     .stopsClock = true,
     .writesMemory = true,
     .help = "clears the memory: all 918 bytes 0x00 from the home address; stops the clock and "
             "a play",
     .control = "Button1",
     .run = Writes<ClearDisplay>},
    {.word = "fill",
     .writesMemory = true,
     .help = "fills the memory: all 918 bytes 0xAA from the home address",
     .control = "Button4",
     .run = Writes<FillDisplay>},
    {.word = "fill102",
     .writesMemory = true,
     .help = "sends the ramp 0xFF down to 0x9A (102 bytes) wherever the write address stands",
     .control = "Button8",
     .run = Writes<FillRamp>},
    {.word = "draw",
     .writesMemory = true,
     .help = "sends the panel picture",
     .control = "Button5",
     .run = [](PanelModel& model, const OperationWord& /*word*/) { model.SendPicture(); }},
    {.word = "reset",
     .help = "sends the reset pulse alone",
     .control = "Button2",
     .run = Writes<PulseReset>},
    {.word = "off",
     .help = "drives all data lines low",
     .control = "Button7",
     .run = Writes<LinesOff>},
    {.word = "time",
     .runsOn = true,
     .help = "starts the clock, which draws the local time into the picture and sends "
             "it every 500 ms",
     .control = "Button6",
     .run = [](PanelModel& model, const OperationWord& /*word*/) { model.StartClock(); }},
    {.word = "hv-gen",
     .value = ValueKind::kNumber,
     .range = SliderRange<kHvGen>("the hv-gen slider"),
     .help = "moves the HV-gen slider to N and sends the four parameters",
     .control = "TrackBar1",
     .run = Slider<kHvGen>},
    {.word = "vop",
     .value = ValueKind::kNumber,
     .range = SliderRange<kVop>("the vop slider"),
     .help = "moves the Vop slider to N and sends the four parameters",
     .control = "TrackBar2",
     .run = Slider<kVop>},
    {.word = "bias",
     .value = ValueKind::kNumber,
     .range = SliderRange<kBias>("the bias slider"),
     .help = "moves the Bias slider to N and sends the four parameters",
     .control = "TrackBar3",
     .run = Slider<kBias>},
    {.word = "temp",
     .value = ValueKind::kNumber,
     .range = SliderRange<kTemp>("the temp slider"),
     .help = "moves the Temp slider to N and sends the four parameters",
     .control = "TrackBar4",
     .run = Slider<kTemp>},
    {.word = "pause",
     .value = ValueKind::kDuration,
     .waits = true,
     .help = "waits 250ms, 2s or 1m, any whole number of ms, s or m up to a day, while a running "
             "clock ticks; --do only"},
    // Animations: the frames of the picture loaded, sent as "Draw" sends a picture.
    {.word = "play",
     .value = ValueKind::kTimes,
     .range = {1, 1000, "the number of rounds"},
     .stopsClock = true,
     .writesMemory = true,
     .help = "sends the picture's frames at their own delays, once, N times or, with loop, until a "
             "word that writes memory or stop; a still picture is one frame; stops the clock",
     .run =
         [](PanelModel& model, const OperationWord& word) {
           model.Play(word.unlimited ? kPlayWithoutEnd : word.number);
         }},
    {.word = "fps",
     .value = ValueKind::kRate,
     .range = {1, 1000, "the frame rate"},
     .help = "makes the later plays of the list send N frames a second, or with max as fast as "
             "the wire allows",
     .run =
         [](PanelModel& model, const OperationWord& word) {
           model.SetPlayRate({.fastest = word.unlimited, .framesPerSecond = word.number});
         }},
    {.word = "stop",
     .stopsClock = true,
     .help = "stops the clock and a play; writes nothing",
     .run = [](PanelModel& model, const OperationWord& /*word*/) { model.Stop(); }},
}};

}  // namespace

std::string Operation::Synopsis() const {
  switch (value) {
    case ValueKind::kNone:
      return std::string(word);
    case ValueKind::kNumber:
    case ValueKind::kRate:
      return std::string(word) + "=N";
    case ValueKind::kDuration:
      return std::string(word) + "=DURATION";
    case ValueKind::kTimes:
      return std::string(word) + "[=N]";
  }
  return std::string(word);
}

bool OperationWord::WaitsForPlay() const {
  return operation->value == ValueKind::kTimes && !unlimited;
}

bool OperationWord::RunsOn() const {
  return operation->runsOn || (operation->value == ValueKind::kTimes && unlimited);
}

std::span<const Operation> Operations() { return kOperations; }

const Operation* FindOperation(std::string_view word) {
  const auto* found = std::find_if(kOperations.begin(), kOperations.end(),
                                   [word](const Operation& row) { return row.word == word; });
  return found != kOperations.end() ? found : nullptr;
}

const Operation* OperationOfControl(std::string_view objectName) {
  const auto* found =
      std::find_if(kOperations.begin(), kOperations.end(), [objectName](const Operation& row) {
        return !row.control.empty() && row.control == objectName;
      });
  return found != kOperations.end() ? found : nullptr;
}

void RunOperation(const OperationWord& word, PanelModel& model) {
  const Operation& row = *word.operation;
  if (row.stopsClock) model.StopClock();
  if (row.stopsClock || row.writesMemory) model.StopPlay();
  if (row.run != nullptr) row.run(model, word);
}

}  // namespace panel
