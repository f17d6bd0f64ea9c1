#pragma once

#include <string>

namespace panel {

// File descriptors that a run needs free when it starts. A run holds about a
// dozen at once: the display server connection, the event loops' wake-ups,
// the signal socket pair, one for each port back end, and for moments font
// configuration files, plugins and the shared memory of a window's paint.
// Short of them Qt and GLib fail without a word: GLib aborts when it cannot
// make a wake-up pipe, and the first paint waits for ever for a display server
// reply whose descriptor cannot be received. Thirty-two leave room to spare.
inline constexpr int kDescriptorsNeeded = 32;

// Empty when this process may still open kDescriptorsNeeded file descriptors;
// otherwise the message that refuses the start, with the limit and the fix.
std::string DescriptorShortage();

}  // namespace panel
