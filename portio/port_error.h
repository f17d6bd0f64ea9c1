#pragma once

#include <stdexcept>
#include <string>

namespace portio {

// A port setting that cannot be used: the message names the value, the cause
// and the fix, ready to be shown to the user as it is.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace portio
