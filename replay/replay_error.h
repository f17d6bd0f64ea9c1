#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace replay {

// A recording that cannot be played, or a place it cannot be read from. The
// message names the file, the line where there is one, and what was wrong:
// "run.vcd:12: time goes backwards: #5 after #10".
class ReplayError : public std::runtime_error {
 public:
  // line 0: the file as a whole.
  ReplayError(const std::string& file, std::uint64_t line, const std::string& what)
      : std::runtime_error(Message(file, line, what)), file_(file), line_(line) {}

  [[nodiscard]] const std::string& File() const { return file_; }
  [[nodiscard]] std::uint64_t Line() const { return line_; }

 private:
  static std::string Message(const std::string& file, std::uint64_t line, const std::string& what) {
    std::string message = file;
    if (line != 0) message.append(":").append(std::to_string(line));
    return message.append(": ").append(what);
  }

  std::string file_;
  std::uint64_t line_;
};

}  // namespace replay
