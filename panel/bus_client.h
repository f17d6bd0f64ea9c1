#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace panel {

// --send: on the panel that runs on this session bus, or else on the private
// bus of a panel without one (ScriptReach), loads picture (a path as
// the system's bytes, made absolute here, as the panel reads it in a folder
// of its own), where one is given, then runs operations, count words already
// checked, and returns when the panel's writes are made. Returns the exit
// code: 0 done, 1 no panel (or no bus) to reach, a picture it could not
// load, a panel that was stopped, went away or did not answer in time, 2 the
// panel refused the words, 4 the panel's port reported write failures; err
// has the one line why.
int SendToRunningPanel(const QString& operations, std::size_t count,
                       const std::optional<std::string>& picture, std::ostream& err);

// How long --send waits for each call before it calls the panel stopped or
// hung: kCallWait for one that runs no operation, and for a Do of operations
// on the port setting port (the panel's Port) kCallWait plus, for each
// operation, what the most writes an operation makes (cls's whole memory)
// take at the port's slowest pace or SPI clock and kWriteAllowance a write.
// A setting that cannot be read counts at the longest pace any port takes.
inline constexpr std::chrono::seconds kCallWait{25};
inline constexpr std::chrono::microseconds kWriteAllowance{100};
std::chrono::milliseconds LongestDoWait(std::size_t operations, const std::string& port);

}  // namespace panel
