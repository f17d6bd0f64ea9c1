#include "panel/operation_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>

#include "parport/abbreviated.h"

namespace panel {
namespace {

// A day is longer than any rig waits, and keeps the count of milliseconds small.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24);

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lowered;
}

std::optional<long long> WholeNumber(std::string_view digits) {
  long long number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return number;
}

// "250ms", "2s", "1m".
std::optional<std::chrono::milliseconds> Duration(std::string_view text) {
  struct Unit {
    std::string_view suffix;
    long long milliseconds;
  };
  for (const Unit unit : {Unit{"ms", 1}, Unit{"s", 1000}, Unit{"m", 60'000}}) {
    if (!text.ends_with(unit.suffix)) continue;
    const std::optional<long long> count =
        WholeNumber(text.substr(0, text.size() - unit.suffix.size()));
    if (!count || *count < 0 || *count > kLongestWait.count() / unit.milliseconds) {
      return std::nullopt;
    }
    return std::chrono::milliseconds(*count * unit.milliseconds);
  }
  return std::nullopt;
}

std::string RangeText(const ValueRange& range) {
  return std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
}

// The word a value takes in place of a number: play=loop, fps=max.
std::string_view UnlimitedWord(ValueKind kind) {
  return kind == ValueKind::kTimes ? "loop" : "max";
}

// The words of a list, as written between its commas.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t comma = text.find(','); comma != std::string_view::npos;
       comma = text.find(',', start)) {
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Reads value, as written after the '=' of row's word, into word; the
// sentence that refuses it, or empty.
std::string ReadValue(const Operation& row, std::optional<std::string_view> value,
                      const std::string& quoted, OperationWord& word) {
  switch (row.value) {
    case ValueKind::kNone:
      if (!value) return {};
      return quoted + " is not an operation: " + std::string(row.word) + " takes no value.";
    case ValueKind::kTimes:
    case ValueKind::kRate:
      if (row.value == ValueKind::kTimes && !value) {
        word.number = 1;
        return {};
      }
      if (value && *value == UnlimitedWord(row.value)) {
        word.unlimited = true;
        return {};
      }
      [[fallthrough]];
    case ValueKind::kNumber: {
      const std::optional<long long> number = value ? WholeNumber(*value) : std::nullopt;
      if (!number) {
        const std::string unlimited =
            row.value == ValueKind::kNumber ? "" : ", or " + std::string(UnlimitedWord(row.value));
        return quoted + " is not an operation: " + row.Synopsis() + " takes a whole number from " +
               RangeText(row.range) + unlimited + ".";
      }
      if (*number < row.range.minimum || *number > row.range.maximum) {
        return quoted + " is out of range: " + std::string(row.range.of) + " goes from " +
               RangeText(row.range) + ".";
      }
      word.number = static_cast<int>(*number);
      return {};
    }
    case ValueKind::kDuration: {
      const std::optional<std::chrono::milliseconds> duration =
          value ? Duration(*value) : std::nullopt;
      if (!duration) {
        const std::string synopsis = row.Synopsis();
        const std::string word = std::string(row.word) + "=";
        return quoted + " is not an operation: " + synopsis +
               " takes a whole number with ms, s or m, such as " + word + "250ms, " + word +
               "2s or " + word + "1m, up to a day.";
      }
      word.duration = *duration;
      return {};
    }
  }
  return {};
}

// One word, blanks around it cut, or the sentence that refuses it.
std::string ReadWord(std::string_view written, ListFor list, OperationWord& word) {
  const std::size_t equals = written.find('=');
  const std::string name = Lowered(Trimmed(written.substr(0, equals)));
  const std::optional<std::string_view> value =
      equals == std::string_view::npos ? std::nullopt
                                       : std::optional(Trimmed(written.substr(equals + 1)));
  const std::string quoted = "'" + parport::Abbreviated(written) + "'";
  const Operation* row = FindOperation(name);
  if (row == nullptr) return "unknown operation " + quoted + ": use " + OperationWords(list) + ".";
  if (row->waits && list == ListFor::kRunningPanel) {
    return quoted + " is not taken here: " + std::string(row->word) +
           " would hold the panel's window. Wait in the script between two calls instead.";
  }
  word.operation = row;
  return ReadValue(*row, value, quoted, word);
}

}  // namespace

ParsedOperations ParseOperations(std::string_view text, ListFor list) {
  ParsedOperations parsed;
  for (const std::string_view piece : Split(text)) {
    const std::string_view written = Trimmed(piece);
    if (written.empty()) {
      parsed.words.clear();
      parsed.error = "the operations '" + parport::Abbreviated(text) +
                     "' hold an empty word: give words with one comma between two.";
      return parsed;
    }
    OperationWord word;
    parsed.error = ReadWord(written, list, word);
    if (!parsed.error.empty()) {
      parsed.words.clear();
      return parsed;
    }
    parsed.words.push_back(word);
  }
  return parsed;
}

std::string WordForm(const Operation& operation) {
  switch (operation.value) {
    case ValueKind::kNone:
      return operation.Synopsis();
    case ValueKind::kNumber:
      return operation.Synopsis() + " (" + RangeText(operation.range) + ")";
    case ValueKind::kDuration:
      return operation.Synopsis() + " (250ms, 2s, 1m)";
    case ValueKind::kTimes:
    case ValueKind::kRate:
      return operation.Synopsis() + " (" + RangeText(operation.range) + ", or " +
             std::string(UnlimitedWord(operation.value)) + ")";
  }
  return operation.Synopsis();
}

std::string OperationWords(ListFor list) {
  std::string words;
  for (const Operation& operation : Operations()) {
    if (operation.waits && list == ListFor::kRunningPanel) continue;
    words += (words.empty() ? "" : ", ") + WordForm(operation);
  }
  return words;
}

}  // namespace panel
