/*
 * Holds the table of operation words and runs them. Each Operation row gives a word, the kind of
 * value it takes and its range, the flags that say what it stops and whether it writes memory, its
 * help, its control or menu place, and the function that runs it. FindOperation and
 * OperationOfControl look a row up by word or by widget name. RunList checks the refusal of every
 * word before running any, resets the list settings, then runs the words in order through
 * RunOperation. RunOperation stops the clock and a play as the row's flags say before calling its
 * run function.
 */
#include "panel/panel_operations.h"

#include <QString>
#include <algorithm>
#include <array>

#include "display/display_operations.h"
#include "display/text_picture.h"
#include "link/link.h"
#include "panel/panel_model.h"
#include "parport/abbreviated.h"
#include "portio/installed_backend.h"

namespace panel {
namespace {

// An operation of fixed writes, a display operation or a link procedure.
template <void (*kWrites)()>
void Writes(PanelModel& /*model*/, const OperationWord& /*word*/) {
  // The function pointer is a template argument, so each display function gets its own instance
  // with the signature that run needs.
  kWrites();
  portio::EndOfOperation();
}

// A slider moved to the word's number, the others where they are.
template <Parameter kParameter>
void Slider(PanelModel& model, const OperationWord& word) {
  // MoveSlider sends all four parameters, not only the one moved.
  model.MoveSlider(kParameter, word.number);
}

template <Parameter kParameter>
constexpr ValueRange SliderRange(std::string_view of) {
  // The words' bounds are the model's slider ranges, so a word cannot set a slider outside them.
  return {kParameterRanges[kParameter].minimum, kParameterRanges[kParameter].maximum, of};
}

// The names of pattern=, in the order of display::Pattern.
constexpr std::array<std::string_view, 6> kPatternNames{"checker", "checker8", "hlines",
                                                        "vlines",  "border",   "gradient"};
// The name count must match the number of display::Pattern values up to kGradient.
static_assert(static_cast<std::size_t>(display::Pattern::kGradient) + 1 == kPatternNames.size());

void SendPatternWord(PanelModel& /*model*/, const OperationWord& word) {
  // number is cast to display::Pattern, which treats it as an index in the order of kPatternNames.
  SendPattern(static_cast<display::Pattern>(word.number));
  portio::EndOfOperation();
}

QString FamilyOf(const OperationWord& word) {
  const QString family = QString::fromStdString(word.text).trimmed();
  // The builtin name in any case, such as "Builtin", gives an empty family, which draws in the
  // pixel font.
  return family.compare(QLatin1String(kBuiltinFont), Qt::CaseInsensitive) == 0 ? QString() : family;
}

std::string FontRefusal(const OperationWord& word) {
  const QString family = FamilyOf(word);
  // An empty family is the pixel font and is never refused.
  if (family.isEmpty()) return {};
  const QString fallback = display::MissingFontFallback(family);
  // Only a non-empty fallback refuses the word.
  if (fallback.isEmpty()) return {};
  return "'font=" + parport::Abbreviated(word.text) + "' names no installed font: Qt would draw '" +
         parport::Abbreviated(fallback.toStdString()) +
         "' in its place. Name an installed family (fc-list : family lists them), or " +
         std::string(kBuiltinFont) + " for the pixel font.";
}

// Designated initializers leave every field that is not named at its default.
constexpr auto kOperations = std::to_array<Operation>({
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
    // The display modes: what the glass shows of the memory, which stays.
    {.word = "normal",
     .help = "sends 0x20, 0x0C: lit dots dark, as init and every parameter change leave the glass",
     .menu = MenuPlace::kModes,
     .caption = "Normal",
     .run = Writes<DisplayNormal>},
    {.word = "inverse",
     .help = "sends 0x20, 0x0D: lit dots light and the others dark",
     .menu = MenuPlace::kModes,
     .caption = "Inverse",
     .run = Writes<DisplayInverse>},
    {.word = "blank",
     .help = "sends 0x20, 0x08: every dot light, the memory kept",
     .menu = MenuPlace::kModes,
     .caption = "Blank",
     .run = Writes<DisplayBlank>},
    {.word = "all-on",
     .help = "sends 0x20, 0x09: every dot dark, the memory kept",
     .menu = MenuPlace::kModes,
     .caption = "All dots on",
     .run = Writes<DisplayAllOn>},
    // Test patterns and text: whole pictures of their own, the panel picture kept.
    {.word = "pattern",
     .value = ValueKind::kChoice,
     .writesMemory = true,
     .help = "writes a test pattern to all 918 bytes from the home address: checker, checker8 "
             "(8 x 8 blocks), hlines, vlines, border (the edges and diagonals of the 102 x 65 "
             "dots) or gradient",
     .choices = kPatternNames,
     .menu = MenuPlace::kMenu,
     .caption = "Pattern",
     .run = SendPatternWord},
    {.word = "text",
     .value = ValueKind::kText,
     .writesMemory = true,
     .help = "draws STRING into a blank picture and sends it as draw does, in double quotes where "
             "it has a comma, \\n for a new line",
     .valueName = "STRING",
     .menu = MenuPlace::kMenu,
     .caption = "Text…",
     .run = [](PanelModel& model,
               const OperationWord& word) { model.SendText(QString::fromStdString(word.text)); }},
    {.word = "font",
     .value = ValueKind::kText,
     .help = "draws the list's later texts in an installed font family; builtin, the 6 x 8 pixel "
             "font, until one is named",
     .valueName = "FAMILY",
     .refusal = FontRefusal,
     .run = [](PanelModel& model,
               const OperationWord& word) { model.Settings().text.family = FamilyOf(word); }},
    {.word = "size",
     .value = ValueKind::kNumber,
     .range = {1, 65, "the text size"},
     .help = "draws the list's later texts N pixels high, the pixel font at whole multiples of 8",
     .run = [](PanelModel& model,
               const OperationWord& word) { model.Settings().text.size = word.number; }},
    {.word = "x",
     .value = ValueKind::kNumber,
     .range = {0, 101, "the text's column"},
     .help = "starts the list's later texts at column N",
     .run = [](PanelModel& model,
               const OperationWord& word) { model.Settings().text.x = word.number; }},
    {.word = "y",
     .value = ValueKind::kNumber,
     .range = {0, 64, "the text's row"},
     .help = "starts the list's later texts at row N, the top of their first line",
     .run = [](PanelModel& model,
               const OperationWord& word) { model.Settings().text.y = word.number; }},
    // Animations: the frames of the picture loaded, sent as "Draw" sends a picture.
    {.word = "play",
     .value = ValueKind::kTimes,
     .range = {1, 1000, "the number of rounds"},
     .stopsClock = true,
     .writesMemory = true,
     .help = "sends the picture's frames at their own delays, once, N times or, with loop, until a "
             "word that writes memory or stop; a still picture is one frame; stops the clock",
     .menu = MenuPlace::kMenu,
     .caption = "Play animation",
     .run =
         [](PanelModel& model, const OperationWord& word) {
           // play=loop runs without end; otherwise number is the count of rounds, which the row's
           // range holds to 1 to 1000.
           model.Play(word.unlimited ? kPlayWithoutEnd : word.number);
         }},
    {.word = "fps",
     .value = ValueKind::kRate,
     .range = {1, 1000, "the frame rate"},
     .help = "makes the later plays of the list send N frames a second, or with max as fast as "
             "the wire allows",
     .run =
         [](PanelModel& model, const OperationWord& word) {
           // fps=max sets fastest; with a number, fastest is false and the number is the rate.
           model.Settings().play = {.fastest = word.unlimited, .framesPerSecond = word.number};
         }},
    {.word = "stop",
     .stopsClock = true,
     .help = "stops the clock and a play; writes nothing",
     .menu = MenuPlace::kMenu,
     .caption = "Stop"},  // stopping the clock, and with it a play, is all it does
});

}  // namespace

std::string Operation::Synopsis() const {
  switch (value) {
    case ValueKind::kNone:
      // For example, "text=STRING", "hv-gen=N" or "play[=N]".
      return std::string(word);
    case ValueKind::kNumber:
    case ValueKind::kRate:
      return std::string(word) + "=N";
    case ValueKind::kDuration:
      return std::string(word) + "=DURATION";
    case ValueKind::kChoice:
      return std::string(word) + "=NAME";
    case ValueKind::kText:
      return std::string(word) + "=" + std::string(valueName);
    case ValueKind::kTimes:
      return std::string(word) + "[=N]";
  }
  // Reached only for a value outside the enumerators.
  return std::string(word);
}

bool OperationWord::WaitsForPlay() const {
  // Only a play with a count has an end to wait for; play=loop does not.
  return operation->value == ValueKind::kTimes && !unlimited;
}

bool OperationWord::RunsOn() const {
  // True for rows marked runsOn, such as time, and for play=loop.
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
        // Rows without a control have an empty control, so an empty objectName matches none of
        // them.
        return !row.control.empty() && row.control == objectName;
      });
  return found != kOperations.end() ? found : nullptr;
}

std::string RefusalBeforeRun(std::span<const OperationWord> words) {
  for (const OperationWord& word : words) {
    if (word.operation->refusal == nullptr) continue;
    // The first refusal is returned; no word of the list has run yet.
    if (std::string refused = word.operation->refusal(word); !refused.empty()) return refused;
  }
  return {};
}

ListRun RunList(std::span<const OperationWord> words, PanelModel& model,
                const std::function<bool()>& stopped) {
  // A refused list returns with ran at 0.
  ListRun run{.refused = RefusalBeforeRun(words)};
  if (!run.refused.empty()) return run;
  // Settings such as font= or fps= from an earlier list do not carry into this one.
  model.StartList();
  for (; run.ran < words.size(); ++run.ran) {
    // stopped is asked before every word, the first one included; ran counts the words that ran.
    if (stopped && stopped()) break;
    RunOperation(words[run.ran], model);
  }
  return run;
}

void RunOperation(const OperationWord& word, PanelModel& model) {
  const Operation& row = *word.operation;
  if (row.stopsClock) model.StopClock();
  // Stopping comes before the run, so a pending frame does not land among the word's writes; words
  // that write memory, such as cls, draw or text, end a play without stopping the clock.
  if (row.stopsClock || row.writesMemory) model.StopPlay();
  if (row.run != nullptr) row.run(model, word);
}

}  // namespace panel
