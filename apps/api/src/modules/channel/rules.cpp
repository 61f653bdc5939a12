/*
 * Implements the channel rules that work on in-memory channels and messages: finding members,
 * naming a channel and its people, shortening text into excerpts and task titles, read and reply
 * checks, CSV cells and cursor parsing. Each function reads only its arguments and touches no
 * storage.
 */
#include "modules/channel/rules.h"

#include <charconv>

namespace tesela::modules::channel {

// Returns a pointer into members, valid while the Channel is unchanged, or nullptr when the person
// is not a member.
const Member* Channel::member(const std::string& userId) const {
  for (const auto& m : members)
    if (m.userId == userId) return &m;
  return nullptr;
}

// In a two-person channel this is the other person. When userId is not a member, it is simply the
// first member.
const Member* Channel::other(const std::string& userId) const {
  for (const auto& m : members)
    if (m.userId != userId) return &m;
  return nullptr;
}

std::string firstName(const std::string& displayName) {
  // Skips leading spaces and tabs and stops at the next one: "  Alex Doe" gives "Alex". An
  // all-blank name gives an empty string.
  const auto start = displayName.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const auto end = displayName.find_first_of(" \t", start);
  return displayName.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string displayTitle(const Channel& c, const std::string& readerId) {
  if (c.title && !c.title->empty()) return *c.title;
  const Member* other = c.other(readerId);
  // With no title and no other member, the fixed "Canal directo" is used.
  return other ? other->displayName : "Canal directo";
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so counting only the other bytes counts code
// points.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string excerpt(const std::string& text, size_t max) {
  std::string flat;
  flat.reserve(text.size());
  bool space = false;
  // Any run of spaces, tabs and line breaks becomes one space. Leading and trailing blanks are
  // dropped, because the space is only written before a following character.
  for (char ch : text) {
    const bool blank = ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ';
    if (blank) {
      space = !flat.empty();
      continue;
    }
    if (space) flat += ' ', space = false;
    flat += ch;
  }
  size_t count = 0, i = 0;
  // Stops at the byte where code point max+1 starts. Reaching the end means the text already fits,
  // and it comes back whole.
  for (; i < flat.size(); ++i) {
    if (continuation(static_cast<unsigned char>(flat[i]))) continue;
    if (count == max) break;
    ++count;
  }
  if (i >= flat.size()) return flat;
  // Room for the ellipsis: drop one more character.
  size_t cut = i;
  // Steps back to the start of the previous code point without splitting a multibyte one, so the
  // result is max−1 code points plus the ellipsis: "abcdefg" with max 5 gives "abcd…".
  do --cut;
  while (cut > 0 && continuation(static_cast<unsigned char>(flat[cut])));
  return flat.substr(0, cut) + "…";
}

std::string taskTitleFrom(const std::string& body) {
  size_t start = 0;
  // Walks line by line and takes the first line holding something other than spaces, tabs or CR,
  // trimmed on both sides. An empty or all-blank body gives an empty title.
  while (start <= body.size()) {
    const auto end = body.find('\n', start);
    std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto a = line.find_first_not_of(" \t\r");
    if (a != std::string::npos) {
      line = line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
      return excerpt(line, kTaskTitleMax);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

bool readByOthers(const Channel& c, const Message& m) {
  for (const auto& member : c.members)
    if (member.userId != m.authorId.value_or("") && member.lastReadSeq >= m.seq) return true;
  return false;
}

std::optional<Awaiting> awaitingReply(const Channel& c, const std::optional<Message>& lastText, int64_t now) {
  if (!lastText || !lastText->authorId || lastText->deletedAt) return std::nullopt;
  // Hours are truncated: with noReplyHours 24, a message 23 h 59 min old is not yet awaiting.
  // Messages with no author, or deleted ones, never wait.
  const int64_t hours = (now - lastText->createdAt) / kHourMs;
  if (hours < c.noReplyHours) return std::nullopt;
  return Awaiting{*lastText->authorId, hours};
}

std::string csvCell(const std::string& text) {
  std::string value = text;
  // A leading =, +, -, @, tab or CR gets an apostrophe so a spreadsheet shows it as text, then
  // quotes are doubled: =SUM(A1) becomes "'=SUM(A1)".
  if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
                         value[0] == '\t' || value[0] == '\r'))
    value.insert(0, "'");
  std::string out = "\"";
  for (char ch : value) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::optional<int64_t> parseCursor(const std::string& text) {
  // Eighteen digits always fit in int64_t, so the length cap rules out overflow. A plus sign,
  // spaces or trailing text fail from_chars or the end check, and negative values fail the value
  // check.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace tesela::modules::channel
