/*
 * Declares the channel's request inputs, the readers that fill them from an http::Context, and the
 * writers that turn store records into JSON. Readers for settings and preferences also take the
 * current record so omitted keys keep their values. Writers take records plus figures the caller
 * computes, such as unread counts and the current time. Answers are nlohmann::json, except
 * itemPage, which returns finished text.
 */
#pragma once
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/channel/rules.h"
#include "modules/channel/store.h"

namespace tesela::modules::channel::files {
struct Shown;
}

// The direct channel's requests read with Fields, and its records written as the contract's JSON.
namespace tesela::modules::channel::wire {

// Filled by readSend; mentions and documentIds are deduplicated and capped at 20 and 10.
struct SendInput {
  std::string clientMessageId, body;
  std::optional<std::string> companyId, replyToMessageId;
  std::vector<std::string> mentions, documentIds;
};
SendInput readSend(const http::Context& ctx);
struct EditInput {
  // The version the editor saw; readEdit requires it.
  int64_t version = 0;
  std::string body;
  std::vector<std::string> mentions;
};
EditInput readEdit(const http::Context& ctx);
// A required seq of zero or more.
int64_t readSeq(const http::Context& ctx);
struct SettingsInput {
  int64_t version = 0;
  std::optional<std::string> status;  // a status change, or else the settings
  std::optional<std::string> title;
  // A status-change request keeps this default of 24, since readSettings then reads no hours.
  int64_t noReplyHours = 24;
};
SettingsInput readSettings(const http::Context& ctx, const Channel& current);
struct PreferencesInput {
  int64_t version = 0;
  // A whole Member copied from the current one, with only notifyLevel, showPreview and mutedUntil
  // changed by readPreferences.
  Member preferences;
};
PreferencesInput readPreferences(const http::Context& ctx, const Member& current);
std::string readOtherUser(const http::Context& ctx);
struct ConvertInput {
  // priority is medium when not sent.
  std::string clientRequestId, companyId, title, priority;
};
ConvertInput readConvert(const http::Context& ctx);
// ?limit, ?before, ?around of the message page.
struct PageQuery {
  // Used when ?limit is absent.
  int limit = 50;
  std::optional<int64_t> before, around;
};
PageQuery readPageQuery(const http::Context& ctx);
struct RevisionQuery {
  std::string entityType, entityId;
};
RevisionQuery readRevisionQuery(const http::Context& ctx);
struct ExportQuery {
  std::string what, format;
};
ExportQuery readExportQuery(const http::Context& ctx);

// Pending items.
struct Due {
  // The instant from parseInputTime; allDay is false when not sent.
  int64_t at = 0;
  bool allDay = false;
};
struct ItemInput {
  // Defaults apply when a key is absent: a new item is normal level, in new status and placed at
  // the bottom.
  std::string clientRequestId, title, level = "normal", status = "new", placement = "bottom";
  // readItem keeps waitingOnUserId only for waiting_reply and blockedReason only for blocked,
  // clearing them otherwise.
  std::optional<std::string> companyId, waitingOnUserId, blockedReason;
  std::optional<Due> due;
  std::vector<std::string> assigneeIds;
};
ItemInput readItem(const http::Context& ctx);
// An edit: only the fields sent are set.
struct ItemEdit {
  int64_t version = 0;
  std::optional<std::string> title;
  // Outer nullopt means the key was not sent; an inner nullopt means it was sent as null, or for
  // description sent blank.
  std::optional<std::optional<std::string>> description, companyId, focusWeek, taskId;
  std::optional<std::string> level;
  std::optional<std::vector<std::string>> assigneeIds;
  // Same outer and inner meaning; an inner nullopt also comes from a due whose at fails to parse,
  // alongside a recorded issue.
  std::optional<std::optional<Due>> due;
  bool otherLinks = false;  // a project, client or quote link was sent
};
ItemEdit readItemEdit(const http::Context& ctx);
struct TransitionInput {
  int64_t version = 0;
  std::string to;
  // reason is trimmed and absent when blank; readTransition requires neither.
  std::optional<std::string> reason, waitingOnUserId;
};
TransitionInput readTransition(const http::Context& ctx);
struct MoveInput {
  int64_t version = 0;
  // kind is top, bottom, after or before; itemId is set only for after and before.
  Placement placement;
};
MoveInput readMove(const http::Context& ctx);
int64_t readVersion(const http::Context& ctx);
// The documents to attach: one to ten ids.
std::vector<std::string> readDocumentIds(const http::Context& ctx);
// The list's query: every value outside its list is refused.
store::ItemFilter readItemFilter(const http::Context& ctx, const std::vector<std::string>& companies);

struct CommentInput {
  std::string clientRequestId, body, kind = "comment";
  bool pinned = false;
};
CommentInput readComment(const http::Context& ctx);
// Defaults to 100 when ?limit is absent.
int readCommentLimit(const http::Context& ctx);
struct ItemTaskInput {
  // priority is medium unless sent.
  std::string clientRequestId, companyId, title, priority = "medium";
  std::optional<std::optional<std::string>> assigneeId;  // absent: chosen by the server
  std::optional<std::optional<Due>> due;                 // absent: the item's
};
ItemTaskInput readItemTask(const http::Context& ctx);

struct ReminderInput {
  int64_t remindAt = 0;
  std::string recipientUserId;
  std::optional<std::string> note;
};
ReminderInput readReminder(const http::Context& ctx);

std::string readReviewKind(const http::Context& ctx);
struct ReviewInput {
  std::string kind, periodKey;
  std::optional<std::string> summary;
  std::vector<std::string> focusItemIds;
  // Set only when version is present and not null.
  std::optional<int64_t> version;
};
ReviewInput readReview(const http::Context& ctx);
nlohmann::json reviewCurrent(const std::string& periodKey, const std::optional<Review>& review,
                             const std::optional<Review>& previous, const std::vector<ReviewGroup>& groups);

struct ItemExtras {
  std::optional<std::string> taskTitle;
  // When false, itemDetail sends the task's id but a null label.
  bool taskAccessible = false;
  std::vector<store::Activity> activity;
  std::vector<ItemComment> pinned;
  std::vector<Reminder> reminders;
  const files::Shown* files = nullptr;  // the item's documents as the reader sees them
};
nlohmann::json comment(const ItemComment& k);
nlohmann::json comments(const std::vector<ItemComment>& rows);
nlohmann::json itemRow(const Item& item, int64_t now);
nlohmann::json itemDetail(const Item& item, int64_t now, const std::vector<std::string>& transitions,
                          const ItemExtras& extras);
// Built with JsonWriter and returned as text, not as a json tree.
std::string itemPage(const std::vector<Item>& items, int64_t now, const std::optional<std::string>& nextCursor);
nlohmann::json itemCounts(const std::vector<store::ItemTally>& tallies, const std::vector<std::string>& companies);

using Online = std::function<bool(const std::string& userId)>;
// waitingOnMe comes from the caller and is sent under itemCounts.
nlohmann::json summary(const Channel& c, const std::string& readerId, int64_t unread,
                       const std::optional<Message>& last, int64_t waitingOnMe);
nlohmann::json channel(const Channel& c, const std::string& readerId, int64_t unread,
                       const std::optional<Awaiting>& awaiting, int64_t openItems, bool canAdmin,
                       const Online& online);
// `files`: the message's documents as its reader sees them.
nlohmann::json message(const Channel& c, const Message& m, const files::Shown* files = nullptr);
nlohmann::json page(const Channel& c, const std::vector<Message>& items, bool more,
                    const std::map<std::string, files::Shown>& files);
nlohmann::json revisions(const std::vector<store::Revision>& rows);

}  // namespace tesela::modules::channel::wire
