#pragma once
#include <string>
#include <string_view>

namespace tesela {

// Without the spaces, tabs and line breaks around it.
inline std::string trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1));
}

// Whether nothing but spaces, tabs and line breaks.
inline bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace tesela
