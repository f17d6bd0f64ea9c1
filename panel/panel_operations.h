#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace panel {

class PanelModel;
struct OperationWord;

// What a word gives its operation after its '='.
enum class ValueKind {
  kNone,      // "init"
  kNumber,    // "vop=200": a whole number within the row's range
  kDuration,  // "pause=2s": 250ms, 2s, 1m
  kChoice,    // "pattern=checker": one of the row's names
  kText,      // "text=Hello": its case and inner blanks kept, quoted where it has a comma
  kTimes,     // "play", "play=3", "play=loop": once, a number within the range, or without end
  kRate,      // "fps=30", "fps=max": a number within the range, or as fast as the wire allows
};

// Where the window's context menu offers a word. kMenu: the word itself, a
// submenu of its names (kChoice), or a dialog that asks for its text (kText).
enum class MenuPlace { kNone, kMenu, kModes };

// The numbers a word takes, and what refusals call the range ("the vop
// slider").
struct ValueRange {
  int minimum = 0;
  int maximum = 0;
  std::string_view of{};
};

// One operation of the panel: the word of --do, --send and the bus's Do, what
// it takes, how help texts describe it, the control that shows it in the
// window and what it does. The window's controls, the words, the help, the
// manual, the completion and the bus's documentation all follow this table.
struct Operation {
  std::string_view word{};  // as written in a list: "init", "vop"
  ValueKind value = ValueKind::kNone;
  ValueRange range{};       // kNumber, kTimes and kRate
  bool stopsClock = false;  // the clock stops before the first write
  // Writes the controller's memory: a play stops before the first write.
  bool writesMemory = false;
  // Holds the list for its duration: a script waits, while a running panel
  // refuses it, as it would hold the window.
  bool waits = false;
  // A script whose list ends with it runs on until an exit signal ends it.
  bool runsOn = false;
  std::string_view help{};     // one line for the help, from a verb on: "moves ..."
  std::string_view control{};  // the object name of its control in form1.ui; empty for none
  std::span<const std::string_view> choices{};  // kChoice: the names, as written
  std::string_view valueName{};                 // kText: what help calls it, "STRING"
  MenuPlace menu = MenuPlace::kNone;
  std::string_view caption{};  // its entry in the context menu: "Inverse", "Text…"
  // What refuses the word where its list is to run, before any word of the
  // list runs (an installed font); empty when it may run. Null: nothing to check.
  std::string (*refusal)(const OperationWord& word) = nullptr;
  // Its writes, one whole operation; null for a word that waits, or that
  // only stops the clock.
  void (*run)(PanelModel& model, const OperationWord& word) = nullptr;

  // As help texts show the word: "init", "vop=N", "pause=DURATION",
  // "pattern=NAME", "text=STRING", "play[=N]".
  [[nodiscard]] std::string Synopsis() const;
};

// One word of a list, read: its row and its value.
struct OperationWord {
  const Operation* operation = nullptr;
  int number = 0;                         // ValueKind::kNumber; kChoice, the name's index
  std::chrono::milliseconds duration{0};  // ValueKind::kDuration
  std::string text{};                     // ValueKind::kText, UTF-8, escapes undone
  bool unlimited = false;                 // kTimes: loop; kRate: max

  // A play of a number of rounds: a script waits for its end.
  [[nodiscard]] bool WaitsForPlay() const;
  // A list that ends with it runs on until an exit signal: its row runs on,
  // or it plays without end.
  [[nodiscard]] bool RunsOn() const;

  friend bool operator==(const OperationWord&, const OperationWord&) = default;
};

// What font= names the built-in pixel font by.
inline constexpr std::string_view kBuiltinFont = "builtin";

// Every operation, in the order help texts list them.
std::span<const Operation> Operations();

// The row of a word (as the table writes it) or of a control; nullptr when
// there is none.
const Operation* FindOperation(std::string_view word);
const Operation* OperationOfControl(std::string_view objectName);

// The first refusal of a word of the list where it is to run (see
// Operation::refusal), or empty when every word may run.
std::string RefusalBeforeRun(std::span<const OperationWord> words);

// What running a list came to: the refusal of a word that cannot run here,
// when none of them ran, or how many ran.
struct ListRun {
  std::string refused;
  std::size_t ran = 0;
};

// Runs words as one list, as a bus call or an entry of the window's menu
// does: none of them where one is refused (RefusalBeforeRun); else the
// list's settings from their defaults, then each word in turn, until stopped
// says so between two of them.
ListRun RunList(std::span<const OperationWord> words, PanelModel& model,
                const std::function<bool()>& stopped = {});

// Does what the word's control does: the clock stopped first where the row
// says so, and a play where the row stops the clock or writes memory, then
// the row's writes. A word that waits does nothing here; its
// list waits.
void RunOperation(const OperationWord& word, PanelModel& model);

}  // namespace panel
