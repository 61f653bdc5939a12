#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "http/message.h"

namespace tesela::http {

// A refusal with its error body. Thrown anywhere in an operation; the pipeline answers it.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, const std::string& message);
  ApiError(int status, std::string code, const std::string& message, const nlohmann::json& extra);
  int status;
  std::string code;
  std::shared_ptr<const nlohmann::json> extra;  // issues, currentVersion, current, retryAfterSeconds
};

// A refusal a module declares once in its texts.h: status, code and the Spanish message.
struct ErrorText {
  int status;
  const char* code;
  const char* message;
};
[[noreturn]] void fail(const ErrorText& text);

// Characters (code points) of UTF-8 text, as people count them in length limits.
size_t textLength(const std::string& utf8);

struct Issue {
  std::string path;
  std::string message;
};

[[noreturn]] void failValidation(const std::vector<Issue>& issues, const std::string& message = "");
[[noreturn]] void failNotFound();
// 403 FORBIDDEN with the one message every missing permission shows.
[[noreturn]] void failForbidden();
// 409 VERSION_CONFLICT unless `sent` is the record's current version. The current record, which
// the conflict carries, is only built when the versions differ.
void checkVersion(int64_t sent, int64_t current, const std::function<nlohmann::json()>& currentRecord);

enum class Auth { None, Session };
// Whether the operation reads X-Company-Id: ignored, validated when sent, or required.
enum class CompanyUse { Ignore, Optional, Required };
enum class Idempotency { None, Header, BodyField };
// Operations a session may still call while it must finish a forced set-up.
enum SetupPass : unsigned { NoSetupPass = 0, DuringEnrollment = 1, DuringPasswordChange = 2, DuringAnySetup = 3 };

struct Context;
class Streams;
using Handler = std::function<void(Context&)>;

// One row of a module's route table.
struct Operation {
  std::string id;      // "auth.login": names the operation in logs and idempotency records
  std::string method;  // GET, POST, PATCH, PUT, DELETE
  std::string path;    // "/api/v1/auth/passkeys/{id}"
  Handler handler;
  Auth auth = Auth::Session;
  CompanyUse company = CompanyUse::Optional;
  std::string permission;  // "module:action", empty when any signed-in person may call it
  bool corporatePermission = false;
  bool stepUp = false;
  Idempotency idempotency = Idempotency::None;
  std::string idempotencyField;  // with Idempotency::BodyField
  unsigned setupPass = NoSetupPass;
  bool transaction = true;      // run the handler inside one database transaction
  // The handler locks the rows it depends on before reading them, so its transaction waits for a
  // concurrent writer (read committed) instead of failing and running again.
  bool locksFirst = false;
  // Refused before it is read when the declared length is larger; counted while reading otherwise.
  size_t maxBody = 64 * 1024;
  // The answer is an event stream (Context::openStream); it holds no thread while open.
  bool stream = false;
  // The body is written to a temporary file while it arrives instead of being held in memory
  // (Context::uploadedFile); it is not parsed as JSON.
  bool bodyToFile = false;
  // A tighter limit read from the request line alone (never from the database), such as the size
  // a signed upload address declares; the smaller of it and maxBody applies.
  std::function<uint64_t(const Request&)> bodyLimit = {};
};

struct SessionInfo {
  std::string id;
  std::string userId;
  std::string clientType;  // web | desktop
  bool viaCookie = false;
  int64_t createdAt = 0;
  int64_t expiresAt = 0;
  int64_t verifiedAt = 0;  // last identity confirmation (sign-in, code, passkey)
  bool mfaEnrollmentRequired = false;
  bool passwordChangeRequired = false;
};

struct Membership {
  std::string companyId;
  std::vector<std::string> permissions;
};

struct Principal {
  SessionInfo session;
  bool canUseCorporateView = false;
  std::vector<std::string> corporatePermissions;
  std::vector<Membership> memberships;
  const Membership* membership(const std::string& companyId) const;
};

struct Context {
  Context(const Request& req, Response& res, const Operation& op);
  ~Context();

  const Request& req;
  Response& res;
  const Operation& op;
  std::map<std::string, std::string> params;  // path parameters
  std::string ip;
  std::string origin;  // the Origin header, empty when absent
  int64_t now = 0;     // ms, read once per request
  std::optional<Principal> principal;
  std::optional<std::string> companyId;

  // The parsed JSON body ({} when the request has none).
  nlohmann::json& body();
  const nlohmann::json& body() const;
  const std::string& userId() const { return principal->session.userId; }
  const SessionInfo& session() const { return principal->session; }
  // The X-Company-Id company of an operation declared with CompanyUse::Required.
  const std::string& company() const;

  // The request as modules see it, so that they never depend on the transport.
  std::optional<std::string> query(const std::string& name) const;
  std::string header(const std::string& name) const;
  std::string cookie(const std::string& name) const;
  // Adds a header to the answer (several Set-Cookie headers are kept apart).
  void addHeader(const std::string& name, const std::string& value);

  // The answer. Handlers call one of these once.
  void reply(int status, nlohmann::json body);
  // An answer already encoded (long lists written with JsonWriter).
  void replyJson(int status, std::string json);
  void noContent();
  // A file to download under a fixed name (plain ASCII, chosen by the server).
  void replyFile(const std::string& contentType, const std::string& fileName, std::string body);
  // Stored bytes with the headers the module chose (type, disposition); never sniffed.
  void replyBytes(const std::string& contentType, const std::string& disposition, std::string body);
  // Answers with an event stream of this session (operations declared with `stream`). Events
  // sent before the handler returns are delivered first.
  std::shared_ptr<EventStream> openStream(Streams& streams);
  // The body written to disk (operations declared with `bodyToFile`): its path and size. The
  // file is removed after the answer unless the handler moves it away.
  const std::string& uploadedFile() const { return req.bodyFile; }
  uint64_t uploadedSize() const { return req.bodyFileSize; }
  // Its SHA-256 (lower-case hex), computed as the bytes arrived; empty when another caller made the request.
  const std::string& uploadedSha256() const { return req.bodyFileSha256; }
  int status = 0;
  std::unique_ptr<nlohmann::json> replyBody;
  std::optional<std::string> replyText;  // instead of replyBody

 private:
  friend class Pipeline;
  std::unique_ptr<nlohmann::json> body_;
};

// Reads and validates the fields of a JSON body, collecting every issue before refusing.
class Fields {
 public:
  explicit Fields(const nlohmann::json& body);
  std::string text(const std::string& name, size_t maxLength, size_t minLength = 1,
                   const std::string& tooShort = "");
  std::optional<std::string> optionalText(const std::string& name, size_t maxLength);
  std::string oneOf(const std::string& name, const std::vector<std::string>& allowed);
  int64_t integer(const std::string& name);
  const nlohmann::json* object(const std::string& name);
  void issue(const std::string& path, const std::string& message) { issues_.push_back({path, message}); }
  // Throws 400 VALIDATION_ERROR with every issue found.
  void done() const;

 private:
  const nlohmann::json& body_;
  std::vector<Issue> issues_;
};

// The value of one cookie of the request, empty when absent.
std::string cookieValue(const Request& req, const std::string& name);

// Cursors: the sort key of a page's last row, typed fields joined by '|' and sent as opaque
// base64url text. Only a cursor of the expected shape is taken; anything else is 400 on `cursor`.
namespace cursor {
std::vector<std::string> split(const std::string& raw, size_t fields);
template <typename T>
T field(const std::string& text);
template <>
int64_t field<int64_t>(const std::string& text);
template <>
inline std::string field<std::string>(const std::string& text) {
  return text;
}
inline std::string text(int64_t v) { return std::to_string(v); }
inline const std::string& text(const std::string& v) { return v; }
std::string encode(const std::string& raw);
template <typename... T, size_t... I>
std::tuple<T...> fields(const std::vector<std::string>& parts, std::index_sequence<I...>) {
  return std::tuple<T...>{field<T>(parts[I])...};
}
}  // namespace cursor

struct PageRequest {
  int limit = 50;
  bool limitSent = false;
  std::optional<std::string> cursor;  // decoded

  // The cursor's fields, read as the given types (a string may only come last).
  template <typename... T>
  std::optional<std::tuple<T...>> position() const {
    if (!cursor) return std::nullopt;
    return cursor::fields<T...>(cursor::split(*cursor, sizeof...(T)), std::index_sequence_for<T...>{});
  }
};
// `limit` (1–`maxLimit`, `defaultLimit` when absent) and `cursor` from the query.
PageRequest readPage(const Context& ctx, int maxLimit = 100, int defaultLimit = 50);
// The `version` query parameter of a versioned delete.
int64_t versionParam(const Context& ctx);
// The cursor that continues after a row whose sort key is `fields`.
template <typename... T>
std::string nextCursor(const T&... fields) {
  std::string raw;
  bool first = true;
  ((raw += first ? "" : "|", raw += cursor::text(fields), first = false), ...);
  return cursor::encode(raw);
}

}  // namespace tesela::http
