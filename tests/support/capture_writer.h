#pragma once

// The levels of one of our VCD files written again as another tool might
// write them: its own names and identifiers, 1-bit vectors, a sample rate of
// its own with every value of every sample listed. For the tests and the
// benchmarks of the replay.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "parport/parport.h"
#include "replay/signal_names.h"

namespace test_support {

using LevelSteps = std::vector<std::pair<std::uint64_t, parport::LineLevels>>;

// The levels of our own VCD file at each time it lists, in microseconds.
inline LevelSteps ReadOurVcd(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  while (in >> word && word != "$enddefinitions") {
  }
  LevelSteps steps;
  parport::LineLevels levels;
  levels.fill('x');
  while (in >> word) {
    if (word.front() == '#') {
      steps.emplace_back(std::stoull(word.substr(1)), levels);
    } else if (word.size() == 2 && !steps.empty()) {
      levels[static_cast<std::size_t>(word[1] - 'a')] = word[0];
      steps.back().second = levels;
    }
  }
  return steps;
}

struct CaptureStyle {
  replay::SignalNames names;  // the signal of each line; "" leaves it out
  bool longIds = false;       // "s0", "s1" ... instead of one character
  bool vectors = false;       // every signal a 1-bit vector: "b1 s0"
  double samplesPerUs = 1;    // the sample rate in MHz, not in step with the writes
};

// Samples steps at style's rate and writes every value of every sample to
// file, with times in picoseconds and unknown levels as 0, as an analyser
// would. Returns the number of samples.
inline std::uint64_t WriteCapture(const LevelSteps& steps, const CaptureStyle& style,
                                  const std::filesystem::path& file) {
  std::ofstream out(file);
  out << "$comment another tool's capture $end\n$timescale 1 ps $end\n"
         "$scope module analyser $end\n$scope module probes $end\n";
  auto id = [&](std::size_t line) {
    std::string text(1, style.longIds ? 's' : static_cast<char>('!' + line));
    if (style.longIds) text += std::to_string(line);
    return text;
  };
  std::vector<std::size_t> lines;
  for (std::size_t line = 0; line < style.names.size(); ++line) {
    if (style.names[line].empty()) continue;
    lines.push_back(line);
    out << (style.vectors ? "$var reg 1 " : "$var wire 1 ") << id(line) << ' ' << style.names[line]
        << " $end\n";
  }
  out << "$upscope $end\n$upscope $end\n$enddefinitions $end\n";
  constexpr double kPsPerUs = 1e6;
  const double end = static_cast<double>(steps.back().first) * kPsPerUs;
  std::string sample;
  std::size_t step = 0;
  std::uint64_t samples = 0;
  for (;; ++samples) {
    const double time = static_cast<double>(samples) * kPsPerUs / style.samplesPerUs;
    if (time > end) break;
    while (step + 1 < steps.size() &&
           static_cast<double>(steps[step + 1].first) * kPsPerUs <= time) {
      ++step;
    }
    sample = '#' + std::to_string(static_cast<std::uint64_t>(time)) + '\n';
    for (const std::size_t line : lines) {
      const char level = steps[step].second[line] == 'x' ? '0' : steps[step].second[line];
      if (style.vectors) sample += "b";
      sample += level;
      if (style.vectors) sample += ' ';
      sample += id(line) + '\n';
    }
    out << sample;
  }
  return samples;
}

}  // namespace test_support
