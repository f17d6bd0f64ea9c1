/*
 * Reads a Value Change Dump and turns changes of the signals bound to connector lines into samples
 * on the display. The constructor reads the header up to $enddefinitions, keeping one Signal per
 * identifier and one Declaration per $var, then Bind matches the wanted names to declarations and
 * sets in each Signal's lines mask the connector lines it drives. Play walks the body word by
 * word: value changes update levels_, and a new #time or the file end calls Flush, which feeds
 * levels_ to the display only when they differ from what was fed last. Position and Resume carry
 * this state as one string.
 */
#include "replay/vcd_player.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <set>
#include <utility>

#include "replay/capture_lines.h"
#include "replay/replay_error.h"

namespace replay {
namespace {

using parport::kPins;

constexpr std::int32_t kNoSignal = -1;
// A $var is a type, a width, an identifier, a name and perhaps a bit select.
constexpr std::size_t kLongestVar = 6;
// SignalList names at most this many, then a count of the rest.
constexpr std::size_t kSignalsListed = 30;
constexpr std::string_view kStepPerWrite = "one time step per port write";

// The level a value character gives: '0', '1', 'x' or 'z'; 0 when it is not
// a value. Besides 0, 1, x and z, VHDL's weak and undefined levels occur.
char LevelOf(char value) {
  switch (value) {
    case '0':
    case 'l':
    case 'L':
      return '0';
    case '1':
    case 'h':
    case 'H':
      return '1';
    case 'z':
    case 'Z':
      return 'z';
    case 'x':
    case 'X':
    case 'u':
    case 'U':
    case 'w':
    case 'W':
    case '-':
      return 'x';
    // 0 marks a character that is no value; callers test for it.
    default:
      return 0;
  }
}

bool Printable(std::string_view text) {
  for (const char c : text) {
    // Space, control bytes and anything past '~' fail, bytes above 127 included whether char is
    // signed or not.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

}  // namespace

VcdPlayer::VcdPlayer(std::unique_ptr<ByteSource> source, TextReader reader,
                     const std::optional<SignalNames>& signalNames,
                     emulator::EmulatedDisplay& display)
    : TextPlayer(Format::kVcd, std::move(source), std::move(reader), display) {
  shortIds_.fill(kNoSignal);
  // The header must be read before Bind, which looks names up among its declarations.
  ReadHeader();
  Bind(signalNames);
}

void VcdPlayer::ReadHeader() {
  std::string_view word;
  // A first line beginning with kSigrokMeta is skipped whole before the words are read.
  if (reader_.Peek(kSigrokMeta.size()) == kSigrokMeta) reader_.NextLine(word);
  for (;;) {
    if (!reader_.NextWord(word)) {
      reader_.Fail("the file ends before $enddefinitions: it is cut short, or not a VCD file");
    }
    if (word == "$enddefinitions") {
      SkipToEnd(word);
      return;
    }
    if (word == "$var") {
      ReadVar();
    } else if (word == "$timescale") {
      ReadTimescale();
    } else if (word == "$comment") {
      ReadComment();
    } else if (word.front() == '$') {
      SkipToEnd(word);
    } else {
      reader_.Fail(Quoted(word) +
                   " comes before $enddefinitions: the definitions are never closed");
    }
  }
}

void VcdPlayer::SkipToEnd(std::string_view keyword) { static_cast<void>(WordsToEnd(keyword, "")); }

std::string VcdPlayer::WordsToEnd(std::string_view keyword, std::string_view between) {
  const std::string name(keyword);  // the view does not outlive the next word
  std::string words;
  std::string_view word;
  for (;;) {
    if (!reader_.NextWord(word)) reader_.Fail("the file ends inside " + name + ": it is cut short");
    if (word == "$end") return words;
    // An empty between only skips; otherwise the words are joined, so "1" and "us" with " " give
    // "1 us".
    if (!between.empty()) words.append(words.empty() ? "" : between).append(word);
  }
}

void VcdPlayer::ReadTimescale() {
  // "1 us", "1us", "100 ps": a number and a unit, together or apart.
  std::string text = WordsToEnd("$timescale", " ");
  // Spaces are dropped so that "1 us" and "1us" read alike; "100 ps" gives 100 * 1e-12 = 1e-10
  // seconds a step.
  std::erase(text, ' ');
  double number = 0;
  const auto [unit, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  static constexpr std::array<std::pair<std::string_view, double>, 6> kUnits{
      {{"s", 1}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}, {"ps", 1e-12}, {"fs", 1e-15}}};
  const std::string_view name(unit, static_cast<std::size_t>(text.data() + text.size() - unit));
  const auto* found =
      std::find_if(kUnits.begin(), kUnits.end(), [name](const auto& u) { return u.first == name; });
  // !(number > 0) also turns away NaN; a unit not in kUnits, or nothing after the number, fails.
  if (error != std::errc() || !(number > 0) || found == kUnits.end()) {
    reader_.Fail(Quoted(text) + " is not a timescale, such as `1 us`");
  }
  secondsPerStep_ = number * found->second;
}

void VcdPlayer::ReadComment() {
  // Ours from before real time said so: its steps are port writes.
  if (WordsToEnd("$comment", " ").find(kStepPerWrite) != std::string::npos) realTime_ = false;
}

void VcdPlayer::ReadVar() {
  // Taken before the fields are read, so every error names the line the $var began on.
  const std::uint64_t line = reader_.Line();
  auto fail = [&](const std::string& what) { throw ReplayError(Name(), line, what); };
  std::vector<std::string> fields;
  std::string_view word;
  for (;;) {
    if (!reader_.NextWord(word)) reader_.Fail("the file ends inside $var: it is cut short");
    if (word == "$end") break;
    // More than kLongestVar words before $end means the $end is missing.
    if (fields.size() == kLongestVar) fail("a $var that has no $end");
    fields.emplace_back(word);
  }
  if (fields.size() < 4) {
    fail("a $var needs a type, a width, an identifier and a name, as in `$var wire 1 ! CLK $end`");
  }
  int width = 0;
  const std::string& bits = fields[1];
  const auto [end, error] = std::from_chars(bits.data(), bits.data() + bits.size(), width);
  if (error != std::errc() || end != bits.data() + bits.size() || width < 1) {
    fail(Quoted(bits) + " is not a width in bits");
  }
  const std::string& id = fields[2];
  if (!Printable(id)) fail("the identifier " + Quoted(id) + " is not printable ASCII");
  std::string name = fields[3];
  // Words past the name, such as a bit select, join it without a space: "data" and "[0]" give
  // "data[0]".
  for (std::size_t i = 4; i < fields.size(); ++i) name += fields[i];

  std::size_t index = signals_.size();
  if (const std::int64_t known = IndexOf(id); known >= 0) {
    // Two $vars with one identifier are two names of one net.
    index = static_cast<std::size_t>(known);
    const Signal& first = signals_[index];
    if (first.width != width) {
      fail("the identifier " + Quoted(id) + " is declared again with width " +
           std::to_string(width) + "; its first $var, on line " + std::to_string(first.declaredOn) +
           ", gives it width " + std::to_string(first.width));
    }
  } else {
    signals_.push_back({width, line});
    // One-character identifiers index shortIds_ by their byte; longer ones go to longIds_.
    if (id.size() == 1) {
      shortIds_[static_cast<unsigned char>(id[0])] = static_cast<std::int32_t>(index);
    } else {
      longIds_.emplace(id, index);
    }
  }
  // Every $var adds a declaration, also one that shares an identifier.
  declarations_.push_back({std::move(name), index, line});
}

std::string VcdPlayer::SignalList() const {
  std::vector<std::string> names;
  std::set<std::string> listed;
  for (const Declaration& d : declarations_) {
    // Each name once, in the order first declared.
    if (listed.insert(d.name).second) names.push_back(d.name);
  }
  if (names.empty()) return "no signals at all";
  // 35 names list 30 and then "5 more".
  const std::size_t more = names.size() > kSignalsListed ? names.size() - kSignalsListed : 0;
  names.resize(names.size() - more);
  if (more > 0) names.push_back(std::to_string(more) + " more");
  return JoinNames(names);
}

const VcdPlayer::Declaration* VcdPlayer::DeclarationNamed(const std::string& name, int line) const {
  const Declaration* found = nullptr;
  for (const Declaration& d : declarations_) {
    if (!SameName(d.name, name)) continue;
    // Declarations that resolve to one signal are accepted; a name on two signals throws, naming
    // the later line.
    if (found != nullptr && found->signal != d.signal) {
      throw ReplayError(Name(), d.line,
                        "a second signal is named " + d.name + " (the first is on line " +
                            std::to_string(found->line) + "), so " + DescribeLine(line) +
                            " cannot be told; name them apart");
    }
    if (found == nullptr) found = &d;
  }
  return found;
}

void VcdPlayer::Carry(const Declaration& declaration, int line) {
  Signal& signal = signals_[declaration.signal];
  if (signal.width != 1) {
    throw ReplayError(Name(), declaration.line,
                      declaration.name + " is " + std::to_string(signal.width) +
                          " bits wide, but " + DescribeLine(line) + " is a single line");
  }
  signal.lines = static_cast<std::uint16_t>(signal.lines | (1U << static_cast<unsigned>(line)));
}

void VcdPlayer::Bind(const std::optional<SignalNames>& signalNames) {
  // Without names given, OurSignalNames supplies them; an empty name is a line not asked for.
  const SignalNames names = signalNames ? *signalNames : OurSignalNames();
  CaptureLines lines;
  for (int line = 0; line < static_cast<int>(kPins.size()); ++line) {
    const std::string& name = names[static_cast<std::size_t>(line)];
    if (name.empty()) continue;
    const Declaration* found = DeclarationNamed(name, line);
    if (found == nullptr) {
      lines.notFound.push_back(name + " for " + DescribeLine(line));
      continue;
    }
    Carry(*found, line);
    lines.present[static_cast<std::size_t>(line)] = true;
  }
  RequireLines(Name(), lines, signalNames.has_value(), SignalList());
  levels_ = StartLevels(lines);
  fed_.fill('x');
  // fed_ all 'x' and changed_ set make the first Flush feed the start levels, unless those are all
  // 'x' too.
  changed_ = true;
  notes_ = MissingLineNotes(Name(), lines);
}

bool VcdPlayer::Play(std::size_t bytes) {
  const std::uint64_t until = reader_.BytesRead() + bytes;
  std::string_view word;
  while (reader_.BytesRead() < until) {
    if (Reached()) return false;
    if (!reader_.NextWord(word)) {
      // Ending inside a dump section is an error; otherwise the changes of the last time are fed.
      if (!dumpSection_.empty()) {
        reader_.Fail("the file ends inside " + dumpSection_ + ": it is cut short");
      }
      Flush();
      return false;
    }
    Body(word);
  }
  return true;
}

void VcdPlayer::Body(std::string_view word) {
  const char first = word.front();
  if (first == '#') {
    Time(word);
    return;
  }
  // A scalar change is the level and its identifier in one word, as "1!".
  if (const char level = LevelOf(first); level != 0) {
    if (word.size() == 1) {
      reader_.Fail(Quoted(word) +
                   " has no identifier: a value and its identifier are written together, as "
                   "in `1!`");
    }
    Change(level, word.substr(1));
    return;
  }
  switch (first) {
    case 'b':
    case 'B':
    case 'r':
    case 'R':
    case 's':
    case 'S': {
      // A vector, real or string value, then its identifier. Only a vector
      // of one bit can be a line of the connector.
      char level = 0;
      if (first == 'b' || first == 'B') {
        for (const char c : word.substr(1)) {
          if (LevelOf(c) == 0) reader_.Fail(Quoted(word) + " is not a binary value");
        }
        // A vector's last character is its lowest bit, and it counts only for a one-bit signal:
        // "b1" followed by "!" gives '1' to "!" when "!" is one bit wide.
        level = word.size() > 1 ? LevelOf(word.back()) : '\0';
        if (level == 0) reader_.Fail(Quoted(word) + " is not a binary value");
      }
      const std::string value(word);
      std::string_view id;
      if (!reader_.NextWord(id)) {
        reader_.Fail("the file ends after " + Quoted(value) +
                     ", before its identifier: it is cut short");
      }
      if (level != 0 && Find(id).width == 1) {
        Change(level, id);
      } else {
        // Called only to check that the identifier was declared.
        static_cast<void>(Find(id));
      }
      return;
    }
    case '$':
      // Dump sections do not nest; $end closes the open one.
      if (word == "$dumpvars" || word == "$dumpall" || word == "$dumpon" || word == "$dumpoff") {
        if (!dumpSection_.empty()) reader_.Fail(Quoted(word) + " inside " + dumpSection_);
        dumpSection_ = word;
      } else if (word == "$end") {
        if (dumpSection_.empty()) reader_.Fail("`$end` closes nothing");
        dumpSection_.clear();
      } else if (word == "$comment") {
        SkipToEnd(word);
      } else {
        reader_.Fail(Quoted(word) + " does not belong after $enddefinitions");
      }
      return;
    default:
      reader_.Fail(Quoted(word) + " is neither a time (#), a value change nor a $ keyword");
  }
}

void VcdPlayer::Time(std::string_view word) {
  std::uint64_t time = 0;
  const std::string_view digits = word.substr(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    reader_.Fail(Quoted(word) + " is not a time");
  }
  if (timeSeen_ && time < time_) {
    reader_.Fail("time goes backwards: " + Quoted(word) + " after #" + std::to_string(time_));
  }
  // Changes at one time are gathered; a new time first feeds those of the old one, so the sample
  // carries the time they happened at.
  if (time != time_) Flush();
  // times_ counts distinct times, the first included; equal times in a row count once.
  if (!timeSeen_ || time != time_) ++times_;
  time_ = time;
  timeSeen_ = true;
}

PlayerPosition VcdPlayer::Position() const {
  // Levels, fed levels, changed_ and timeSeen_ as '1' or '0', then time, count and open section
  // separated by spaces; with no section open the tail reads like "1500 42 ".
  std::string state(levels_.begin(), levels_.end());
  state.append(fed_.begin(), fed_.end());
  state += changed_ ? '1' : '0';
  state += timeSeen_ ? '1' : '0';
  state += std::to_string(time_) + ' ' + std::to_string(times_) + ' ' + dumpSection_;
  return PositionWith(std::move(state));
}

void VcdPlayer::Resume(const PlayerPosition& position) {
  const std::string& state = position.state;
  const std::size_t flags = levels_.size() + fed_.size();
  // Fixed offsets work because levels_ and fed_ have fixed sizes; the string must come from
  // Position of a player read the same way.
  std::copy_n(state.begin(), levels_.size(), levels_.begin());
  std::copy_n(state.begin() + static_cast<std::ptrdiff_t>(levels_.size()), fed_.size(),
              fed_.begin());
  changed_ = state[flags] == '1';
  timeSeen_ = state[flags + 1] == '1';
  const char* end = state.data() + state.size();
  const char* next = std::from_chars(state.data() + flags + 2, end, time_).ptr;
  next = std::from_chars(next + 1, end, times_).ptr;
  dumpSection_.assign(next + 1, end);
  MoveTo(position);
}

std::int64_t VcdPlayer::IndexOf(std::string_view id) const {
  if (id.size() == 1) {
    const auto c = static_cast<unsigned char>(id[0]);
    // A byte past the table's end is never a short identifier.
    return c < shortIds_.size() ? shortIds_[c] : kNoSignal;
  }
  const auto found = longIds_.find(id);
  return found == longIds_.end() ? kNoSignal : static_cast<std::int64_t>(found->second);
}

const VcdPlayer::Signal& VcdPlayer::Find(std::string_view id) const {
  const std::int64_t index = IndexOf(id);
  if (index < 0) reader_.Fail("the identifier " + Quoted(id) + " was not declared by a $var");
  return signals_[static_cast<std::size_t>(index)];
}

void VcdPlayer::Change(char level, std::string_view id) {
  const Signal& signal = Find(id);
  for (unsigned lines = signal.lines; lines != 0; lines &= lines - 1) {
    levels_[static_cast<std::size_t>(std::countr_zero(lines))] = level;
    changed_ = true;
  }
}

void VcdPlayer::Flush() {
  if (!changed_) return;
  changed_ = false;
  // Levels that came back to what was fed last give no sample.
  if (levels_ == fed_) return;
  fed_ = levels_;
  // Time in seconds is steps times secondsPerStep_: #1500 at 1 us gives 0.0015 s.
  if (realTime_) display_.SetRecordedTime(static_cast<double>(time_) * secondsPerStep_);
  display_.Sample(parport::ConnectorLevels::FromRecorded(levels_));
}

}  // namespace replay
