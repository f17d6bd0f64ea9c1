#pragma once

// Records what some operations write to the port as a trace and as our VCD,
// for the tests and the benchmarks of the replay.

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "portio/fan_out_backend.h"
#include "portio/installed_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"

namespace test_support {

// Runs operations with every port write going to the trace file trace and to
// the VCD file vcd; both files are complete on return.
inline void RecordRun(const std::filesystem::path& trace, const std::filesystem::path& vcd,
                      const std::function<void()>& operations) {
  std::vector<std::unique_ptr<portio::PortBackend>> files;
  files.push_back(std::make_unique<portio::TraceBackend>(trace.string()));
  files.push_back(std::make_unique<portio::VcdBackend>(vcd.string()));
  portio::FanOutBackend both(std::move(files));
  const portio::ScopedPortBackend installed(both);
  operations();
}

}  // namespace test_support
