#pragma once

// Writes sigrok sessions (.sr) for the tests and benchmarks of the replay:
// a zip file of named files, as PulseView and sigrok-cli save them.

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The files of a session, in the order they go into the zip.
using SessionFiles = std::vector<std::pair<std::string, std::string>>;

// The metadata of a session of one device whose channels are names, in
// order, from probe1; with unitsize bytes a sample.
inline std::string SessionMetadata(const std::vector<std::string>& names, int unitsize = 1) {
  std::string text =
      "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
      std::to_string(names.size()) + "\nsamplerate=1 MHz\ntotal analog=0\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += "probe" + std::to_string(i + 1) + "=" + names[i] + "\n";
  }
  return text + "unitsize=" + std::to_string(unitsize) + "\n";
}

// Writes files as a zip to path; throws std::runtime_error when it cannot.
inline void WriteZip(const std::filesystem::path& path, const SessionFiles& files) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, bytes] : files) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("cannot add " + name + " to " + path.string());
    }
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace test_support
