/*
 * Holds sign-in rules that need no database or HTTP: text normalisation, recovery-code layout, the
 * relying-party host of an origin, and the signature-counter check.
 */
#include "modules/auth/rules.h"

#include <algorithm>
#include <cctype>

namespace tesela::modules::auth {

std::string lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string normalizeRecoveryCode(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    // Spaces, tabs and hyphens are dropped, and everything else is uppercased. For example, "abcde
    // fghjk" becomes "ABCDEFGHJK".
    if (c == ' ' || c == '-' || c == '\t') continue;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

// For example, "ABCDEFGHJK" becomes "ABCDE-FGHJK".
std::string formatRecoveryCode(const std::string& raw) { return raw.substr(0, 5) + "-" + raw.substr(5); }

std::string rpIdOf(const std::string& origin) {
  size_t scheme = origin.find("://");
  std::string host = scheme == std::string::npos ? origin : origin.substr(scheme + 3);
  if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

bool passkeyCapable(const std::string& origin) {
  const std::string host = rpIdOf(origin);
  if (host.empty() || host.front() == '[') return false;
  return host.find_first_not_of("0123456789.") != std::string::npos;
}

bool signCountAdvances(int64_t stored, int64_t presented) {
  // For example, stored 5 and presented 6 gives true, presented 5 gives false, and stored 0 with
  // presented 0 gives true.
  return (presented == 0 && stored == 0) || presented > stored;
}

}  // namespace tesela::modules::auth
