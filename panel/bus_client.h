#pragma once

#include <QString>
#include <optional>
#include <ostream>
#include <string>

namespace panel {

// --send: on the panel that runs on this session bus, or else on the private
// bus of a panel without one (ScriptReach), loads picture (a path as
// the system's bytes, made absolute here, as the panel reads it in a folder
// of its own), where one is given, then runs operations, words already
// checked, and returns when the panel's writes are made. Returns the exit
// code: 0 done, 1 no panel (or no bus) to reach or a picture it could not
// load, 2 the panel refused the words, 4 the panel's port reported write
// failures; err has the one line why.
int SendToRunningPanel(const QString& operations, const std::optional<std::string>& picture,
                       std::ostream& err);

}  // namespace panel
