/*
 * Request plumbing for HTTP operations: the Context a handler reads its request through and writes
 * its reply into, field validation, paging and cursors, and the ApiError throws that carry a
 * status, a code, a message and optional JSON details. Fields collects every problem in a body,
 * and done() throws them together as one 400. Each reply method clears the other reply forms, so
 * the last one called decides what is sent. readPage and versionParam check query parameters and
 * fail through the same validation error.
 */
#include "http/api.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "http/stream.h"

namespace tesela::http {

// Counts code points by skipping UTF-8 continuation bytes: "año" is four bytes and counts 3.
size_t textLength(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

ApiError::ApiError(int s, std::string c, const std::string& message)
    : std::runtime_error(message), status(s), code(std::move(c)) {}

ApiError::ApiError(int s, std::string c, const std::string& message, const nlohmann::json& e)
    : std::runtime_error(message), status(s), code(std::move(c)), extra(std::make_shared<const nlohmann::json>(e)) {}

void failValidation(const std::vector<Issue>& issues, const std::string& message) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& i : issues) list.push_back({{"path", i.path}, {"message", i.message}});
  // An empty message gets the general text; each issue becomes a path and message object under
  // "issues".
  throw ApiError(400, "VALIDATION_ERROR", message.empty() ? "Revisa los datos enviados." : message,
                 {{"issues", list}});
}

void fail(const ErrorText& text) { throw ApiError(text.status, text.code, text.message); }

void failNotFound() { throw ApiError(404, "NOT_FOUND", "Este registro no existe o no tienes acceso."); }

void failForbidden() { throw ApiError(403, "FORBIDDEN", "No tienes permiso para esta acción."); }

void checkVersion(int64_t sent, int64_t current, const std::function<nlohmann::json()>& currentRecord) {
  if (sent == current) return;
  // currentRecord runs only on a conflict, so the current record is built only when it is sent
  // back.
  throw ApiError(409, "VERSION_CONFLICT", "Alguien más modificó este registro mientras editabas.",
                 {{"currentVersion", current}, {"current", currentRecord()}});
}

const Membership* Principal::membership(const std::string& companyId) const {
  for (const auto& m : memberships)
    if (m.companyId == companyId) return &m;
  return nullptr;
}

Context::Context(const Request& rq, Response& rs, const Operation& o)
    : req(rq), res(rs), op(o), body_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}
Context::~Context() = default;

nlohmann::json& Context::body() { return *body_; }
const nlohmann::json& Context::body() const { return *body_; }

const std::string& Context::company() const {
  // A logic_error, not an ApiError: the operation's own declaration, not the request, lacks the
  // company.
  if (!companyId) throw std::logic_error("la operación " + op.id + " no declara la empresa como obligatoria");
  return *companyId;
}

std::optional<std::string> Context::query(const std::string& name) const {
  if (const std::string* v = req.param(name)) return *v;
  return std::nullopt;
}

std::string Context::header(const std::string& name) const { return req.header(name); }

std::string Context::cookie(const std::string& name) const { return cookieValue(req, name); }

void Context::addHeader(const std::string& name, const std::string& value) { res.headers.emplace_back(name, value); }

void Context::reply(int s, nlohmann::json b) {
  status = s;
  // replyBody and replyText exclude each other, and the later call wins.
  replyBody = std::make_unique<nlohmann::json>(std::move(b));
  replyText.reset();
}

void Context::replyJson(int s, std::string json) {
  status = s;
  replyBody.reset();
  replyText = std::move(json);
}

void Context::noContent() {
  status = 204;
  replyBody.reset();
  replyText.reset();
}

void Context::replyFile(const std::string& contentType, const std::string& fileName, std::string body) {
  status = 200;
  replyBody.reset();
  replyText.reset();
  // The file goes straight into the response body, and both JSON reply forms are cleared so
  // nothing replaces it; fileName is placed in the quotes as given.
  res.body = std::move(body);
  res.setHeader("Content-Type", contentType);
  res.setHeader("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
  // The desktop window reads the name across origins.
  res.setHeader("Access-Control-Expose-Headers", "Content-Disposition");
}

void Context::replyBytes(const std::string& contentType, const std::string& disposition, std::string body) {
  status = 200;
  replyBody.reset();
  replyText.reset();
  res.body = std::move(body);
  res.setHeader("Content-Type", contentType);
  res.setHeader("Content-Disposition", disposition);
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Cache-Control", "no-store");
  res.setHeader("Access-Control-Expose-Headers", "Content-Disposition");
}

std::shared_ptr<EventStream> Context::openStream(Streams& streams) {
  // Needs an operation declared as a stream and a signed-in principal; the opened stream is also
  // kept on the response.
  if (!op.stream || !principal) throw std::logic_error("la operación " + op.id + " no declara un flujo de eventos");
  status = 200;
  replyBody.reset();
  replyText.reset();
  res.stream = streams.open(session().id, session().userId, session().expiresAt);
  return res.stream;
}

Fields::Fields(const nlohmann::json& body) : body_(body) {}

// Checks in order: present and not null, a string, at least minLength, at most maxLength, with
// lengths in code points. Each failure records one issue and returns an empty string, so the
// caller keeps reading other fields and calls done() at the end. With minLength 1 and no tooShort,
// a short value reads as a missing required field.
std::string Fields::text(const std::string& name, size_t maxLength, size_t minLength, const std::string& tooShort) {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) {
    issue(name, "Este campo es obligatorio.");
    return {};
  }
  if (!it->is_string()) {
    issue(name, "Debe ser texto.");
    return {};
  }
  const auto& v = it->get_ref<const std::string&>();
  if (textLength(v) < minLength) {
    issue(name, !tooShort.empty() ? tooShort
                : minLength == 1 ? "Este campo es obligatorio."
                                 : "Debe tener al menos " + std::to_string(minLength) + " caracteres.");
    return {};
  }
  if (textLength(v) > maxLength) {
    issue(name, "Debe tener como máximo " + std::to_string(maxLength) + " caracteres.");
    return {};
  }
  return v;
}

// A missing or null field is no issue here; it simply gives nullopt.
std::optional<std::string> Fields::optionalText(const std::string& name, size_t maxLength) {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    issue(name, "Debe ser texto.");
    return std::nullopt;
  }
  const auto& v = it->get_ref<const std::string&>();
  if (textLength(v) > maxLength) {
    issue(name, "Debe tener como máximo " + std::to_string(maxLength) + " caracteres.");
    return std::nullopt;
  }
  return v;
}

std::string Fields::oneOf(const std::string& name, const std::vector<std::string>& allowed) {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) {
    issue(name, "Este campo es obligatorio.");
    return {};
  }
  // Only a string equal to an allowed entry matches; anything else gets an issue listing the
  // entries joined by ", ".
  if (it->is_string())
    for (const auto& a : allowed)
      if (*it == a) return a;
  std::string list;
  for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
  issue(name, "Valor no válido (se admite: " + list + ").");
  return {};
}

int64_t Fields::integer(const std::string& name) {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) {
    issue(name, "Este campo es obligatorio.");
    return 0;
  }
  // A number with a fraction such as 2.5 fails here, since only JSON integers pass.
  if (!it->is_number_integer()) {
    issue(name, "Debe ser un número entero.");
    return 0;
  }
  return it->get<int64_t>();
}

const nlohmann::json* Fields::object(const std::string& name) {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) {
    issue(name, "Este campo es obligatorio.");
    return nullptr;
  }
  if (!it->is_object()) {
    issue(name, "Debe ser un objeto.");
    return nullptr;
  }
  // Points into the body this Fields was built on, which must outlive the pointer.
  return &*it;
}

void Fields::done() const {
  if (!issues_.empty()) failValidation(issues_);
}

std::string cookieValue(const Request& req, const std::string& name) {
  const std::string header = req.header("Cookie");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    // Parts are split on ';' with only leading spaces trimmed, and the first part whose name
    // matches exactly wins; a missing cookie and an empty value both give "".
    std::string part = header.substr(pos, end - pos);
    size_t a = part.find_first_not_of(' ');
    if (a != std::string::npos) {
      part = part.substr(a);
      size_t eq = part.find('=');
      if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
    }
    pos = end + 1;
  }
  return {};
}

PageRequest readPage(const Context& ctx, int maxLimit, int defaultLimit) {
  PageRequest page;
  page.limit = defaultLimit;
  std::vector<Issue> issues;
  if (auto sent = ctx.query("limit")) {
    page.limitSent = true;
    const std::string& v = *sent;
    int limit = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), limit);
    // from_chars must consume the whole text, so "10x", "" and " 10" fail, as does any value
    // outside 1 to maxLimit.
    if (ec != std::errc() || end != v.data() + v.size() || limit < 1 || limit > maxLimit)
      issues.push_back({"limit", "Debe ser un número entero entre 1 y " + std::to_string(maxLimit) + "."});
    else
      page.limit = limit;
  }
  if (auto sent = ctx.query("cursor")) {
    const std::string& v = *sent;
    auto raw = crypto::fromBase64url(v);
    // The 512 limit applies to the encoded text; a cursor that decodes to nothing is also
    // rejected.
    if (!raw || raw->empty() || v.size() > 512)
      issues.push_back({"cursor", "El cursor no es válido."});
    else
      page.cursor = *raw;
  }
  // Both parameters are checked before failing, so one response lists each bad one.
  if (!issues.empty()) failValidation(issues);
  return page;
}

int64_t versionParam(const Context& ctx) {
  // A missing version becomes "", which stoll rejects; trailing text such as "3a" leaves used
  // short of the size and fails too.
  const std::string v = ctx.query("version").value_or("");
  try {
    size_t used = 0;
    const int64_t n = std::stoll(v, &used);
    if (used == v.size()) return n;
  } catch (...) {
  }
  failValidation({{"version", "Debe ser un número entero."}});
}

namespace cursor {

[[noreturn]] void invalid() { failValidation({{"cursor", "El cursor no es válido."}}); }

std::vector<std::string> split(const std::string& raw, size_t fields) {
  std::vector<std::string> out;
  size_t pos = 0;
  // Takes fields − 1 parts, each ending at a '|', and the rest as the last part, which may itself
  // hold '|': split("a|b|c", 2) gives "a" and "b|c". Too few bars make the cursor invalid.
  for (size_t i = 0; i + 1 < fields; ++i) {
    const size_t bar = raw.find('|', pos);
    if (bar == std::string::npos) invalid();
    out.push_back(raw.substr(pos, bar - pos));
    pos = bar + 1;
  }
  out.push_back(raw.substr(pos));
  return out;
}

template <>
int64_t field<int64_t>(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one integer, optionally negative; an empty field is invalid.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) invalid();
  return v;
}

// Produces the base64url text that readPage decodes back into page.cursor.
std::string encode(const std::string& raw) { return crypto::base64url(raw); }

}  // namespace cursor

}  // namespace tesela::http
