#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace tesela {

// Every rule that depends on time (expiries, windows, codes) reads the time through a Clock so
// tests can move it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMs() const = 0;
  int64_t nowSeconds() const { return nowMs() / 1000; }
};

class SystemClock : public Clock {
 public:
  explicit SystemClock(int64_t offsetSeconds = 0) : offsetMs_(offsetSeconds * 1000) {}
  int64_t nowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offsetMs_;
  }

 private:
  int64_t offsetMs_;
};

class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t ms) : ms_(ms) {}
  int64_t nowMs() const override { return ms_.load(); }
  void set(int64_t ms) { ms_ = ms; }
  void advanceSeconds(int64_t s) { ms_ += s * 1000; }

 private:
  std::atomic<int64_t> ms_;
};

// ISO 8601 in UTC with milliseconds, e.g. 2026-01-05T15:00:00.000Z.
std::string isoUtc(int64_t ms);

}  // namespace tesela
