#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesela::updater {

// A semantic version (2.0.0): MAJOR.MINOR.PATCH[-pre][+build]; build metadata does not order.
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

std::optional<Version> parseVersion(std::string_view text);
int compareVersions(const Version& a, const Version& b);  // <0, 0, >0

}  // namespace tesela::updater
