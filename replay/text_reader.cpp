/*
 * Reads a text ByteSource through a sliding buffer and hands out words or lines as string_views
 * into buffer_; these stay valid only until the next call that refills. Refill moves unread bytes
 * to the front, adds the bytes it drops to dropped_, and reads more. NextWord and NextLine count
 * the newlines they pass, so Fail can name the line where the current word or line began. Restart
 * seeks the source and resets the buffer and line count to go on from a known offset and line.
 */
#include "replay/text_reader.h"

#include <algorithm>
#include <cstring>

#include "replay/replay_error.h"

namespace replay {
namespace {

// Space and ASCII 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// A known size gets one byte more than the file, clamped to the two limits, so a small file fits
// with room to spare. The read after its last byte then returns 0 and sets atEnd_, rather than
// Refill stopping on a full buffer; a size of 0 takes the full size.
TextReader::TextReader(ByteSource& source)
    : source_(source),
      buffer_(source.Size() == 0 ? kBufferSize
                                 : static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                       source.Size() + 1, kSmallestBuffer, kBufferSize))) {}

bool TextReader::Refill() {
  if (atEnd_) return false;
  // Consumed bytes are dropped first; they stay counted in dropped_.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    dropped_ += begin_;
    begin_ = 0;
  }
  // Full with nothing consumed: returns false without setting atEnd_, a case that NextWord and
  // NextLine check for and report.
  if (end_ == buffer_.size()) return false;
  const std::size_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
  // Once the source is at its end, later Refills return false at once.
  if (n == 0) atEnd_ = true;
  end_ += n;
  return n != 0;
}

std::string_view TextReader::Peek(std::size_t size) {
  while (end_ - begin_ < size && Refill()) {
  }
  // At the end of the file this may give fewer than size bytes.
  return {buffer_.data() + begin_, std::min(size, end_ - begin_)};
}

bool TextReader::NextWord(std::string_view& word) {
  for (;;) {
    while (begin_ < end_ && IsSpace(buffer_[begin_])) {
      // Counted here so line_ names the line the word begins on.
      if (buffer_[begin_] == '\n') ++lineAtBegin_;
      ++begin_;
    }
    if (begin_ < end_) break;
    if (!Refill()) return false;
  }
  line_ = lineAtBegin_;
  // The first byte is known not to be a space.
  std::size_t length = 1;
  for (;;) {
    while (begin_ + length < end_ && !IsSpace(buffer_[begin_ + length])) ++length;
    // A word ends at a space in the buffer or at the end of the file; otherwise it may go on past
    // end_.
    if (begin_ + length < end_ || atEnd_) break;
    // The word fills the whole buffer from its start, so no Refill can make room for more of it.
    if (begin_ == 0 && end_ == buffer_.size()) {
      Fail("a word of more than " + std::to_string(buffer_.size() >> 10U) +
           " KiB without a space or line end: this is not a text file of this kind");
    }
    // Refill moves begin_ to 0, and length counts from begin_, so the part already scanned is not
    // scanned again.
    if (!Refill()) break;
  }
  word = {buffer_.data() + begin_, length};
  begin_ += length;
  return true;
}

bool TextReader::NextLine(std::string_view& line) {
  if (begin_ == end_ && !Refill()) return false;
  line_ = lineAtBegin_;
  std::size_t searched = 0;
  for (;;) {
    const void* found =
        std::memchr(buffer_.data() + begin_ + searched, '\n', end_ - begin_ - searched);
    if (found != nullptr) {
      const auto length =
          static_cast<std::size_t>(static_cast<const char*>(found) - (buffer_.data() + begin_));
      line = {buffer_.data() + begin_, length};
      begin_ += length + 1;
      ++lineAtBegin_;
      break;
    }
    searched = end_ - begin_;
    if (begin_ == 0 && end_ == buffer_.size()) {
      Fail("a line of more than " + std::to_string(buffer_.size() >> 10U) +
           " KiB: this is not a text file of this kind");
    }
    if (!Refill()) {
      // The last line has no newline: it is the rest of the buffer, and lineAtBegin_ is not
      // advanced.
      line = {buffer_.data() + begin_, end_ - begin_};
      begin_ = end_;
      break;
    }
  }
  // One trailing CR is removed, so CRLF files give the same lines.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

void TextReader::Restart(std::uint64_t offset, std::uint64_t line) {
  source_.Seek(offset);
  begin_ = 0;
  end_ = 0;
  atEnd_ = false;
  // Offsets derived from dropped_ go on from the seek point.
  dropped_ = offset;
  lineAtBegin_ = line;
  line_ = line;
}

void TextReader::Fail(const std::string& what) const {
  throw ReplayError(source_.Name(), line_, what);
}

void TextReader::FailFile(const std::string& what) const {
  throw ReplayError(source_.Name(), 0, what);
}

}  // namespace replay
