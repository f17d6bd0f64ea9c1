#pragma once

// Stands in for the kernel's GPIO character device, for the gpio back end.

#include <linux/gpio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "portio/device_node.h"
#include "portio/gpio_backend.h"

namespace test_support {

inline constexpr int kChipFd = 5;
inline constexpr int kLinesFd = 9;

// Stands in for the kernel's GPIO character device: one chip, whose requests
// it logs, and the level of every line, by offset, after each set.
class FakeGpio final : public portio::GpioCalls {
 public:
  int openError = 0;
  int chipInfoError = 0;
  int requestError = 0;
  int setError = 0;
  std::uint32_t chipLines = 54;
  std::map<std::uint32_t, std::string> usedBy;  // offset → consumer of a line in use
  std::optional<portio::NodeOwner> owner = portio::NodeOwner{"gpio", 0660};
  std::vector<std::string> calls;
  std::vector<std::uint64_t> levels;  // bit N: line N high, one word per set
  std::vector<std::uint32_t> requested;
  int openCount = 0;
  int closeCount = 0;

  int Open(const std::string& path) override {
    calls.push_back("open " + path);
    if (openError != 0) return -openError;
    ++openCount;
    return kChipFd;
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    if (request == GPIO_GET_CHIPINFO_IOCTL && fd == kChipFd) {
      calls.emplace_back("chip info");
      if (chipInfoError != 0) return -chipInfoError;
      auto* info = static_cast<gpiochip_info*>(argument);
      std::strcpy(info->name, "gpiochip0");
      std::strcpy(info->label, "pinctrl-bcm2711");
      info->lines = chipLines;
      return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL && fd == kChipFd) {
      auto* info = static_cast<gpio_v2_line_info*>(argument);
      calls.push_back("line info " + std::to_string(info->offset));
      if (const auto used = usedBy.find(info->offset); used != usedBy.end()) {
        info->flags = GPIO_V2_LINE_FLAG_USED;
        std::strcpy(info->consumer, used->second.c_str());
      }
      return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL && fd == kChipFd) {
      auto* r = static_cast<gpio_v2_line_request*>(argument);
      std::string text = "request";
      for (std::uint32_t i = 0; i < r->num_lines; ++i) text += " " + std::to_string(r->offsets[i]);
      text += std::string(" as \"") + r->consumer + "\"";
      text += (r->config.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0 ? " output" : " input";
      for (std::uint32_t a = 0; a < r->config.num_attrs; ++a) {
        if (r->config.attrs[a].attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
          text += " values " + std::to_string(r->config.attrs[a].attr.values) + " of " +
                  std::to_string(r->config.attrs[a].mask);
        }
      }
      calls.push_back(text);
      if (requestError != 0) return -requestError;
      requested.assign(r->offsets, r->offsets + r->num_lines);
      r->fd = kLinesFd;
      ++openCount;
      return 0;
    }
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL && fd == kLinesFd) {
      const auto* values = static_cast<const gpio_v2_line_values*>(argument);
      if (values->mask != (std::uint64_t{1} << requested.size()) - 1) {
        calls.emplace_back("set of some lines only");
      }
      if (setError != 0) return -setError;
      std::uint64_t word = 0;
      for (std::size_t i = 0; i < requested.size(); ++i) {
        if (((values->bits >> i) & 1U) != 0) word |= std::uint64_t{1} << requested[i];
      }
      levels.push_back(word);
      return 0;
    }
    calls.push_back("unexpected request " + std::to_string(request));
    return -EINVAL;
  }
  void Close(int fd) override {
    calls.push_back("close " + std::to_string(fd));
    ++closeCount;
  }
  std::optional<portio::NodeOwner> Owner(const std::string& /*path*/) override { return owner; }
};

}  // namespace test_support
