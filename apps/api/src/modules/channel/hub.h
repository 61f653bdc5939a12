#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tesela {
struct App;
}
namespace tesela::http {
class EventStream;
}

// Delivers the channel event log to the open streams, each reader only the channels they belong to.
// One worker reads the log in id order, so a stream that attaches with a cursor gets what it missed
// and then every later event, without a gap or a repeat. Typing and presence are not logged: they
// travel between instances as published notes.
namespace tesela::modules::channel {

class Hub {
 public:
  explicit Hub(App& app);
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Hands the stream to the worker, which replays after `cursor` (from now on when absent),
  // sends `ready` and keeps it current.
  void attach(std::shared_ptr<http::EventStream> stream, std::optional<int64_t> cursor);
  // Whether the person has a window with the stream open on any instance.
  bool online(const std::string& userId);
  // Publishes a typing note inside the caller's transaction.
  static void publishTyping(App& app, const std::string& channelId, const std::string& userId);

 private:
  struct Reader {
    std::weak_ptr<http::EventStream> stream;
    std::string userId;
  };
  struct Attach {
    std::shared_ptr<http::EventStream> stream;
    std::optional<int64_t> cursor;
  };
  struct State;

  void run();
  void step();
  void deliverLog();
  // Fires the reminders that fell due by the server's clock.
  void fireReminders(int64_t now);
  void replay(const Attach& a);
  void deliverNote(const std::string& note);
  void presenceChanged(const std::string& userId, bool online);
  void localPresence(const std::string& userId, int delta);

  App& app_;
  std::shared_ptr<State> state_;
  std::string instance_;
  int64_t processed_ = 0;
  int64_t prunedAt_ = 0;
  std::vector<Reader> readers_;      // worker only
  std::map<std::string, int> local_;  // worker only: open streams here, per person
  std::thread worker_;
};

}  // namespace tesela::modules::channel
