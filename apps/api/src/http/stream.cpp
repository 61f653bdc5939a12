/*
 * Sends server-sent events. Each EventStream buffers formatted event blocks under its mutex and
 * calls a wake callback so that the writer can take them. Streams keeps weak references to the
 * open streams and ends them by session, by user or all at once. Session-end notes published on
 * the database are routed to Streams by a listener behind a guard, and once the server releases
 * the guard, notes are ignored.
 */
#include "http/stream.h"

#include <nlohmann/json.hpp>

#include "db/database.h"

namespace tesela::http {
namespace {

// One event block; the data is compact JSON, so it never spans lines.
std::string block(const std::string& event, const nlohmann::json& data, const std::string& id) {
  std::string text;
  // end() passes an empty id, so final blocks carry no id line.
  if (!id.empty()) text += "id: " + id + "\n";
  text += "event: " + event + "\ndata: ";
  // The replace handler turns invalid UTF-8 into replacement characters instead of throwing.
  text += data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += "\n\n";
  return text;
}

}  // namespace

bool EventStream::send(const std::string& event, const nlohmann::json& data, const std::string& id) {
  return queue(block(event, data, id), false);
}

void EventStream::end(const std::string& event, const nlohmann::json& data) { queue(block(event, data, ""), true); }

bool EventStream::queue(std::string text, bool last) {
  // The callback is copied under the lock but called after it is released, so it can call take()
  // without deadlocking on mutex_.
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    // Once a stream has ended, every later block, including a second end(), is refused.
    if (ended_) return false;
    // On overflow, the buffered text is discarded and the stream is ended with no final block, yet
    // the call still returns true.
    if (pending_.size() + text.size() > kMaxPending) {
      pending_.clear();
      ended_ = true;
    } else {
      pending_ += text;
      ended_ = last;
    }
    wake = wake_;
  }
  if (wake) wake();
  return true;
}

bool EventStream::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

void EventStream::onReady(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

std::string EventStream::take(bool& ended) {
  std::lock_guard lock(mutex_);
  ended = ended_;
  // Hands over everything buffered and leaves the buffer empty; ended tells the writer whether to
  // close after writing it.
  return std::exchange(pending_, {});
}

void EventStream::drop() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  pending_.clear();
  wake_ = nullptr;
}

std::shared_ptr<EventStream> Streams::open(const std::string& sessionId, const std::string& userId,
                                           int64_t expiresAt) {
  auto stream = std::make_shared<EventStream>(sessionId, userId, expiresAt);
  std::lock_guard lock(mutex_);
  // Expired entries are pruned on each open, so the list does not keep growing with closed
  // streams.
  std::erase_if(streams_, [](const auto& w) { return w.expired(); });
  streams_.push_back(stream);
  return stream;
}

// Strong references are collected under the lock, so callers act on the streams without holding
// mutex_.
std::vector<std::shared_ptr<EventStream>> Streams::live() {
  std::vector<std::shared_ptr<EventStream>> out;
  std::lock_guard lock(mutex_);
  out.reserve(streams_.size());
  for (const auto& w : streams_)
    if (auto s = w.lock()) out.push_back(std::move(s));
  return out;
}

void Streams::forEach(const std::function<void(EventStream&)>& fn) {
  for (const auto& s : live())
    if (!s->ended()) fn(*s);
}

void Streams::endSession(const std::string& sessionId) {
  for (const auto& s : live())
    if (s->sessionId() == sessionId) s->end("session_ended", nlohmann::json::object());
}

void Streams::endUserSessions(const std::string& userId, const std::string& keptSessionId) {
  for (const auto& s : live())
    if (s->userId() == userId && s->sessionId() != keptSessionId) s->end("session_ended", nlohmann::json::object());
}

void Streams::endAll() {
  for (const auto& s : live()) s->end("server_restart", nlohmann::json::object());
}

size_t Streams::count() {
  size_t n = 0;
  forEach([&](EventStream&) { ++n; });
  return n;
}

namespace {
constexpr std::string_view kSessionNote = "session.ended|";
constexpr std::string_view kUserNote = "session.user_ended|";
}  // namespace

void publishSessionEnded(db::Connection& conn, const std::string& sessionId) {
  conn.publish(std::string(kSessionNote) + sessionId);
}

void publishUserSessionsEnded(db::Connection& conn, const std::string& userId, const std::string& keptSessionId) {
  conn.publish(std::string(kUserNote) + userId + "|" + keptSessionId);
}

std::shared_ptr<void> followSessionEnds(db::Database& db, Streams& streams) {
  // The listener outlives the server; the guard tells it when the streams are gone.
  struct Guard {
    std::mutex mutex;
    Streams* streams;
  };
  auto guard = std::make_shared<Guard>();
  guard->streams = &streams;
  std::weak_ptr<Guard> weak = guard;
  db.listen([weak](const std::string& note) {
    auto g = weak.lock();
    if (!g) return;
    std::lock_guard lock(g->mutex);
    if (!g->streams) return;
    if (note.rfind(kSessionNote, 0) == 0) {
      g->streams->endSession(note.substr(kSessionNote.size()));
    } else if (note.rfind(kUserNote, 0) == 0) {
      const auto rest = note.substr(kUserNote.size());
      // Splits at the first bar. For example, "session.user_ended|u1|s9" ends u1's streams except
      // s9. A note without a bar is ignored.
      const auto bar = rest.find('|');
      if (bar != std::string::npos) g->streams->endUserSessions(rest.substr(0, bar), rest.substr(bar + 1));
    }
  });
  // Released by the server: no note reaches the streams after that.
  return std::shared_ptr<void>(guard.get(), [guard](void*) mutable {
    std::lock_guard lock(guard->mutex);
    guard->streams = nullptr;
  });
}

}  // namespace tesela::http
