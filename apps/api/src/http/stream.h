#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tesela::db {
class Connection;
class Database;
}  // namespace tesela::db

namespace tesela::http {

// An open server-sent event stream. Operations write events from any thread; the transport
// sends them, with heartbeats, and holds no thread while the stream waits.
class EventStream {
 public:
  EventStream(std::string sessionId, std::string userId, int64_t expiresAt)
      : sessionId_(std::move(sessionId)), userId_(std::move(userId)), expiresAt_(expiresAt) {}

  // Queues one event; false once the stream has ended (the operation may forget it then).
  bool send(const std::string& event, const nlohmann::json& data, const std::string& id = "");
  // Sends a last event and ends the stream; later calls do nothing.
  void end(const std::string& event, const nlohmann::json& data);
  bool ended() const;
  const std::string& sessionId() const { return sessionId_; }
  const std::string& userId() const { return userId_; }
  int64_t expiresAt() const { return expiresAt_; }

  // For the transport: called (from any thread) when there is something to send.
  void onReady(std::function<void()> wake);
  // Takes the text waiting to be sent; `ended` tells whether the stream is over after it.
  std::string take(bool& ended);
  // The reader is gone: later events are refused.
  void drop();
  // Keeps `token` alive as long as the stream: its destructor tells that the stream is gone.
  void hold(std::shared_ptr<void> token) {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(token));
  }

  // A reader that falls this far behind is cut off; it reconnects and resumes from its cursor.
  static constexpr size_t kMaxPending = 1 << 20;

 private:
  bool queue(std::string text, bool last);
  std::string sessionId_;
  std::string userId_;
  int64_t expiresAt_;
  mutable std::mutex mutex_;
  std::string pending_;
  bool ended_ = false;
  std::function<void()> wake_;
  std::vector<std::shared_ptr<void>> held_;
};

// Every open stream, so that events reach them and a session's end or a stop closes them.
class Streams {
 public:
  std::shared_ptr<EventStream> open(const std::string& sessionId, const std::string& userId, int64_t expiresAt);
  // Calls fn for each stream still open.
  void forEach(const std::function<void(EventStream&)>& fn);
  // Ends the session's streams with `session_ended` (sign-out, revoked or expired session).
  void endSession(const std::string& sessionId);
  // Ends every stream of the person except those of the session kept (a password change).
  void endUserSessions(const std::string& userId, const std::string& keptSessionId);
  // Ends every stream with `server_restart`: the server is stopping.
  void endAll();
  size_t count();

 private:
  std::vector<std::shared_ptr<EventStream>> live();
  std::mutex mutex_;
  std::vector<std::weak_ptr<EventStream>> streams_;
};

// A session ended, or all of a person's but one: every instance on the database closes their streams
// when the caller's transaction commits.
void publishSessionEnded(db::Connection& conn, const std::string& sessionId);
void publishUserSessionsEnded(db::Connection& conn, const std::string& userId, const std::string& keptSessionId);
// Closes the streams those notes name; until the returned token is destroyed.
std::shared_ptr<void> followSessionEnds(db::Database& db, Streams& streams);

}  // namespace tesela::http
