#include "portio/port_list.h"

#include "portio/backend_types.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"

namespace portio {
namespace {

std::string DescribeSetting(std::string_view setting, const PortOptions& options) {
  try {
    ParsePortSetting(setting, options.settingName);
  } catch (const PortError& e) {
    return std::string(e.what()) + "\nA start with this setting is refused.";
  }
  if (setting.find_first_not_of(" \t") == std::string_view::npos) {
    return "auto (" + options.settingName +
           (options.settingName == kPortVariable ? " is empty or unset)" : " is empty)");
  }
  return options.settingName + "=" + std::string(setting);
}

}  // namespace

std::string FormatPortList(std::string_view setting, const PortOptions& options,
                           const std::vector<PortSection>& sections) {
  const AutoChoice automatic = ChooseAuto(options);
  std::string text = "Port setting: " + DescribeSetting(setting, options) + "\n" + "auto takes " +
                     DescribeBackend(automatic.chosen) + ", as " + automatic.reason + ".\n";
  for (const PortSection& section : sections) {
    text += "\n" + section.title + ":\n";
    if (section.entries.empty()) text += "  " + section.whenNone + "\n";
    for (const PortEntry& entry : section.entries) {
      text += "  " + entry.setting;
      if (!entry.details.empty()) text += " (" + entry.details + ")";
      text += entry.problem.empty() ? ": this user may open it\n"
                                    : ": this user may not open it: " + entry.problem + "\n";
    }
  }
  return text;
}

std::string ListPorts(std::string_view setting, const PortOptions& options) {
  std::vector<PortSection> sections;
  for (const BackendType& type : BackendTypes()) {
    if (type.list != nullptr) sections.push_back(type.list());
  }
  return FormatPortList(setting, options, sections);
}

}  // namespace portio
