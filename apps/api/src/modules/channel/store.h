#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/channel/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of the direct channel.
namespace tesela::modules::channel::store {

// Locks the channel's row until the transaction ends, so its writes take turns.
void lock(db::Connection& conn, const std::string& id);
// The channel with its members, or nothing.
std::optional<Channel> find(db::Connection& conn, const std::string& id);
// The channels the person belongs to, newest activity first.
std::vector<Channel> channelsOf(db::Connection& conn, const std::string& userId);
std::vector<std::string> memberIds(db::Connection& conn, const std::string& channelId);
// Every person who shares a channel with `userId`, themself included.
std::vector<std::string> companionsOf(db::Connection& conn, const std::string& userId);
// Messages of others after the person's read mark.
int64_t unreadCount(db::Connection& conn, const Channel& c, const std::string& userId);

std::optional<Message> findMessage(db::Connection& conn, const std::string& channelId, const std::string& id);
std::optional<Message> findByClientId(db::Connection& conn, const std::string& channelId, const std::string& authorId,
                                      const std::string& clientMessageId);
std::optional<Message> lastMessage(db::Connection& conn, const std::string& channelId, bool textOnly);
// Up to `limit` messages ending before `before` (or the latest), ascending; `more` tells whether older ones exist.
std::vector<Message> page(db::Connection& conn, const std::string& channelId, std::optional<int64_t> before,
                          int limit, bool& more);
// All messages, ascending (the export).
std::vector<Message> allMessages(db::Connection& conn, const std::string& channelId);

// The next sequence of the channel, taken inside the caller's transaction.
int64_t nextSeq(db::Connection& conn, const std::string& channelId);
void insertMessage(db::Connection& conn, const Message& m);
void editMessage(db::Connection& conn, const std::string& id, const std::string& body,
                 const std::vector<std::string>& mentions, int64_t now);
void deleteMessage(db::Connection& conn, const std::string& id, int64_t now);

struct Revision {
  std::string id, reason, revisedByName;
  int64_t revisedAt = 0;
  std::optional<std::string> previousBody;
};
void addRevision(db::Connection& conn, const std::string& channelId, const std::string& entityType,
                 const std::string& entityId, const std::string& reason, const std::string& userId,
                 const std::optional<std::string>& previousBody, int64_t now);
std::vector<Revision> revisions(db::Connection& conn, const std::string& channelId, const std::string& entityType,
                                const std::string& entityId);

// Moves the person's read mark forward only; true when it moved.
bool markRead(db::Connection& conn, const std::string& channelId, const std::string& userId, int64_t seq);
void updateSettings(db::Connection& conn, const Channel& c, const std::optional<std::string>& title, int64_t hours,
                    int64_t now);
void updateStatus(db::Connection& conn, const Channel& c, const std::string& status, int64_t now);
void updatePreferences(db::Connection& conn, const std::string& channelId, const Member& m);

// Whether the person can take part: an existing account that is not disabled; their name.
std::optional<std::string> activePerson(db::Connection& conn, const std::string& userId);
std::optional<std::string> channelOfPair(db::Connection& conn, const std::string& a, const std::string& b);
void insertChannel(db::Connection& conn, const std::string& id, const std::string& createdBy,
                   const std::vector<std::string>& members, int64_t now);

struct TaskRequest {
  std::string messageId, companyId, taskId, title;
};
std::optional<TaskRequest> taskRequest(db::Connection& conn, const std::string& channelId,
                                       const std::string& clientRequestId);
void insertTaskRequest(db::Connection& conn, const std::string& channelId, const std::string& clientRequestId,
                       const TaskRequest& r, int64_t now);

// The event log.
struct Event {
  int64_t id = 0;
  std::string channelId, type;
  std::optional<std::string> entityId;
  std::optional<int64_t> seq;
};
// Logs an event after the caller's other writes and wakes the streams when the transaction commits.
void appendEvent(db::Connection& conn, const std::string& channelId, const std::string& type,
                 const std::optional<std::string>& entityId, const std::optional<int64_t>& seq, int64_t now);
std::vector<Event> eventsAfter(db::Connection& conn, int64_t afterId, int limit);
struct LogBounds {
  int64_t last = 0, oldest = 1;
};
LogBounds logBounds(db::Connection& conn);
// Forgets events older than `before` (ms).
void prune(db::Connection& conn, int64_t before);

}  // namespace tesela::modules::channel::store
