/*
 * Plays a port-write trace into the display line by line and keeps one running clock across
 * appended traces. Play reads lines until its byte budget, the stop or the file end; lines
 * starting with '#' go to Comment, which turns time marks into display times, and every other line
 * must be a hex port and value. Position and Resume carry runStart_ and last_ as text beside the
 * reader's place, so a frame replayed from a checkpoint keeps its time.
 */
#include "replay/trace_player.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the hex digits of text, or -1 when one is not a hex digit.
int HexValue(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return -1;
    // At most four digits reach here, so the value fits: 378 gives 3*256 + 7*16 + 8 = 888.
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

bool TracePlayer::Play(std::size_t bytes) {
  const std::uint64_t until = reader_.BytesRead() + bytes;
  std::string_view line;
  while (reader_.BytesRead() < until) {
    if (Reached() || !reader_.NextLine(line)) return false;
    if (line.starts_with('#')) {
      Comment(line);
      continue;
    }
    // "0x378 0xfe": the port with three or four hex digits, the value with two.
    const std::size_t space = line.size() - 5;
    const bool shaped = (line.size() == 10 || line.size() == 11) && line[0] == '0' &&
                        line[1] == 'x' && line[space] == ' ' && line[space + 1] == '0' &&
                        line[space + 2] == 'x';
    const int port = shaped ? HexValue(line.substr(2, space - 2)) : -1;
    const int value = shaped ? HexValue(line.substr(space + 3)) : -1;
    if (port < 0 || value < 0) {
      reader_.Fail(
          (line.empty() ? std::string("an empty line") : Quoted(line) + " is not a port write") +
          ": each line of a trace is a port and a value, such as `0x378 0xfe`");
    }
    display_.Write(static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
  }
  return true;
}

}  // namespace replay

namespace replay {

void TracePlayer::Comment(std::string_view line) {
  // Other comments are for people.
  if (!line.starts_with(kTimeMark)) return;
  const std::string_view digits = line.substr(kTimeMark.size());
  double seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // !(seconds >= 0) also turns away NaN.
  if (error != std::errc() || end != digits.data() + digits.size() || !(seconds >= 0)) {
    reader_.Fail(Quoted(line) + " is not a time: a trace gives one as `# t=0.500213`, in seconds");
  }
  // A time below the last one starts an appended trace: after 3.2, "# t=0.1" sets runStart_ to 3.2
  // and the time to 3.3.
  if (runStart_ + seconds < last_) runStart_ = last_;
  last_ = runStart_ + seconds;
  display_.SetRecordedTime(last_);
}

PlayerPosition TracePlayer::Position() const {
  // Exact, so that a frame shown again has the time it had.
  char text[64];
  char* out = std::to_chars(text, text + sizeof text, runStart_).ptr;
  *out++ = ' ';
  out = std::to_chars(out, text + sizeof text, last_).ptr;
  return PositionWith(std::string(text, out));
}

void TracePlayer::Resume(const PlayerPosition& position) {
  const std::string& state = position.state;
  // An empty state leaves both times as they are; next + 1 skips the space Position wrote.
  if (!state.empty()) {
    const char* end = state.data() + state.size();
    const char* next = std::from_chars(state.data(), end, runStart_).ptr;
    std::from_chars(next + 1, end, last_);
  }
  MoveTo(position);
}

}  // namespace replay
