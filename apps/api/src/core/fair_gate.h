#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tesela {

// Lets at most `slots` callers in at once and the others in arrival order. A plain semaphore
// wakes waiters in any order, and under load some requests would wait for seconds.
class FairGate {
 public:
  explicit FairGate(int slots) : free_(slots) {}

  void enter() {
    std::unique_lock lock(mutex_);
    if (free_ > 0 && waiting_.empty()) {
      --free_;
      return;
    }
    Waiter me;
    waiting_.push_back(&me);
    me.cv.wait(lock, [&] { return me.admitted; });
  }

  void leave() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    Waiter* next = waiting_.front();
    waiting_.pop_front();
    next->admitted = true;  // the slot passes straight to the longest waiter
    next->cv.notify_one();
  }

 private:
  struct Waiter {
    std::condition_variable cv;
    bool admitted = false;
  };
  std::mutex mutex_;
  int free_;
  std::deque<Waiter*> waiting_;
};

}  // namespace tesela
