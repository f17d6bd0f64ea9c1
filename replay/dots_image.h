#pragma once

#include <QImage>
#include <string>

#include "emulator/controller_model.h"

namespace replay {

// The dots the glass shows, one pixel per dot, 102 x 65: lit black, unlit
// white.
[[nodiscard]] QImage DotsImage(const emulator::ControllerModel& controller);

// Writes DotsImage to path as a PNG file. Throws std::runtime_error saying why
// it could not.
void SaveDotsPng(const emulator::ControllerModel& controller, const std::string& path);

}  // namespace replay
