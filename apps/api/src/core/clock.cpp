/*
 * Formats a millisecond timestamp as UTC ISO 8601 text.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>

namespace tesela {

std::string isoUtc(int64_t ms) {
  // Floors toward negative infinity so millis stays 0 to 999, e.g. -1 gives second -1 and millis
  // 999.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  int millis = static_cast<int>(ms - static_cast<int64_t>(secs) * 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

}  // namespace tesela
