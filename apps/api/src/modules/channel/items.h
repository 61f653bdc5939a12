#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The channel's pending items as the rules see them: states, order, dates. No database, no HTTP.
namespace tesela::modules::channel {

constexpr int kItemTitleMax = 200;
constexpr int kItemDescriptionMax = 10000;
constexpr int kReasonMax = 500;

struct Item {
  std::string id, channelId, title, status, level, createdBy;
  int64_t number = 0, version = 0, rank = 0, createdAt = 0, updatedAt = 0;
  std::optional<std::string> description, companyId, waitingOnUserId, blockedReason, focusWeek, taskId,
      taskRequestId, sourceMessageId, clientRequestId;
  std::optional<int64_t> dueAt, waitingSince, deletedAt;
  bool dueAllDay = false, waitingAnswered = false;
  std::vector<std::string> assigneeIds;
  int64_t commentCount = 0, attachmentCount = 0;
  // Per reader: changed since they last looked.
  bool unseen = false;
};

constexpr int kCommentMax = 5000;
constexpr int kReminderNoteMax = 200;

struct Reminder {
  std::string id, channelId, itemId, recipientUserId, status;
  int64_t remindAt = 0;
  std::optional<std::string> note;
};

struct ItemComment {
  std::string id, itemId, authorId, authorName, kind, clientRequestId;
  std::optional<std::string> body;
  bool pinned = false;
  int64_t createdAt = 0, version = 0;
  std::optional<int64_t> editedAt, deletedAt;
};

bool isItemStatus(const std::string& s);
bool isOpenStatus(const std::string& s);
bool isItemLevel(const std::string& s);

// The statuses an item may go to now: none in the trash or in an archived channel.
std::vector<std::string> allowedTransitions(const Item& item, bool channelArchived);
// The item after a transition: the status with the fields that belong to it, and none of those of
// the status it leaves.
void applyTransition(Item& item, const std::string& to, const std::optional<std::string>& reason,
                     const std::optional<std::string>& waitingOn, int64_t now);
// Whether going from `from` to `to` needs a reason: to blocked or discarded, or reopening.
bool reasonRequired(const std::string& from, const std::string& to);

// Open and due before now; an all-day item only once its Mexico City day has passed.
bool overdue(const Item& item, int64_t now);
// Whole hours the item has waited for an answer.
std::optional<int64_t> waitingHours(const Item& item, int64_t now);

// Where an item goes in the channel's manual order.
struct Placement {
  std::string kind;  // top, bottom, after, before
  std::string itemId;  // with after and before
};
// The ids in their new order with `itemId` placed; nothing when the anchor is not in the list
// or is the item itself.
std::optional<std::vector<std::string>> reorder(std::vector<std::string> ids, const std::string& itemId,
                                                const Placement& p);
constexpr int64_t kRankStep = 1024;

constexpr size_t kFocusMax = 10;
constexpr int kReviewSummaryMax = 4000;

struct Review {
  std::string id, kind, periodKey, completedBy, completedByName;
  std::optional<std::string> summary;
  int64_t completedAt = 0, version = 0;
};
// The period a review of `kind` covers at `now`: the Mexico City day, or its ISO week for `weekly`.
std::string periodKey(const std::string& kind, int64_t now);

struct ReviewGroup {
  std::string key, label;
  std::vector<const Item*> items;
};
// The groups a review goes through, from the reader's open items (and those done that day).
std::vector<ReviewGroup> reviewGroups(const std::string& kind, const std::vector<Item>& items,
                                      const std::string& readerId, int64_t now);

// The ISO week key of an instant's Mexico City day ("2026-W51").
// The label of a status, as people read it in the item's history.
std::string statusLabel(const std::string& status);

std::string isoWeek(int64_t ms);
// A week key of the form YYYY-Www that names a real ISO week.
bool isWeekKey(const std::string& s);

// An input time: an ISO 8601 instant with its offset, or a wall time without one, read at UTC−6.
std::optional<int64_t> parseInputTime(const std::string& s);

// LIKE pattern of a search text, with %, _ and the escape character taken literally (escape '\').
std::string likePattern(const std::string& text);

}  // namespace tesela::modules::channel
