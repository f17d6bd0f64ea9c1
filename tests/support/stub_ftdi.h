#pragma once

// libftdi and an adapter reduced to nothing, for the benchmarks of the back
// ends on FTDI chips: what is measured is our own cost.

#include <cstdint>
#include <string>
#include <vector>

#include "portio/ftdi_backend.h"

namespace test_support {

// One chip that takes every transfer at once, counting the USB transfers:
// one ftdi_write_data call makes one for each chunk (or part of one) that it
// carries.
class StubFtdi final : public portio::FtdiCalls {
 public:
  explicit StubFtdi(std::uint16_t product) : product_(product) {}

  std::int64_t transfers = 0;
  std::int64_t writeCalls = 0;
  std::int64_t bytes = 0;
  unsigned chunk = 4096;  // libftdi's default

  std::vector<portio::FtdiDevice> Find(int* result) override {
    *result = 0;
    return {{1, 2, product_, "BENCH", 0x0900}};
  }
  bool MayOpen(const portio::FtdiDevice& /*device*/) override { return true; }
  int Open(const portio::FtdiDevice& /*device*/, int /*interface*/) override { return 0; }
  int Reset() override { return 0; }
  int SetChunkSize(unsigned size) override {
    chunk = size;
    return 0;
  }
  int SetBitmode(std::uint8_t /*mask*/, std::uint8_t /*mode*/) override { return 0; }
  int SetBaudrate(int /*baudrate*/) override { return 0; }
  int Write(const std::uint8_t* /*data*/, int size) override {
    ++writeCalls;
    bytes += size;
    transfers += (static_cast<std::int64_t>(size) + chunk - 1) / chunk;
    return size;
  }
  std::string Error() override { return {}; }
  void Close() override {}

 private:
  std::uint16_t product_;
};

}  // namespace test_support
