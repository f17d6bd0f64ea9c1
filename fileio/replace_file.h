#pragma once

#include <string>
#include <string_view>

namespace fileio {

// How a ReplaceFile went.
struct Replacement {
  int error = 0;         // errno of the step that failed; 0 when the file holds the new bytes
  bool created = false;  // whether the new file could be made beside the old one at all
};

// Makes path (the system's bytes, whatever their encoding) hold bytes: they
// go into a new file beside it, which is renamed over it once they are all
// there, so that a failure leaves what was at path as it was. A link at path
// has its target replaced; a file that was there keeps its permissions, and a
// new one gets those that open(2) would give it.
Replacement ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace fileio
