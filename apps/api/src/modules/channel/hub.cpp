/*
 * Delivers channel events to this process's open event streams and tracks who is online across
 * processes. A single worker thread owns the reader list, the per-person local stream counts and
 * the event cursor. Other threads touch only State, under its mutex: the database listener queues
 * notes, attach queues new streams, and close notices queue ended users. Each step prunes old log
 * entries hourly, fires due reminders, sends new log events, replays missed events to new streams,
 * then handles closes and typing and presence notes. Instances share presence through published
 * notes naming person, state and instance id.
 */
#include "modules/channel/hub.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/stream.h"
#include "modules/channel/files.h"
#include "modules/channel/store.h"
#include "modules/channel/wire.h"

namespace tesela::modules::channel {

namespace {

// Note meaning the log has new events; the two prefixes ending in '|' carry fields after them.
constexpr const char* kLogNote = "channel.event";
constexpr const char* kTypingNote = "channel.typing|";
constexpr const char* kPresenceNote = "channel.presence|";
// A reader further behind than this starts over from the current state instead of replaying.
constexpr int64_t kReplayMax = 10'000;
// Log entries older than seven days are pruned.
constexpr int64_t kKeepMs = 7LL * 24 * 3600 * 1000;
// Pruning runs at most once an hour.
constexpr int64_t kPruneEveryMs = 3600LL * 1000;

// Splits on every separator and keeps empty fields: "a||b" gives "a", "" and "b", and empty text
// gives one empty string.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

bool contains(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Shared through shared_ptr so the listener and close notices can hold weak_ptr and do nothing
// once the hub is gone.
struct Hub::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;
  // Set by log notes; several arrive as one pass over the log, and step clears it.
  bool wake = false;
  std::deque<Attach> attaches;
  std::deque<std::string> notes;
  std::deque<std::string> closed;  // people whose stream here ended
  std::map<std::string, std::set<std::string>> presence;  // person → instances where they have a stream
};

namespace {

// Kept by a stream until it is gone: tells the worker that the person has one window fewer here.
struct CloseNotice {
  // Runs from the destructor, so it fires when the last owner of the notice releases it.
  std::function<void()> notify;
  ~CloseNotice() { notify(); }
};

}  // namespace

Hub::Hub(App& app) : app_(app), state_(std::make_shared<State>()), instance_(crypto::uuid()) {
  // Starts at the current end of the log, so older events reach a stream only through replay.
  processed_ = store::logBounds(app.db.connection()).last;
  std::weak_ptr<State> weak = state_;
  app.db.listen([weak](const std::string& note) {
    auto s = weak.lock();
    // Only notes starting with "channel." are taken; the log note sets the flag, all others are
    // queued in arrival order.
    if (!s || note.rfind("channel.", 0) != 0) return;
    std::lock_guard lock(s->mutex);
    if (note == kLogNote) s->wake = true;
    else s->notes.push_back(note);
    s->cv.notify_one();
  });
  // The worker starts last, once the state and listener are in place.
  worker_ = std::thread([this] { run(); });
}

Hub::~Hub() {
  {
    // stop is set under the lock so the worker's wait predicate sees it.
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->cv.notify_one();
  if (worker_.joinable()) worker_.join();
  // Other instances must not keep showing these people online.
  try {
    // Publishes an offline note for each person with local streams; errors are swallowed so the
    // destructor never throws.
    for (const auto& [user, count] : local_)
      if (count > 0) app_.db.connection().publish(kPresenceNote + user + "|0|" + instance_);
  } catch (const std::exception&) {
  }
}

// Only queues the stream; replay and registration happen on the worker.
void Hub::attach(std::shared_ptr<http::EventStream> stream, std::optional<int64_t> cursor) {
  std::lock_guard lock(state_->mutex);
  state_->attaches.push_back({std::move(stream), cursor});
  state_->cv.notify_one();
}

bool Hub::online(const std::string& userId) {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->presence.find(userId);
  return it != state_->presence.end() && !it->second.empty();
}

void Hub::publishTyping(App& app, const std::string& channelId, const std::string& userId) {
  // Goes through the database's notify, so every listening instance, this one included, receives
  // it.
  app.db.connection().publish(kTypingNote + channelId + "|" + userId);
}

void Hub::run() {
  for (;;) {
    try {
      // An exception from a step is logged and followed by a half-second pause; the loop then goes
      // on, and stop is checked after every step.
      step();
    } catch (const std::exception& e) {
      std::cerr << "tesela-api: canal directo: " << e.what() << std::endl;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::lock_guard lock(state_->mutex);
    if (state_->stop) return;
  }
}

void Hub::step() {
  std::deque<Attach> attaches;
  std::deque<std::string> notes, closed;
  {
    std::unique_lock lock(state_->mutex);
    // The wait also polls the log, in case a wake-up was lost with a database connection.
    state_->cv.wait_for(lock, std::chrono::seconds(5), [&] {
      return state_->stop || state_->wake || !state_->attaches.empty() || !state_->notes.empty() ||
             !state_->closed.empty();
    });
    if (state_->stop) return;
    state_->wake = false;
    // Queued work is swapped out so the lock is not held during database calls.
    attaches.swap(state_->attaches);
    notes.swap(state_->notes);
    closed.swap(state_->closed);
  }
  const int64_t now = app_.clock.nowMs();
  if (now - prunedAt_ > kPruneEveryMs) {
    prunedAt_ = now;
    store::prune(app_.db.connection(), now - kKeepMs);
  }
  // Reminders come first so the events they append go out in this same step's deliverLog.
  fireReminders(now);
  deliverLog();
  // Replay follows deliverLog, so it ends at the processed_ that live delivery continues from.
  for (const auto& a : attaches) replay(a);
  // Closes are handled after replays, so a stream attached and closed in the same batch counts +1
  // then −1.
  for (const auto& user : closed) localPresence(user, -1);
  for (const auto& note : notes) deliverNote(note);
  // Readers whose stream is gone or ended are dropped.
  std::erase_if(readers_, [](const Reader& r) {
    auto s = r.stream.lock();
    return !s || s->ended();
  });
}

namespace {

// The event as its readers receive it, and who they are. Item events are written per reader: each
// sees their own "unseen" mark, and an item of a company they do not belong to becomes unavailable.
struct Delivery {
  nlohmann::json data;
  std::vector<std::string> members;
  // Per-user override of the shared data: an empty type means that user is sent nothing.
  std::map<std::string, std::pair<std::string, nlohmann::json>> personal;

  template <typename Send>
  void to(const std::string& user, const std::string& type, Send&& send) const {
    const auto it = personal.find(user);
    if (it == personal.end()) send(type, data);
    else if (!it->second.first.empty()) send(it->second.first, it->second.second);
  }
};

// A user for whom the item is not found gets no override and so receives only the shared data,
// which holds just channelId.
void itemFor(db::Connection& conn, const store::Event& e, const std::string& user, Delivery& d, int64_t now) {
  const auto item = store::findItem(conn, e.channelId, *e.entityId, user);
  if (!item) return;
  const auto companies = store::companiesOf(conn, user);
  // An item whose company is not among the user's companies is hidden from that user.
  if (item->companyId && !contains(companies, *item->companyId)) {
    // What happens around a hidden item is not told at all.
    if (e.type.rfind("item.", 0) != 0) d.personal[user] = {"", nullptr};
    else d.personal[user] = {"entity.unavailable", {{"channelId", e.channelId}, {"id", item->id}, {"entityType", "item"}}};
  } else if (e.type.rfind("comment.", 0) == 0) {
    d.personal[user] = {e.type,
                        {{"channelId", e.channelId},
                         {"comment", {{"itemId", item->id}}},
                         {"parent", {{"type", "item"}, {"id", item->id}}}}};
  } else if (e.type.rfind("attachment.", 0) == 0) {
    d.personal[user] = {e.type, {{"channelId", e.channelId}, {"parent", {{"type", "item"}, {"id", item->id}}}}};
  } else if (e.type == "reminder.changed") {
    d.personal[user] = {e.type, {{"channelId", e.channelId}, {"reminder", {{"itemId", item->id}}}}};
  } else if (e.type == "item.deleted") {
    d.personal[user] = {e.type, {{"channelId", e.channelId}, {"itemId", item->id}}};
  } else {
    d.personal[user] = {e.type, {{"channelId", e.channelId}, {"item", wire::itemRow(*item, now)}}};
  }
}

// Returns nullopt when the channel or message is missing, or when no member can see the item of an
// item-type event.
std::optional<Delivery> prepare(db::Connection& conn, const store::Event& e, int64_t now) {
  auto channel = store::find(conn, e.channelId);
  if (!channel) return std::nullopt;
  Delivery d;
  for (const auto& m : channel->members) d.members.push_back(m.userId);
  d.data = {{"channelId", e.channelId}};
  if (e.type.rfind("message.", 0) == 0 && e.entityId) {
    const auto message = store::findMessage(conn, e.channelId, *e.entityId);
    if (!message) return std::nullopt;
    // The event's seq is preferred; the message's seq fills in when the event has none.
    d.data["seq"] = e.seq.value_or(message->seq);
    d.data["message"] = wire::message(*channel, *message);
    // Each member sees the message's files by their own rights.
    const auto links = attachments::linkedTo(conn, files::kMessage, {message->id});
    // Per-member copies are built only when the message has linked files; otherwise everyone gets
    // the shared data.
    for (const auto& user : links.empty() ? std::vector<std::string>{} : d.members) {
      const auto seen = files::shownTo(conn, links, user, now);
      auto data = d.data;
      data["message"] = wire::message(*channel, *message, &seen.begin()->second);
      d.personal[user] = {e.type, std::move(data)};
    }
  } else if ((e.type.rfind("item.", 0) == 0 || e.type.rfind("comment.", 0) == 0 ||
              e.type.rfind("attachment.", 0) == 0 || e.type == "reminder.changed") &&
             e.entityId) {
    for (const auto& user : d.members) itemFor(conn, e, user, d, now);
    if (d.personal.empty()) return std::nullopt;
  } else if (e.type == "read.updated") {
    d.data["userId"] = e.entityId.value_or("");
    d.data["seq"] = e.seq.value_or(0);
  }
  return d;
}

}  // namespace

void Hub::fireReminders(int64_t now) {
  auto& conn = app_.db.connection();
  // At most 100 due reminders per step; the rest wait for later steps.
  for (const auto& r : store::dueReminders(conn, now, 100)) {
    // The channel is locked first, as every channel write does, so that a cancel and the firing take turns.
    conn.transaction(
        [&] {
          // Channel, item and member are read only after the lock, so they reflect any cancel that
          // got there first.
          store::lock(conn, r.channelId);
          const auto channel = store::find(conn, r.channelId);
          const auto item = store::findItem(conn, r.channelId, r.itemId, r.recipientUserId);
          const Member* who = channel ? channel->member(r.recipientUserId) : nullptr;
          // An item closed or thrown away since has nothing left to remind of.
          if (!item || !who || item->deletedAt || !isOpenStatus(item->status)) {
            // The reminder is cancelled and reminder.changed announced so clients refresh it.
            store::cancelReminder(conn, r.id);
            store::appendEvent(conn, r.channelId, "reminder.changed", r.itemId, std::nullopt, now);
            return;
          }
          // A false result means the reminder is already marked sent, and nothing is written.
          if (!store::markSent(conn, r.id, now)) return;
          Message msg{.id = crypto::uuid(), .channelId = r.channelId, .kind = "system",
                      .seq = store::nextSeq(conn, r.channelId), .createdAt = now};
          // Only the number: the other member may not belong to the item's company.
          msg.body = "Recordatorio para " + firstName(who->displayName) + ": pendiente #" +
                     std::to_string(item->number) + "." + (r.note ? " " + *r.note : "");
          // Links the system message to the item it reminds of.
          msg.systemItemId = item->id;
          store::insertMessage(conn, msg);
          store::appendEvent(conn, r.channelId, "message.created", msg.id, msg.seq, now);
          store::appendEvent(conn, r.channelId, "reminder.changed", r.itemId, std::nullopt, now);
        },
        db::Isolation::ReadCommitted);
  }
}

void Hub::deliverLog() {
  auto& conn = app_.db.connection();
  for (;;) {
    // Reads in batches of 500 and stops after a short batch.
    const auto events = store::eventsAfter(conn, processed_, 500);
    for (const auto& e : events) {
      // processed_ moves past each event before it is prepared, so events that yield no delivery
      // are not visited again.
      processed_ = e.id;
      const auto d = prepare(conn, e, app_.clock.nowMs());
      if (!d) continue;
      // The log id goes out as the stream event id, which the client can resume from as its
      // cursor.
      const std::string id = std::to_string(e.id);
      for (const auto& r : readers_)
        if (contains(d->members, r.userId))
          if (auto s = r.stream.lock())
            d->to(r.userId, e.type, [&](const std::string& type, const nlohmann::json& data) { s->send(type, data, id); });
    }
    if (events.size() < 500) return;
  }
}

void Hub::replay(const Attach& a) {
  auto& conn = app_.db.connection();
  const auto& stream = a.stream;
  const std::string user = stream->userId();
  const auto bounds = store::logBounds(conn);
  // Too far behind means the cursor is older than the oldest kept entry, or more than kReplayMax
  // behind: with processed_ at 20000 and a cursor of 9000, the gap is 11000, so the stream
  // resyncs.
  if (a.cursor && (*a.cursor + 1 < bounds.oldest || processed_ - *a.cursor > kReplayMax)) {
    // Too far behind to replay: the reader reloads what it shows.
    stream->send("channels.changed", nlohmann::json::object());
    // One resync per channel of the user.
    for (const auto& c : store::channelsOf(conn, user)) stream->send("resync", {{"channelId", c.id}});
  } else if (a.cursor) {
    // Replays only up to processed_; later events reach this stream live once it is registered.
    for (int64_t after = *a.cursor; after < processed_;) {
      const auto events = store::eventsAfter(conn, after, 500);
      if (events.empty()) break;
      for (const auto& e : events) {
        // Events past processed_ are left for deliverLog.
        if (e.id > processed_) break;
        after = e.id;
        const auto d = prepare(conn, e, app_.clock.nowMs());
        if (d && contains(d->members, user))
          d->to(user, e.type, [&](const std::string& type, const nlohmann::json& data) {
            stream->send(type, data, std::to_string(e.id));
          });
      }
    }
  }
  const std::string cursor = std::to_string(processed_);
  // ready hands the client the cursor it is now current to.
  stream->send("ready", {{"cursor", cursor}}, cursor);
  // Told when the stream is gone, so that the person's presence follows their open windows.
  std::weak_ptr<State> weak = state_;
  // The stream holds the notice; when the stream releases it, the user is queued as closed and the
  // worker is woken.
  stream->hold(std::make_shared<CloseNotice>(CloseNotice{[weak, user] {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      s->closed.push_back(user);
      s->cv.notify_one();
    }
  }}));
  // Registered after the replay, so deliverLog does not send the same events again.
  readers_.push_back({stream, user});
  localPresence(user, +1);
  for (const auto& other : store::companionsOf(conn, user))
    if (other != user) stream->send("presence", {{"userId", other}, {"online", online(other)}});
}

void Hub::localPresence(const std::string& userId, int delta) {
  // A note is published only on the 0 to positive and positive to 0 transitions: two windows give
  // online on the first open, then nothing, then nothing, then offline on the last close. The
  // entry is removed at zero.
  int& count = local_[userId];
  const int before = count;
  count += delta;
  if (before == 0 && count > 0)
    app_.db.connection().publish(kPresenceNote + userId + "|1|" + instance_);
  else if (before > 0 && count <= 0)
    app_.db.connection().publish(kPresenceNote + userId + "|0|" + instance_);
  if (count <= 0) local_.erase(userId);
}

void Hub::deliverNote(const std::string& note) {
  auto& conn = app_.db.connection();
  const auto parts = split(note, '|');
  // A typing note has three parts, channel and user; malformed notes are ignored.
  if (parts[0] == "channel.typing" && parts.size() == 3) {
    const auto members = store::memberIds(conn, parts[1]);
    const nlohmann::json data = {{"channelId", parts[1]}, {"userId", parts[2]}};
    for (const auto& r : readers_)
      if (r.userId != parts[2] && contains(members, r.userId))
        if (auto s = r.stream.lock()) s->send("typing", data);
  } else if (parts[0] == "channel.presence" && parts.size() == 4) {
    bool before = false, after = false;
    {
      std::lock_guard lock(state_->mutex);
      auto& where = state_->presence[parts[1]];
      before = !where.empty();
      // Any state other than "1" removes the instance.
      if (parts[2] == "1") where.insert(parts[3]);
      else where.erase(parts[3]);
      after = !where.empty();
      if (where.empty()) state_->presence.erase(parts[1]);
    }
    // Only a change between online and offline is passed on.
    if (before != after) presenceChanged(parts[1], after);
  }
}

void Hub::presenceChanged(const std::string& userId, bool online) {
  const auto companions = store::companionsOf(app_.db.connection(), userId);
  const nlohmann::json data = {{"userId", userId}, {"online", online}};
  // Sent to readers listed by companionsOf for the person, except the person themself.
  for (const auto& r : readers_)
    if (r.userId != userId && contains(companions, r.userId))
      if (auto s = r.stream.lock()) s->send("presence", data);
}

}  // namespace tesela::modules::channel
