#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parport/quoted.h"
#include "replay/byte_source.h"

namespace replay {

// Reads a text file front to back, as words or as lines, through a buffer of
// fixed size, so that memory does not grow with the file. Keeps the line
// number for messages. A view it returns stays valid until the next call.
class TextReader {
 public:
  // The buffer holds the longest word or line there can be; a file of known
  // size smaller than that gets a smaller one.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::size_t kSmallestBuffer = std::size_t{64} << 10;

  explicit TextReader(ByteSource& source);

  // Up to size of the bytes still to be read, without taking them.
  std::string_view Peek(std::size_t size);
  // The next run of characters between white space; false at the end.
  bool NextWord(std::string_view& word);
  // The next line without its '\n' (or "\r\n"); false at the end.
  bool NextLine(std::string_view& line);

  // The line on which the word or line last returned began.
  [[nodiscard]] std::uint64_t Line() const { return line_; }
  [[nodiscard]] std::uint64_t BytesRead() const { return dropped_ + begin_; }
  // The line on which the bytes not yet read begin.
  [[nodiscard]] std::uint64_t LineAhead() const { return lineAtBegin_; }
  // Goes on reading at offset of the source, which is at the start of line.
  // Throws ReplayError when the source cannot go there.
  void Restart(std::uint64_t offset, std::uint64_t line);
  [[nodiscard]] const ByteSource& Source() const { return source_; }

  // Throws ReplayError naming the file and Line().
  [[noreturn]] void Fail(const std::string& what) const;
  // Throws ReplayError naming the file as a whole.
  [[noreturn]] void FailFile(const std::string& what) const;

 private:
  // Moves what is left to the front and reads more behind it; false when
  // nothing more came.
  bool Refill();

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the first byte not yet taken
  std::size_t end_ = 0;    // one past the last byte read
  bool atEnd_ = false;
  std::uint64_t dropped_ = 0;  // bytes moved out of the buffer before begin_
  std::uint64_t lineAtBegin_ = 1;
  std::uint64_t line_ = 1;
};

using parport::Quoted;

}  // namespace replay
