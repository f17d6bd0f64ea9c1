#pragma once

#include <QString>
#include <ostream>

namespace panel {

// --send: runs operations, words already checked, on the panel that runs on
// this session bus, and returns when its writes are made. Returns the exit
// code: 0 done, 1 no panel (or no bus) to reach, 2 the panel refused the words,
// 4 the panel's port reported write failures; err has the one line why.
int SendToRunningPanel(const QString& operations, std::ostream& err);

}  // namespace panel
