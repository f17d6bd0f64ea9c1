#pragma once

// Stands in for libftdi and a USB bit-bang adapter, for the ftdi back end.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portio/ftdi_backend.h"

namespace test_support {

// Stands in for libftdi and the adapter: logs each call and keeps every byte
// sent, transfer by transfer.
class FakeFtdi final : public portio::FtdiCalls {
 public:
  std::vector<portio::FtdiDevice> devices{{1, 7, 0x6001, "A1B2"}, {2, 4, 0x6010, "FT2232X"}};
  int findResult = 0;
  bool mayOpen = true;
  int openResult = 0;
  int bitmodeResult = 0;
  int writeResult = 0;  // 0: take every byte; else returned by Write
  // Outlives the fake, which a refused start destroys.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::vector<std::vector<std::uint8_t>> transfers;
  std::string opened;               // the device open now, as "bus:device"
  std::vector<std::string> sentTo;  // the device each transfer went to

  std::vector<portio::FtdiDevice> Find(int* result) override {
    calls->emplace_back("find");
    *result = findResult;
    return findResult < 0 ? std::vector<portio::FtdiDevice>{} : devices;
  }
  bool MayOpen(const portio::FtdiDevice& /*device*/) override { return mayOpen; }
  int Open(const portio::FtdiDevice& device, int interface) override {
    opened = std::to_string(device.bus) + ":" + std::to_string(device.device);
    calls->push_back("open " + opened + " interface " + std::to_string(interface));
    return openResult;
  }
  int Reset() override {
    calls->emplace_back("reset");
    return 0;
  }
  int SetChunkSize(unsigned size) override {
    calls->push_back("chunk " + std::to_string(size));
    return 0;
  }
  int SetBitmode(std::uint8_t mask, std::uint8_t mode) override {
    calls->push_back("bitmode " + std::to_string(mask) + " " + std::to_string(mode));
    return bitmodeResult;
  }
  int SetBaudrate(int baudrate) override {
    calls->push_back("baudrate " + std::to_string(baudrate));
    return 0;
  }
  int Write(const std::uint8_t* data, int size) override {
    transfers.emplace_back(data, data + size);
    sentTo.push_back(opened);
    return writeResult != 0 ? writeResult : size;
  }
  std::string Error() override { return "USB device unavailable"; }
  void Close() override {
    calls->emplace_back("close");
    opened.clear();
  }
};

}  // namespace test_support
