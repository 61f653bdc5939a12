#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The direct channel's own logic, with no database and no HTTP.
namespace tesela::modules::channel {

// The module's permission keys, all of the corporate set.
inline const std::string kRead = "direct_channel:read";
inline const std::string kCreate = "direct_channel:create";
inline const std::string kUpdate = "direct_channel:update";
inline const std::string kExport = "direct_channel:export";
inline const std::string kAdmin = "direct_channel:admin";

constexpr int kBodyMax = 8000;
constexpr int kTitleMax = 120;
constexpr int kTaskTitleMax = 200;
constexpr int64_t kHourMs = 3600LL * 1000;

struct Member {
  std::string userId, displayName;
  int64_t lastReadSeq = 0, version = 0;
  std::string notifyLevel = "all";
  bool showPreview = false;
  std::optional<int64_t> mutedUntil;
};

struct Channel {
  std::string id, status, createdBy;
  std::optional<std::string> title;
  int64_t noReplyHours = 24, lastSeq = 0, version = 0, createdAt = 0, updatedAt = 0;
  bool tasks = true, attachments = true, projects = true, companyContacts = true;
  std::vector<Member> members;

  const Member* member(const std::string& userId) const;
  // The first member other than `userId`.
  const Member* other(const std::string& userId) const;
  bool archived() const { return status == "archived"; }
};

struct Message {
  std::string id, channelId, kind;
  int64_t seq = 0, version = 0, createdAt = 0;
  std::optional<std::string> authorId, authorName, body, companyId, replyToId, replyBody, clientMessageId,
      convertedItemId, systemItemId;
  std::optional<int64_t> convertedItemNumber, editedAt, deletedAt, replyDeletedAt;
  std::vector<std::string> mentions;
};

// Plain first name: the text before the first white space.
std::string firstName(const std::string& displayName);
// The channel's title, or the other member's name as the reader sees it.
std::string displayTitle(const Channel& c, const std::string& readerId);

// At most `max` characters (code points) of the first line-joined text, with "…" when cut.
std::string excerpt(const std::string& text, size_t max);
// A task title from a message: its first non-blank line, up to 200 characters (199 and "…").
std::string taskTitleFrom(const std::string& body);

// Whether a member other than the author has read up to the message.
bool readByOthers(const Channel& c, const Message& m);

struct Awaiting {
  std::string fromUserId;
  int64_t hours = 0;
};
// The last live text message, when nobody answered it for `noReplyHours` or more.
std::optional<Awaiting> awaitingReply(const Channel& c, const std::optional<Message>& lastText, int64_t now);

// A text cell of an exported CSV: quoted, and neutralised when a spreadsheet would read it as a formula.
std::string csvCell(const std::string& text);

// A stream cursor: the id of the last event a reader received, as sent by the server.
std::optional<int64_t> parseCursor(const std::string& text);

}  // namespace tesela::modules::channel
