#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portio {

// Who may open a device node, for the message when opening it is denied.
struct NodeOwner {
  std::string group;  // the group's name, or its number when it has none
  unsigned mode = 0;  // permission bits, e.g. 0660
};

// The owning group and mode of the node at path; nullopt when it cannot be
// looked at.
std::optional<NodeOwner> ReadNodeOwner(const std::string& path);

// "group lp, mode 0660": a node's owner as the port list and messages show it.
std::string DescribeOwner(const NodeOwner& owner);

// Why opening the node at path was denied and how to get access: join its
// group, or first make it group-writable. manualSection names the section of
// the manual page that says more.
std::string AccessDenied(const std::string& path, const std::optional<NodeOwner>& owner,
                         std::string_view manualSection);

// The device nodes in folder named prefix and a number (parport0, gpiochip2),
// in numeric order; none when folder cannot be read.
std::vector<std::string> NumberedNodes(const std::string& folder, std::string_view prefix);

}  // namespace portio
