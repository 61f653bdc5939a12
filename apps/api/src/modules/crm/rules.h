#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pure rules of clients: how identities are normalised for comparison, how candidates are
// masked and ranked, and what a relation's tags and a web address may be.
namespace tesela::modules::crm {

inline constexpr const char* kRead = "crm:read";
inline constexpr const char* kCreate = "crm:create";
inline constexpr const char* kUpdate = "crm:update";
inline constexpr const char* kAdmin = "crm:admin";

inline const std::vector<std::string> kRelationshipTypes = {"prospect", "client",       "supplier", "artist",
                                                            "talent",   "collaborator", "other"};
inline const std::vector<std::string> kStatuses = {"active", "inactive"};
inline const std::vector<std::string> kChannelTypes = {"email", "phone", "whatsapp", "other"};
inline const std::vector<std::string> kPeopleKinds = {"note", "call", "meeting", "email", "whatsapp", "other"};

// Trimmed and lower-cased; nothing when blank.
std::optional<std::string> normalizeEmail(std::string_view email);
// E.164 ("+525512345678"): ten digits are a Mexican number; "+" or "00" start an international one.
// Nothing when the text is not a phone number of 8 to 15 digits.
std::optional<std::string> normalizePhone(std::string_view phone);
// Only the digits, for searching by part of a number.
std::string digitsOf(std::string_view text);
// Upper case, without spaces, dashes or dots.
std::optional<std::string> normalizeRfc(std::string_view rfc);
// Lower case, without accents, single spaces, trimmed: "  José   PÉREZ " → "jose perez".
std::string foldName(std::string_view name);
// The normalised value of a channel, so that a phone on a channel matches a phone on a person.
std::string normalizeChannel(const std::string& type, std::string_view value);

// What a candidate outside the person's reach shows: "j***@g***.com", "+52 ** **** 0101".
std::string maskEmail(std::string_view normalizedEmail);
std::string maskPhone(std::string_view e164);

// An absolute http or https address with a host.
bool isWebAddress(std::string_view url);

// The LIKE pattern for text containing `needle`, its wildcards escaped with '\'.
std::string containsPattern(std::string_view needle);

// Tags as stored: trimmed, empty ones dropped, repeated ones once, in the order given.
std::vector<std::string> cleanTags(const std::vector<std::string>& tags);

// How a found identity matches what was typed. A shared e-mail, phone or RFC names one identity
// (strong); a shared name only suggests it (weak).
enum class Match { None, Name, Phone, Email, Rfc };
const char* reasonOf(Match m);
bool isStrong(Match m);
// The stronger of two reasons.
Match stronger(Match a, Match b);

// "Ana López" from its parts.
std::string personName(std::string_view first, const std::optional<std::string>& last);

}  // namespace tesela::modules::crm

namespace tesela::modules::crm {
// An ISO 8601 instant with a zone ("2026-11-13T05:30:00.000Z", "…-06:00") as ms; nothing otherwise.
std::optional<int64_t> parseInstant(std::string_view text);
}  // namespace tesela::modules::crm

namespace tesela::modules::crm {
// Whether a person may edit or delete a history entry: never the server's own entries nor those
// of a relation that is read-only (merged, in the trash, seen from the corporate view); their own
// entries with crm:create, anyone's with crm:admin.
bool entryEditable(std::string_view kind, bool own, bool canCreate, bool canAdmin, bool relationReadOnly);
}  // namespace tesela::modules::crm
