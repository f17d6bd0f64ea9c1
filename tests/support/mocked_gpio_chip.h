#pragma once

// A GPIO chip that umockdev stands in for (MockedNodes), for the end-to-end
// tests of the back ends that request GPIO lines.

#include <linux/gpio.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/mocked_nodes.h"

namespace test_support {

inline std::string Hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// A line request as the log writes it down: "request 17 22 as "lcdpanel"
// flags 0x8 attribute 2 values 0x21 mask 0x3f".
inline std::string DescribeLineRequest(const gpio_v2_line_request& lines) {
  std::string text = "request";
  for (std::uint32_t i = 0; i < lines.num_lines; ++i)
    text += " " + std::to_string(lines.offsets[i]);
  text += std::string(" as \"") + lines.consumer + "\" flags " + Hex(lines.config.flags);
  for (std::uint32_t i = 0; i < lines.config.num_attrs; ++i) {
    const gpio_v2_line_config_attribute& a = lines.config.attrs[i];
    text += " attribute " + std::to_string(a.attr.id) + " values " + Hex(a.attr.values) + " mask " +
            Hex(a.mask);
  }
  return text;
}

// gpio-sim's chip of 54 lines: it says what it is, and writes down each line
// request in full and each question of who holds a line. request answers a
// line request: 0 with the lines' descriptor set in it, or the errno that
// refuses it. holder fills in the flags and consumer of a line asked about.
inline MockedNodes::Answer AnswerAsGpioChip(std::function<int(gpio_v2_line_request&)> request,
                                            std::function<void(gpio_v2_line_info&)> holder = {}) {
  return [request = std::move(request), holder = std::move(holder)](
             gulong call, UMockdevIoctlData* argument, std::vector<std::string>& log) {
    if (call == GPIO_GET_CHIPINFO_IOCTL) {
      Pointed<gpiochip_info> info(argument);
      if (!info.Readable()) return EFAULT;
      std::strcpy(info.value.name, "gpiochip0");
      std::strcpy(info.value.label, "gpio-sim.0-node0");
      info.value.lines = 54;
      info.Put();
      log.emplace_back("chip info");
      return 0;
    }
    if (call == GPIO_V2_GET_LINEINFO_IOCTL) {
      Pointed<gpio_v2_line_info> info(argument);
      if (!info.Readable()) return EFAULT;
      log.push_back("line info " + std::to_string(info.value.offset));
      if (holder) {
        holder(info.value);
        info.Put();
      }
      return 0;
    }
    if (call == GPIO_V2_GET_LINE_IOCTL) {
      Pointed<gpio_v2_line_request> asked(argument);
      if (!asked.Readable()) return EFAULT;
      log.push_back(DescribeLineRequest(asked.value));
      const int error = request(asked.value);
      if (error == 0) asked.Put();
      return error;
    }
    log.push_back("ioctl " + Hex(call));
    return ENOTTY;
  };
}

}  // namespace test_support
