#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesela::tz {

// A time zone read from the system's zone database (TZif), so offsets follow the real rules
// of the zone instead of a fixed guess.
class Zone {
 public:
  // Throws std::runtime_error when the zone file cannot be read.
  static Zone load(const std::string& name, const std::string& root = "/usr/share/zoneinfo");
  // The display zone of the group: America/Mexico_City, loaded once.
  static const Zone& display();

  int64_t offsetAt(int64_t utcSeconds) const;          // seconds east of UTC
  int64_t toUtc(int64_t localSeconds) const;            // local wall clock → instant
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<int64_t> transitions_;  // UTC seconds, ascending
  std::vector<int32_t> offsets_;      // offset in force from transitions_[i]
  int32_t initialOffset_ = 0;
  std::optional<int32_t> fixedAfter_;  // the footer's rule when it has no daylight time
};

// Calendar days as days since 1970-01-01 (proleptic Gregorian).
int64_t daysFromCivil(int y, unsigned m, unsigned d);
std::string civilFromDays(int64_t days);  // YYYY-MM-DD
// A real calendar date in YYYY-MM-DD form (it reads back unchanged), as days since the epoch.
std::optional<int64_t> parseDate(const std::string& text);
// "HH:MM" as minutes after midnight.
std::optional<int> parseTime(const std::string& text);

// The display zone's date of an instant (ms), as days since the epoch and as text.
int64_t localDay(int64_t ms);
std::string localDate(int64_t ms);
// The instant (ms) of a wall-clock time of a day in the display zone.
int64_t instantOf(int64_t day, int minutes = 0);
std::string addDays(const std::string& date, int64_t n);

}  // namespace tesela::tz
