#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_operations.h"

namespace panel {

// Who runs a list: a script may hold words that wait; a running panel refuses
// them, as they would hold its window.
enum class ListFor { kScript, kRunningPanel };

// Whether a list for list may hold the operation's word.
[[nodiscard]] constexpr bool TakenIn(const Operation& operation, ListFor list) {
  return !operation.waits || list == ListFor::kScript;
}

struct ParsedOperations {
  std::vector<OperationWord> words;
  std::string error;  // one sentence naming the word; empty when the list is good
};

// Reads a comma-separated list of words, such as "init,vop=200,draw,pause=2s".
// A word's name is taken in any case, with blanks around it; its value, after
// the '=', is taken with the blanks around it cut and otherwise exactly as
// written, a number in decimal or in hex after "0x" ("vop=0xB3"). A text value
// with a comma is written in double quotes, which keep everything between
// them: text="Hello, world". In a text, quoted or not, \n is a new line, \" a
// double quote and \\ a backslash. A list with a word that is not good runs
// none of them.
ParsedOperations ParseOperations(std::string_view text, ListFor list);

// The words of a list as written between its commas, a comma inside double
// quotes kept in its word; nullopt when a quote is never closed.
std::optional<std::vector<std::string_view>> ListWords(std::string_view text);

// The words a list may hold, as usage messages and the help list them:
// "init, cls, ..., vop=N (128 to 255), ...".
std::string OperationWords(ListFor list);

// One word as that listing shows it: "vop=N (128 to 255)".
std::string WordForm(const Operation& operation);

}  // namespace panel
