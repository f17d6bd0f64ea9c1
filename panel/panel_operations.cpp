#include "panel/panel_operations.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "portio/port_setting.h"

namespace panel {
namespace {

using Control = PanelOperation::Control;

struct ButtonWord {
  std::string_view word;
  Control control;
};

constexpr std::array<ButtonWord, 8> kButtonWords{{
    {"init", Control::kInit},
    {"cls", Control::kCls},
    {"fill", Control::kFill},
    {"fill102", Control::kFill102},
    {"draw", Control::kDraw},
    {"reset", Control::kReset},
    {"off", Control::kOff},
    {"time", Control::kTime},
}};

constexpr std::string_view kPauseWord = "pause";

// A day is longer than any rig waits, and keeps the count of milliseconds small.
constexpr std::chrono::milliseconds kLongestPause = std::chrono::hours(24);

std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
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
    if (!count || *count < 0 || *count > kLongestPause.count() / unit.milliseconds) {
      return std::nullopt;
    }
    return std::chrono::milliseconds(*count * unit.milliseconds);
  }
  return std::nullopt;
}

std::string RangeText(const SliderRange& range) {
  return std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
}

// One word, or the sentence that refuses it.
std::string ParseWord(std::string_view written, PauseWords pause, PanelOperation& operation) {
  const std::string word = Lowered(written);
  const std::size_t equals = word.find('=');
  const std::string_view name = std::string_view(word).substr(0, equals);
  const std::optional<std::string_view> value =
      equals == std::string::npos ? std::nullopt
                                  : std::optional(std::string_view(word).substr(equals + 1));
  const std::string quoted = "'" + portio::Abbreviated(written) + "'";
  for (const ButtonWord& button : kButtonWords) {
    if (name != button.word) continue;
    if (value) return quoted + " is not an operation: " + std::string(name) + " takes no value.";
    operation.control = button.control;
    return {};
  }
  for (std::size_t i = 0; i < kSliderRanges.size(); ++i) {
    const SliderRange& range = kSliderRanges[i];
    if (name != range.word) continue;
    const std::optional<long long> position = value ? WholeNumber(*value) : std::nullopt;
    if (!position) {
      return quoted + " is not an operation: " + std::string(range.word) +
             "=N takes a whole number from " + RangeText(range) + ".";
    }
    if (*position < range.minimum || *position > range.maximum) {
      return quoted + " is out of range: the " + std::string(range.word) + " slider goes from " +
             RangeText(range) + ".";
    }
    operation.control = Control::kSlider;
    operation.slider = static_cast<int>(i);
    operation.value = static_cast<int>(*position);
    return {};
  }
  if (name == kPauseWord) {
    if (pause == PauseWords::kRefused) {
      return quoted +
             " is not taken here: a pause would hold the panel's window. Wait in the "
             "script between two calls instead.";
    }
    const std::optional<std::chrono::milliseconds> duration =
        value ? Duration(*value) : std::nullopt;
    if (!duration) {
      return quoted +
             " is not an operation: pause=DURATION takes a whole number with ms, s or m, "
             "such as pause=250ms, pause=2s or pause=1m, up to a day.";
    }
    operation.control = Control::kPause;
    operation.pause = *duration;
    return {};
  }
  return "unknown operation " + quoted + ": use " + OperationWords(pause) + ".";
}

}  // namespace

ParsedOperations ParseOperations(std::string_view text, PauseWords pause) {
  ParsedOperations parsed;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view word = Trimmed(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (word.empty()) {
      parsed.operations.clear();
      parsed.error = "the operations '" + portio::Abbreviated(text) +
                     "' hold an empty word: give words with one comma between two.";
      return parsed;
    }
    PanelOperation operation;
    parsed.error = ParseWord(word, pause, operation);
    if (!parsed.error.empty()) {
      parsed.operations.clear();
      return parsed;
    }
    parsed.operations.push_back(operation);
    if (comma == std::string_view::npos) return parsed;
    start = comma + 1;
  }
}

std::string OperationWords(PauseWords pause) {
  std::string words;
  for (const ButtonWord& button : kButtonWords) words += std::string(button.word) + ", ";
  for (const SliderRange& range : kSliderRanges) {
    words += std::string(range.word) + "=N (" + RangeText(range) + "), ";
  }
  if (pause == PauseWords::kAllowed) words += "pause=DURATION (250ms, 2s, 1m), ";
  words.resize(words.size() - 2);
  return words;
}

}  // namespace panel
