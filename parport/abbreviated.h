#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parport {

// Text from the user as a message echoes it: whole when it is short, else its
// start and its length, so that a huge value cannot bury the cause. Every
// layer that echoes a setting (a port setting, a replay's pin map) shortens it
// the same way, so it sits at the bottom of the build.
inline std::string Abbreviated(std::string_view text) {
  constexpr std::size_t kWhole = 120;
  constexpr std::size_t kStart = 100;
  if (text.size() <= kWhole) return std::string(text);
  std::size_t cut = kStart;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;  // UTF-8
  return std::string(text.substr(0, cut)) + "… (" + std::to_string(text.size()) + " bytes in all)";
}

}  // namespace parport
