#include "portio/device_node.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "portio/port_setting.h"

namespace portio {

std::optional<NodeOwner> ReadNodeOwner(const std::string& path) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) return std::nullopt;
  NodeOwner owner{std::to_string(node.st_gid), node.st_mode & 07777U};
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    owner.group = found->gr_name;
  }
  return owner;
}

std::string DescribeOwner(const NodeOwner& owner) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", owner.mode);
  return "group " + owner.group + ", mode " + mode;
}

std::string AccessDenied(const std::string& path, const std::optional<NodeOwner>& owner,
                         std::string_view manualSection) {
  const std::string shown = Abbreviated(path);
  const std::string readme = "(see lcdpanel(1), " + std::string(manualSection) + ")";
  if (!owner) {
    return "permission denied opening " + shown + ". Ask for read and write access to it " +
           readme + ".";
  }
  const std::string who = " (" + DescribeOwner(*owner) + ")";
  if ((owner->mode & 0060U) != 0060U) {
    return "permission denied opening " + shown + who +
           ": its group may not read and write it. Make it group-readable and -writable (a udev "
           "rule with MODE=\"0660\"), then join that group " +
           readme + ".";
  }
  return "permission denied opening " + shown + who + ": this session is not in group " +
         owner->group + ". Join it with `sudo usermod -aG " + owner->group +
         " $USER`, then log out and in again.";
}

std::vector<std::string> NumberedNodes(const std::string& folder, std::string_view prefix) {
  std::vector<std::pair<unsigned, std::string>> numbered;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    const char* end = name.data() + name.size();
    unsigned n = 0;
    const auto [stop, failed] = std::from_chars(name.data() + prefix.size(), end, n);
    if (failed == std::errc{} && stop == end) numbered.emplace_back(n, item.path().string());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> nodes;
  nodes.reserve(numbered.size());
  for (auto& [n, path] : numbered) nodes.push_back(std::move(path));
  return nodes;
}

}  // namespace portio
