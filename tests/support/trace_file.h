#pragma once

// Reads a trace file back into port writes, strictly in its one-line form, or
// into the link's events they make.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

namespace test_support {

// The writes of file up to its first line that is neither exactly
// "0x%03x 0x%02x" nor an operation's time, "# t=" and seconds with six
// decimals; that line goes to *badLine.
inline std::vector<PortWrite> ReadTrace(const std::filesystem::path& file, std::string* badLine) {
  std::vector<PortWrite> writes;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    unsigned whole = 0;
    unsigned micro = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "# t=%u.%6u%n", &whole, &micro, &used) == 2 &&
        static_cast<std::size_t>(used) == line.size() && line.size() - line.find('.') == 7) {
      continue;
    }
    unsigned port = 0;
    unsigned value = 0;
    char tail = 0;
    char canonical[32];
    if (std::sscanf(line.c_str(), "0x%3x 0x%2x%c", &port, &value, &tail) != 2 ||
        (std::snprintf(canonical, sizeof canonical, "0x%03x 0x%02x", port, value),
         line != canonical)) {
      *badLine = line;
      break;
    }
    writes.push_back({static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value)});
  }
  return writes;
}

// The link's events in the trace file, every line of which must be in its
// form: the test fails at the first that is not.
inline std::vector<LinkEvent> TracedEvents(const std::filesystem::path& file) {
  std::string badLine;
  std::vector<LinkEvent> events = DecodeChecked(ReadTrace(file, &badLine));
  EXPECT_EQ(badLine, "") << file;
  return events;
}

// The text of a trace without its operations' time lines: the writes alone,
// as a trace without times holds them.
inline std::string WithoutTimes(const std::string& text) {
  std::string writes;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.compare(at, 4, "# t=") != 0) writes.append(text, at, end - at);
    at = end;
  }
  return writes;
}

}  // namespace test_support
