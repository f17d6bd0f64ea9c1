#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// One word of an operations list (--do, --send, the bus call Do): a control of
// the panel window and what it is given. Each does what its control does.
struct PanelOperation {
  enum class Control {
    kInit,     // "init"
    kCls,      // "Cls"
    kFill,     // "Fill"
    kFill102,  // "Fill102"
    kDraw,     // "Draw"
    kReset,    // "Reset"
    kOff,      // "Off"
    kTime,     // "Time": starts the clock
    kSlider,   // one slider moved to value, then the four parameters sent
    kPause,    // waits; a running clock keeps ticking
  };

  Control control = Control::kInit;
  int slider = 0;  // kSlider: 0 HV-gen, 1 Vop, 2 Bias, 3 Temp, as TrackBar1 to TrackBar4
  int value = 0;   // kSlider: the position
  std::chrono::milliseconds pause{0};  // kPause

  friend bool operator==(const PanelOperation&, const PanelOperation&) = default;
};

// The word of each slider and the range of its positions, which keeps every
// parameter byte the slider sends a valid one. The window's sliders have the
// same ranges, and start at their minimum.
struct SliderRange {
  std::string_view word;
  int minimum;
  int maximum;
};
inline constexpr std::array<SliderRange, 4> kSliderRanges{{
    {"hv-gen", 8, 11},
    {"vop", 128, 255},
    {"bias", 16, 23},
    {"temp", 4, 7},
}};

// Whether a list may hold pause: a script run may wait, a running window may not.
enum class PauseWords { kAllowed, kRefused };

struct ParsedOperations {
  std::vector<PanelOperation> operations;
  std::string error;  // one sentence naming the word; empty when the list is good
};

// Reads a comma-separated list of words, such as "init,vop=200,draw,pause=2s".
// Words are taken in any case, with spaces around them.
ParsedOperations ParseOperations(std::string_view text, PauseWords pause);

// The words a list may hold, as usage messages and the help list them.
std::string OperationWords(PauseWords pause);

}  // namespace panel
