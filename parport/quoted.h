#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace parport {

// How many bytes of text form the UTF-8 character at its start that may be
// shown as it is; 0 for a byte that is no such character's start: a control
// character (C0, DEL, C1), a stray or cut byte, an overlong or surrogate form.
inline std::size_t ShowableCharacter(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the least and most the second byte may be
  unsigned char high = 0xBF;
  if (lead == 0xC2) {
    length = 2;
    low = 0xA0;  // U+0080 to U+009F are the C1 controls
  } else if (lead > 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Text from the user as a message echoes it: a control character, which would
// colour the terminal or split the message, as its C escape (\n, \t, \x1b), a
// backslash doubled so that no escape can be faked, and a byte that is not
// part of a UTF-8 character as \xNN. Letters of every script stay as they are.
inline std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    if (const std::size_t length = ShowableCharacter(text); length > 0) {
      if (text.front() == '\\') escaped += '\\';
      escaped += text.substr(0, length);
      text.remove_prefix(length);
      continue;
    }
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte == '\n') {
      escaped += "\\n";
    } else if (byte == '\t') {
      escaped += "\\t";
    } else if (byte == '\r') {
      escaped += "\\r";
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      escaped += code;
    }
    text.remove_prefix(1);
  }
  return escaped;
}

// How much of text fits into limit bytes without cutting a character.
inline std::size_t WholeCharactersWithin(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return cut;
}

// A word from the user as a message quotes it: between marks (backquotes
// unless told), cut at 40 bytes, Escaped, so that a stray control character
// or a huge value cannot garble the message. Every layer that reads the
// user's words quotes them the same way, so it sits at the bottom of the build.
inline std::string Quoted(std::string_view text, char mark = '`') {
  constexpr std::size_t kLongest = 40;
  const std::size_t kept = WholeCharactersWithin(text, kLongest);
  return mark + Escaped(text.substr(0, kept)) + (kept < text.size() ? "..." : "") + mark;
}

}  // namespace parport
