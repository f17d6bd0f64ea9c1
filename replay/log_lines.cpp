#include "replay/log_lines.h"

#include <langinfo.h>

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace replay {
namespace {

// text as a JSON string, every character outside printable ASCII escaped.
std::string JsonString(std::string_view text) {
  std::string out(1, '"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Our texts are ASCII but for the two bytes of "×" (U+00D7).
      unsigned code = c;
      if ((c & 0xE0U) == 0xC0U && i + 1 < text.size()) {
        code = ((c & 0x1FU) << 6U) | (static_cast<unsigned char>(text[++i]) & 0x3FU);
      }
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      out += escaped;
    }
  }
  return out + '"';
}

std::string Place(std::uint64_t write, const std::optional<double>& time) {
  char text[64];
  std::snprintf(text, sizeof text, R"("write":%)" PRIu64, write);
  std::string out = text;
  if (time) {
    std::snprintf(text, sizeof text, R"(,"time":%.6f)", *time);
    out += text;
  }
  return out;
}

const char* GlassName(Glass glass) {
  switch (glass) {
    case Glass::kOn:
      return "on";
    case Glass::kInReset:
      return "in reset";
    case Glass::kBlank:
      return "blank";
  }
  return "";
}

}  // namespace

std::string JsonLine(const emulator::LogEntry& entry) {
  using Kind = emulator::LogEntry::Kind;
  std::string line = std::string(R"({"kind":")") + KindName(entry.kind) + R"(",)" +
                     Place(entry.first.write, entry.first.time);
  if (entry.kind == Kind::kDroppedBits) {
    line += R"(,"bits":)" + std::to_string(entry.value);
  } else if (entry.kind != Kind::kReset) {
    line += R"(,"byte":)" + std::to_string(entry.value);
  }
  line += R"(,"count":)" + std::to_string(entry.count);
  return line + R"(,"meaning":)" + JsonString(emulator::Describe(entry)) + "}";
}

std::string JsonLine(const Frame& frame) {
  return std::string(R"({"kind":")") + (frame.glass == Glass::kOn ? "frame" : "off") +
         R"(","frame":)" + std::to_string(frame.number) + "," + Place(frame.write, frame.time) +
         R"(,"glass":")" + GlassName(frame.glass) + R"("})";
}

std::string JsonEnd(std::string_view summary) {
  return R"({"kind":"end","summary":)" + JsonString(summary) + "}";
}

emulator::Charset LocaleCharset() {
  // The locale of the environment, as a terminal shows text; the program's
  // own stays as it was.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return emulator::Charset::kAscii;
  const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  ::freelocale(locale);
  return utf8 ? emulator::Charset::kUtf8 : emulator::Charset::kAscii;
}

}  // namespace replay
