/*
 * Parses a comma-separated list of operation words into OperationWord values checked against the
 * operation table, and renders that table back as the usage listing. ParseOperations splits the
 * text with ListWords, keeping commas inside double quotes, trims each piece, and passes it to
 * ReadWord. ReadWord looks the name up with FindOperation, refuses waiting words outside a script
 * via TakenIn, and lets ReadValue read the value by the row's ValueKind. The first refusal clears
 * all words read so far and becomes the one error sentence, so a list comes back either whole or
 * empty.
 */
#include "panel/operation_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>

#include "parport/abbreviated.h"

namespace panel {
namespace {

// A day is longer than any rig waits, and keeps the count of milliseconds small.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24);

// The cast to unsigned char keeps std::isspace defined for bytes above 127, which a plain char may
// hold as negative values.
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
  // Accepts only when from_chars consumes every character, so "12x" or "1 2" is refused rather
  // than read as 12; a leading '-' is taken, a '+' is not, and overflow gives result_out_of_range
  // and so nullopt.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return number;
}

// A number in decimal, or in hex after "0x" as the window's log shows bytes:
// "179", "0xB3".
std::optional<long long> Number(std::string_view text) {
  // Without a "0x" and at least one more character the text is read as decimal, so "0x" alone
  // reaches WholeNumber, which stops at the 'x' and refuses it.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return WholeNumber(text);
  }
  // Unsigned, so that no sign is taken after the "0x".
  const std::string_view digits = text.substr(2);
  unsigned long long number = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
  // The bound keeps the cast below exact: "0xB3" gives 179, while "0x8000000000000000" is refused;
  // a '-' after "0x" is refused by the unsigned parse.
  if (error != std::errc() || end != digits.data() + digits.size() ||
      number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
    return std::nullopt;
  }
  return static_cast<long long>(number);
}

// "250ms", "2s", "1m".
std::optional<std::chrono::milliseconds> Duration(std::string_view text) {
  struct Unit {
    std::string_view suffix;
    long long milliseconds;
  };
  // "ms" must come before "s": for "250ms" a test on "s" first would pass "250m" to WholeNumber,
  // fail, and return nullopt instead of trying the next unit.
  for (const Unit unit : {Unit{"ms", 1}, Unit{"s", 1000}, Unit{"m", 60'000}}) {
    if (!text.ends_with(unit.suffix)) continue;
    const std::optional<long long> count =
        WholeNumber(text.substr(0, text.size() - unit.suffix.size()));
    // The bound is 86,400,000 divided by the unit, so the product never passes a day nor
    // overflows: with minutes "1440m" is taken and "1441m" refused; "-5s" and a bare "s" are
    // refused too.
    if (!count || *count < 0 || *count > kLongestWait.count() / unit.milliseconds) {
      return std::nullopt;
    }
    return std::chrono::milliseconds(*count * unit.milliseconds);
  }
  // No known suffix, as in "250" or "2h", is refused.
  return std::nullopt;
}

std::string RangeText(const ValueRange& range) {
  return std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
}

// The word a value takes in place of a number: play=loop, fps=max.
std::string_view UnlimitedWord(ValueKind kind) {
  return kind == ValueKind::kTimes ? "loop" : "max";
}

// A text value as the list writes it: in double quotes, or bare, where it
// holds no comma and the blanks around it are cut. In both, \n is a new
// line, \" a quote and \\ a backslash; any other backslash is refused.
std::optional<std::string> TextValue(std::string_view written) {
  // Two characters at least, so a lone '"' is not an empty quoted text; it falls into the loop and
  // is refused there as an unescaped quote.
  const bool quoted = written.size() >= 2 && written.front() == '"' && written.back() == '"';
  if (quoted) written = written.substr(1, written.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '"') return std::nullopt;  // a quote inside is escaped
    if (c != '\\') {
      text += c;
      continue;
    }
    // A backslash as the last character has nothing to escape and is refused.
    if (++i == written.size()) return std::nullopt;
    switch (written[i]) {
      case 'n':
        text += '\n';
        break;
      case '"':
      case '\\':
        text += written[i];
        break;
      default:
        return std::nullopt;
    }
  }
  return text;
}

// Joins with ", " and " or " before the last: {"a", "b", "c"} gives "a, b or c"; one choice gives
// just that name.
std::string ChoiceList(const Operation& row) {
  std::string names;
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    if (i > 0) names += i + 1 == row.choices.size() ? " or " : ", ";
    names += row.choices[i];
  }
  return names;
}

// Reads value, as written after the '=' of row's word, into word; the
// sentence that refuses it, or empty.
std::string ReadValue(const Operation& row, std::optional<std::string_view> value,
                      const std::string& quoted, OperationWord& word) {
  // An absent value means the word had no '=', which differs from "word=" with an empty value; on
  // success the empty string is returned and only the fields of word that the kind uses are set.
  switch (row.value) {
    case ValueKind::kNone:
      if (!value) return {};
      return quoted + " is not an operation: " + std::string(row.word) + " takes no value.";
    case ValueKind::kTimes:
    case ValueKind::kRate:
      // A times word without '=' plays once; a rate word without one falls through and is refused
      // as a missing number. The unlimited word is compared exactly, so "play=LOOP" is refused.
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
      const std::optional<long long> number = Number(value.value_or(std::string_view()));
      if (!number) {
        const std::string unlimited =
            row.value == ValueKind::kNumber ? "" : ", or " + std::string(UnlimitedWord(row.value));
        return quoted + " is not an operation: " + row.Synopsis() + " takes a whole number from " +
               RangeText(row.range) + unlimited + ".";
      }
      // The range is checked on the long long before the narrowing to int below, so a huge value
      // is refused rather than truncated.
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
        // Inside this block the name word means this string, not the OperationWord parameter.
        const std::string word = std::string(row.word) + "=";
        return quoted + " is not an operation: " + synopsis +
               " takes a whole number with ms, s or m, such as " + word + "250ms, " + word +
               "2s or " + word + "1m, up to a day.";
      }
      word.duration = *duration;
      return {};
    }
    case ValueKind::kChoice: {
      // The value is lowered and then matched exactly against row.choices; the index found is
      // stored as number, so the second choice gives 1.
      const std::string name = value ? Lowered(*value) : std::string();
      const auto found = std::find(row.choices.begin(), row.choices.end(), name);
      if (found == row.choices.end()) {
        return quoted + " is not an operation: " + row.Synopsis() + " takes " + ChoiceList(row) +
               ".";
      }
      word.number = static_cast<int>(found - row.choices.begin());
      return {};
    }
    case ValueKind::kText: {
      // Without '=' the text is refused, while "text=" yields an empty text.
      const std::optional<std::string> text = value ? TextValue(*value) : std::nullopt;
      if (!text) {
        return quoted + " is not an operation: " + row.Synopsis() +
               " takes a text, in double quotes where it holds a comma, with \\n for a new "
               "line, \\\" for a quote and \\\\ for a backslash.";
      }
      word.text = *text;
      return {};
    }
  }
  // Reached only for a ValueKind outside the listed enumerators, which is taken as good.
  return {};
}

// One word, blanks around it cut, or the sentence that refuses it.
std::string ReadWord(std::string_view written, ListFor list, OperationWord& word) {
  // Only the first '=' splits, so "text=a=b" keeps "a=b" as its value; with no '=', substr with
  // npos takes the whole word as name.
  const std::size_t equals = written.find('=');
  const std::string name = Lowered(Trimmed(written.substr(0, equals)));
  const std::optional<std::string_view> value =
      equals == std::string_view::npos ? std::nullopt
                                       : std::optional(Trimmed(written.substr(equals + 1)));
  // The written word, abbreviated and in single quotes, opens every refusal below.
  const std::string quoted = "'" + parport::Abbreviated(written) + "'";
  const Operation* row = FindOperation(name);
  if (row == nullptr) return "unknown operation " + quoted + ": use " + OperationWords(list) + ".";
  if (!TakenIn(*row, list)) {
    return quoted + " is not taken here: " + std::string(row->word) +
           " would hold the panel's window. Wait in the script between two calls instead.";
  }
  word.operation = row;
  return ReadValue(*row, value, quoted, word);
}

}  // namespace

std::optional<std::vector<std::string_view>> ListWords(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  bool inQuotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Inside quotes a backslash skips the next character, so \" neither closes the quote nor lets
    // a comma split; outside quotes a backslash has no effect here.
    if (inQuotes && text[i] == '\\') {
      ++i;  // the escaped character, a quote among them, ends nothing
    } else if (text[i] == '"') {
      inQuotes = !inQuotes;
    } else if (text[i] == ',' && !inQuotes) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A backslash that ends the text inside quotes steps past the end with inQuotes still set, and
  // is refused here with any other unclosed quote.
  if (inQuotes) return std::nullopt;
  pieces.push_back(text.substr(start));
  return pieces;
}

ParsedOperations ParseOperations(std::string_view text, ListFor list) {
  ParsedOperations parsed;
  const std::optional<std::vector<std::string_view>> pieces = ListWords(text);
  if (!pieces) {
    parsed.error = "the operations '" + parport::Abbreviated(text) +
                   "' open a double quote that they never close: end a quoted text with \", "
                   "and write a quote inside it as \\\".";
    return parsed;
  }
  for (const std::string_view piece : *pieces) {
    const std::string_view written = Trimmed(piece);
    // "init,,draw", a trailing comma and an empty text all yield an empty piece and are refused.
    if (written.empty()) {
      parsed.words.clear();
      parsed.error = "the operations '" + parport::Abbreviated(text) +
                     "' hold an empty word: give words with one comma between two.";
      return parsed;
    }
    OperationWord word;
    parsed.error = ReadWord(written, list, word);
    if (!parsed.error.empty()) {
      // Clearing the words keeps a refused list from returning the good words before it, so
      // nothing of it runs.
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
    case ValueKind::kChoice: {
      std::string names;
      for (const std::string_view name : operation.choices) {
        // Here choices are joined with commas only, unlike the "or" of a refusal's ChoiceList.
        names += (names.empty() ? "" : ", ") + std::string(name);
      }
      return operation.Synopsis() + " (" + names + ")";
    }
    case ValueKind::kText:
      return operation.Synopsis();
    case ValueKind::kTimes:
    case ValueKind::kRate:
      return operation.Synopsis() + " (" + RangeText(operation.range) + ", or " +
             std::string(UnlimitedWord(operation.value)) + ")";
  }
  return operation.Synopsis();
}

// Follows the table's order and leaves out words the list may not hold, such as waiting words for
// a running panel.
std::string OperationWords(ListFor list) {
  std::string words;
  for (const Operation& operation : Operations()) {
    if (!TakenIn(operation, list)) continue;
    words += (words.empty() ? "" : ", ") + WordForm(operation);
  }
  return words;
}

}  // namespace panel
