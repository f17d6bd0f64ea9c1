#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "parport/quoted.h"

namespace parport {

// Text from the user as a message echoes it: whole when it is short, else its
// start and its length, so that a huge value cannot bury the cause; Escaped
// either way. Every layer that echoes a setting (a port setting, a replay's
// pin map) shortens it the same way, so it sits at the bottom of the build.
inline std::string Abbreviated(std::string_view text) {
  constexpr std::size_t kWhole = 120;
  constexpr std::size_t kStart = 100;
  if (text.size() <= kWhole) return Escaped(text);
  return Escaped(text.substr(0, WholeCharactersWithin(text, kStart))) + "… (" +
         std::to_string(text.size()) + " bytes in all)";
}

}  // namespace parport
