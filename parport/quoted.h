#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace parport {

// Text from the user as a message quotes it: between marks (backquotes unless
// told), cut at 40 characters, with bytes that are not printable ASCII as
// \xNN, so that a stray control character or a huge value cannot garble the
// message. It sits beside Abbreviated for the same reason: every layer that
// reads the user's words quotes them the same way.
inline std::string Quoted(std::string_view text, char mark = '`') {
  constexpr std::size_t kLongest = 40;
  std::string quoted(1, mark);
  for (const char c : text.substr(0, kLongest)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    }
  }
  if (text.size() > kLongest) quoted += "...";
  return quoted + mark;
}

}  // namespace parport
