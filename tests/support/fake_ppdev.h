#pragma once

// Stands in for the kernel's ppdev interface.

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "portio/ppdev_backend.h"

namespace test_support {

inline constexpr int kFd = 7;

// Stands in for the kernel: logs every call and answers as told.
class FakePpdev final : public portio::PpdevCalls {
 public:
  int Open(const std::string& path) override {
    calls.push_back("open " + path);
    return openResult;
  }
  int Claim(int fd) override {
    calls.push_back("claim " + std::to_string(fd));
    if (duringClaim) duringClaim();
    return claimResult;
  }
  int Ioctl(int fd, unsigned long request, std::uint8_t* value) override {
    std::string call = "ioctl " + std::to_string(fd) + " " + Name(request);
    if (value != nullptr) {
      char text[8];
      std::snprintf(text, sizeof text, " 0x%02x", *value);
      call += text;
    }
    calls.push_back(call);
    const int result = failing ? writeError : 0;
    return result;
  }
  void Close(int fd) override { calls.push_back("close " + std::to_string(fd)); }
  std::optional<portio::NodeOwner> Owner(const std::string& path) override {
    calls.push_back("owner " + path);
    return owner;
  }

  static std::string Name(unsigned long request) {
    if (request == PPWDATA) return "PPWDATA";
    if (request == PPWCONTROL) return "PPWCONTROL";
    if (request == PPRELEASE) return "PPRELEASE";
    return "unexpected request";
  }

  int openResult = kFd;
  int claimResult = 0;
  std::function<void()> duringClaim;  // what happens while the claim waits
  bool failing = false;
  int writeError = -ENODEV;
  std::optional<portio::NodeOwner> owner;
  std::vector<std::string> calls;
};

}  // namespace test_support
