#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "modules/channel/items.h"
#include "modules/channel/rules.h"

namespace tesela::db {
class Connection;
class Statement;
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

// The item row's SELECT list (items `i`, the reader's seen mark `s`) and its reader.
std::string itemColumnsList();
Item readItemRow(const db::Statement& st);
using Value = std::variant<std::string, int64_t>;
void bindValues(db::Statement& st, const std::vector<Value>& values);

// Pending items. Every read takes the reader, whose "unseen" mark it fills.
struct ItemFilter {
  std::string company = "all";  // all, general or a company id
  std::string view = "list";    // list, waiting, done, trash
  std::string assignee = "any"; // any, me, other, both
  std::string sort = "rank";    // rank, due, level, updated
  bool overdue = false;
  std::optional<std::string> focusWeek, q;
};
// Where a page of items goes on: the last row's keys under the list's sort, and its id.
struct ItemPosition {
  std::vector<int64_t> keys;
  std::string id;
};
// How many keys `sort` orders by, and their values for one item.
size_t itemSortKeyCount(const std::string& sort);
std::vector<int64_t> itemSortKeys(const std::string& sort, const Item& item);
// A page of the items of the channel the reader may see (General and their companies), filtered.
std::vector<Item> items(db::Connection& conn, const std::string& channelId, const std::string& readerId,
                        const std::string& otherId, const std::vector<std::string>& companies,
                        const ItemFilter& filter, int64_t now, int64_t limit = 500,
                        const std::optional<ItemPosition>& after = std::nullopt);
std::optional<Item> findItem(db::Connection& conn, const std::string& channelId, const std::string& id,
                             const std::string& readerId);
std::optional<Item> itemByRequest(db::Connection& conn, const std::string& channelId, const std::string& createdBy,
                                  const std::string& clientRequestId, const std::string& readerId);
struct ItemTally {
  std::optional<std::string> companyId;
  int64_t open = 0, waiting = 0;
};
// Open and waiting items of the channel by company (live items only).
std::vector<ItemTally> itemTallies(db::Connection& conn, const std::string& channelId);
// Open items of the channel waiting on the person.
int64_t waitingOn(db::Connection& conn, const std::string& channelId, const std::string& userId,
                  const std::vector<std::string>& companies);

// The next item number of the channel, taken inside the caller's transaction.
int64_t nextItemNumber(db::Connection& conn, const std::string& channelId);
// The rank that puts an item first or last of the channel.
int64_t edgeRank(db::Connection& conn, const std::string& channelId, bool top);
void insertItem(db::Connection& conn, const Item& item);
// Writes every editable field, the status fields and the assignees, and raises the version.
void saveItem(db::Connection& conn, const Item& item, int64_t now);
// The ids of the channel's live items in manual order.
std::vector<std::string> rankedIds(db::Connection& conn, const std::string& channelId);
// Sets the ranks of `ids` in that order, raising the version of `moved` only.
void rerank(db::Connection& conn, const std::vector<std::string>& ids, const std::string& moved, int64_t now);
void markSeen(db::Connection& conn, const std::string& itemId, const std::string& userId, int64_t version);
void itemActivity(db::Connection& conn, const std::string& itemId, const std::optional<std::string>& userId,
                  const std::string& summary, int64_t now);
struct Activity {
  std::string id, summary;
  int64_t createdAt = 0;
};
std::vector<Activity> recentActivity(db::Connection& conn, const std::string& itemId, int limit);
// Comments of an item, oldest first; its pinned live notes.
std::vector<ItemComment> comments(db::Connection& conn, const std::string& itemId, int limit);
std::vector<ItemComment> pinnedNotes(db::Connection& conn, const std::string& itemId);
std::optional<ItemComment> commentByRequest(db::Connection& conn, const std::string& itemId,
                                            const std::string& authorId, const std::string& clientRequestId);
void insertComment(db::Connection& conn, const std::string& channelId, const ItemComment& k);

// Whether the person can hold tasks in the company (tasks:read there, account active).
bool mayHoldTasks(db::Connection& conn, const std::string& userId, const std::string& companyId);
std::vector<Reminder> scheduledReminders(db::Connection& conn, const std::string& itemId);
std::optional<Reminder> findReminder(db::Connection& conn, const std::string& channelId, const std::string& id);
void insertReminder(db::Connection& conn, const Reminder& r, const std::string& createdBy, int64_t now);
void cancelReminder(db::Connection& conn, const std::string& id);
// Scheduled reminders due at `now`, oldest first.
std::vector<Reminder> dueReminders(db::Connection& conn, int64_t now, int limit);
// Marks a scheduled reminder as sent; false when it was sent or cancelled meanwhile, so that each
// fires once whatever the number of instances.
bool markSent(db::Connection& conn, const std::string& id, int64_t now);

// The channel's review of a kind for a period; the latest of an earlier period.
std::optional<Review> findReview(db::Connection& conn, const std::string& channelId, const std::string& kind,
                                 const std::string& periodKey);
std::optional<Review> previousReview(db::Connection& conn, const std::string& channelId, const std::string& kind,
                                     const std::string& periodKey);
// Inserts the review, or writes it again with a new version.
void saveReview(db::Connection& conn, const std::string& channelId, const Review& r, bool exists);

// The companies the person belongs to.
std::vector<std::string> companiesOf(db::Connection& conn, const std::string& userId);
// Whether the task exists in that company.
std::optional<std::string> taskTitle(db::Connection& conn, const std::string& taskId, const std::string& companyId);
void setConvertedItem(db::Connection& conn, const std::string& messageId, const std::string& itemId, int64_t number);

}  // namespace tesela::modules::channel::store
