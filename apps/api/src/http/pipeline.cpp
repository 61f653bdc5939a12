/*
 * Routes each request to its Operation and runs it in a fixed order: CORS, authentication,
 * authorization, body parsing, idempotency, the handler inside a transaction, and encoding of the
 * reply. An ApiError or a database busy error thrown anywhere becomes a JSON error answer, any
 * other exception a logged 500. Handlers fill Context's status and reply fields; run() turns them
 * into the Response only after the attempts are settled, so a retried attempt can discard a
 * partial reply. Each request may end with one JSON access-log line.
 */
#include "http/pipeline.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <iostream>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "auth/identity.h"
#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/errors.h"
#include "http/stream.h"

namespace tesela::http {
namespace {

// Only these methods can change state, so only they need the CSRF check.
bool isUnsafe(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

// Keys are 1 to 128 letters, digits or "-_.:", such as "order-42:retry"; anything else is a 400.
bool validIdempotencyKey(const std::string& key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':')) return false;
  return true;
}

const char* kAllowHeaders = "Authorization, Content-Type, X-Company-Id, X-CSRF-Token, Idempotency-Key";
const char* kAllowMethods = "GET, POST, PUT, PATCH, DELETE";
constexpr int64_t kIdempotencyStaleMs = 60'000;       // a "running" claim older than this was abandoned
constexpr int64_t kIdempotencyKeepMs = 24 * 3600'000;  // stored answers are replayed for a day

constexpr size_t kLoggedPathMax = 256;

std::mutex logMutex;

// "application/json", with or without parameters; no other media type, however similar.
bool isJsonType(const std::string& type) {
  // "application/json; charset=utf-8" keeps "application/json"; blanks before ';' are dropped and
  // the name compares without case, while "application/json-patch+json" fails.
  std::string media = type.substr(0, type.find(';'));
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.pop_back();
  return sameName(media, "application/json");
}

}  // namespace

// The extra fields are merged beside statusCode, code and message, so issues or currentVersion
// reach the client, and an extra key of the same name overwrites those. A retryAfterSeconds field
// is also sent as the Retry-After header.
void sendApiError(Response& res, const ApiError& e) {
  nlohmann::json body = errorBody(e.status, e.code, e.what());
  if (e.extra)
    for (const auto& [k, v] : e.extra->items()) body[k] = v;
  if (body.contains("retryAfterSeconds")) res.setHeader("Retry-After", std::to_string(body["retryAfterSeconds"].get<int>()));
  sendJson(res, e.status, body);
}

// Sent with retryAfterSeconds 1, so the client waits one second before trying again.
ApiError busyError() {
  return ApiError(503, "SERVER_BUSY", "El servidor está ocupado. Inténtalo de nuevo en unos segundos.",
                  {{"retryAfterSeconds", 1}});
}

Pipeline::Pipeline(App& app) : app_(app) {}

const Operation* Pipeline::find(const std::string& method, const std::string& path) const {
  return router_.find(method, path).op;
}

void Pipeline::add(std::vector<Operation> operations) {
  for (auto& op : operations) router_.add(std::move(op));
}

void Pipeline::applyCors(const Request& req, Response& res, bool& allowed) {
  const std::string origin = req.header("Origin");
  res.setHeader("Vary", "Origin");
  // A request without Origin passes; with one, it must be the desktop origin or one the app
  // accepts as a web origin. Vary: Origin is set on every answer because the allow headers depend
  // on it.
  allowed = origin.empty() || origin == kDesktopOrigin || app_.isWebOrigin(origin);
  if (!origin.empty() && allowed) {
    res.setHeader("Access-Control-Allow-Origin", origin);
    res.setHeader("Access-Control-Allow-Credentials", "true");
  }
}

void Pipeline::preflight(const Request& req, Response& res) {
  bool allowed = false;
  applyCors(req, res, allowed);
  // A preflight without Origin is refused too; a passing one is cached by the browser for 600
  // seconds.
  if (!allowed || req.header("Origin").empty()) {
    sendError(res, 403, "ORIGIN_FORBIDDEN", "Este origen no puede usar la API.");
    return;
  }
  res.setHeader("Access-Control-Allow-Methods", kAllowMethods);
  res.setHeader("Access-Control-Allow-Headers", kAllowHeaders);
  res.setHeader("Access-Control-Max-Age", "600");
  res.status = 204;
}

void Pipeline::dispatch(const Request& req, Response& res) {
  const auto started = std::chrono::steady_clock::now();
  // pathKnown separates a path that exists under other methods (405) from an unknown path (404).
  auto [op, pathKnown, params] = router_.find(req.method, req.path);
  // ctx lives outside the try so the access log can still show the operation, person and company
  // after a refusal.
  std::unique_ptr<Context> ctx;
  std::string code;
  try {
    bool allowed = false;
    applyCors(req, res, allowed);
    if (!allowed) throw ApiError(403, "ORIGIN_FORBIDDEN", "Este origen no puede usar la API.");
    if (!op) {
      if (pathKnown) throw ApiError(405, "METHOD_NOT_ALLOWED", "Método no permitido.");
      throw ApiError(404, "NOT_FOUND", "La operación solicitada no existe.");
    }
    ctx = std::make_unique<Context>(req, res, *op);
    ctx->params = std::move(params);
    run(*ctx);
  } catch (const ApiError& e) {
    code = e.code;
    // A stream opened before the failure is dropped, so the client receives the error body
    // instead.
    res.stream.reset();
    sendApiError(res, e);
  } catch (const db::BusyError&) {
    // Another writer held the database past the wait: the client may simply try again.
    const ApiError e = busyError();
    code = e.code;
    res.stream.reset();
    sendApiError(res, e);
  } catch (const std::exception& e) {
    code = "INTERNAL_ERROR";
    {
      std::lock_guard lock(logMutex);
      std::cerr << "tesela-api: error interno en " << req.method << " " << req.path.substr(0, kLoggedPathMax) << ": "
                << e.what() << std::endl;
    }
    res.stream.reset();
    sendError(res, 500, "INTERNAL_ERROR", "El servidor no pudo completar la operación.");
  }
  // The time measured covers the error answer too, so refusals are logged with their real cost.
  if (app_.settings.accessLog) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    log(ctx.get(), req, res, ms, code);
  }
}

void Pipeline::run(Context& ctx) {
  // Step-up age, idempotency claims and audit rows of this request all use this one timestamp.
  ctx.now = app_.clock.nowMs();
  ctx.ip = ctx.req.remoteAddr;
  ctx.origin = ctx.req.header("Origin");

  // The transport refused larger bodies before reading them; this covers any other caller.
  if (ctx.req.body.size() > ctx.op.maxBody)
    throw ApiError(413, "PAYLOAD_TOO_LARGE", "La solicitud es demasiado grande.");
  // authorize reads the principal that authenticate set; for an Auth::None operation it stays
  // empty and authorize checks nothing.
  authenticate(ctx);
  authorize(ctx);
  // Only a caller allowed to use the operation learns what is wrong with its body.
  readBody(ctx);
  // A transaction that met a concurrent one was rolled back whole, so it may simply run again.
  const bool retryable = ctx.op.transaction && ctx.req.method != "GET";
  // Up to db::Connection::kAttempts tries, waiting 5, 10, 15 ms and so on between them; GET and
  // non-transactional operations rethrow the first busy error.
  for (int attempt = 1;; ++attempt) {
    try {
      runWithIdempotency(ctx);
      break;
    } catch (const db::BusyError&) {
      if (!retryable || attempt >= db::Connection::kAttempts) throw;
      // Whatever the failed attempt put in the reply is cleared, so the next attempt starts from
      // no answer.
      ctx.status = 0;
      ctx.replyBody.reset();
      ctx.replyText.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    }
  }

  // A handler that returns without answering raises logic_error, which dispatch answers with a
  // 500.
  if (ctx.status == 0) throw std::logic_error("la operación " + ctx.op.id + " no respondió");
  // A stream answer ignores ctx.status and is always sent as 200.
  if (ctx.res.stream) {
    ctx.res.status = 200;
    ctx.res.setHeader("Content-Type", "text/event-stream");
    ctx.res.setHeader("Cache-Control", "no-store");
  } else if (ctx.replyBody) {
    sendJson(ctx.res, ctx.status, *ctx.replyBody);
  } else if (ctx.replyText) {
    sendJsonText(ctx.res, ctx.status, std::move(*ctx.replyText));
  } else {
    // noContent leaves only a status and an empty body.
    ctx.res.status = ctx.status;
  }
}

void Pipeline::readBody(Context& ctx) {
  const auto& raw = ctx.req.body;
  // With no body, body() stays {} and no Content-Type is needed; a body streamed to a file is
  // never parsed.
  if (ctx.op.bodyToFile || raw.empty()) return;
  if (!isJsonType(ctx.req.header("Content-Type")))
    throw ApiError(415, "UNSUPPORTED_MEDIA_TYPE", "La solicitud debe enviarse como JSON.");
  // Parsing with exceptions off yields a discarded value for invalid JSON, refused as a 400 on
  // "body"; arrays and scalars are refused too, so handlers can treat body() as an object.
  nlohmann::json parsed = nlohmann::json::parse(raw, nullptr, false);
  if (parsed.is_discarded())
    failValidation({{"body", "El cuerpo no es JSON válido."}}, "El cuerpo de la solicitud no es JSON válido.");
  if (!parsed.is_object()) failValidation({{"body", "Debe ser un objeto JSON."}});
  *ctx.body_ = std::move(parsed);
}

void Pipeline::authenticate(Context& ctx) {
  if (ctx.op.auth == Auth::None) return;
  auto& conn = app_.db.connection();
  const std::string authorization = ctx.req.header("Authorization");
  std::optional<Principal> principal;
  // A Bearer header is used before the cookie; only a session loaded from the cookie is then
  // marked viaCookie and held to the CSRF check below.
  if (authorization.rfind("Bearer ", 0) == 0) {
    principal = auth::loadPrincipal(conn, authorization.substr(7), false, ctx.now);
  } else if (std::string cookie = cookieValue(ctx.req, "tsl_session"); !cookie.empty()) {
    principal = auth::loadPrincipal(conn, cookie, true, ctx.now);
  }
  // No credential, or one that loads no principal, gives 401.
  if (!principal) throw ApiError(401, "UNAUTHENTICATED", "Tu sesión terminó. Vuelve a iniciar sesión.");
  ctx.principal = std::move(principal);

  // The X-CSRF-Token header must equal the tsl_csrf cookie, compared in constant time, and match
  // the token stored for this session; any mismatch or a missing header is 403.
  if (ctx.principal->session.viaCookie && isUnsafe(ctx.req.method)) {
    const std::string header = ctx.req.header("X-CSRF-Token");
    const std::string cookie = cookieValue(ctx.req, "tsl_csrf");
    if (header.empty() || !crypto::equalConstantTime(header, cookie) ||
        !auth::csrfMatches(conn, ctx.principal->session.id, header))
      throw ApiError(403, "CSRF_INVALID", "La solicitud no se pudo verificar. Recarga la página e inténtalo de nuevo.");
  }
}

void Pipeline::authorize(Context& ctx) {
  if (!ctx.principal) return;
  const auto& p = *ctx.principal;
  const auto& op = ctx.op;

  // A forced set-up blocks every operation not flagged for it; DuringAnySetup (3) holds both bits,
  // so it passes either check.
  if (p.session.mfaEnrollmentRequired && !(op.setupPass & DuringEnrollment))
    throw ApiError(403, "MFA_ENROLLMENT_REQUIRED", "Configura la verificación en dos pasos para continuar.");
  if (p.session.passwordChangeRequired && !(op.setupPass & DuringPasswordChange))
    throw ApiError(403, "PASSWORD_CHANGE_REQUIRED", "Tu contraseña es temporal. Cámbiala para continuar.");

  // A sent company header is checked against the memberships even when its use is optional; only
  // Required makes its absence an error.
  if (op.company != CompanyUse::Ignore) {
    const std::string header = ctx.req.header("X-Company-Id");
    if (!header.empty()) {
      if (!p.membership(header)) throw ApiError(403, "COMPANY_FORBIDDEN", "No tienes acceso a esta empresa.");
      ctx.companyId = header;
    } else if (op.company == CompanyUse::Required) {
      throw ApiError(400, "COMPANY_REQUIRED", "Selecciona una empresa para continuar.");
    }
  }

  if (!op.permission.empty()) {
    auto holds = [&](const std::vector<std::string>& list) {
      for (const auto& k : list)
        if (k == op.permission) return true;
      return false;
    };
    bool allowed = false;
    // Corporate operations need the permission among corporatePermissions. With a company
    // selected, that membership must hold it, and membership() is non-null because companyId is
    // set only after it was found. With no company, a person allowed the corporate view passes
    // when any membership holds it; anyone else is refused.
    if (op.corporatePermission) {
      allowed = holds(p.corporatePermissions);
    } else if (ctx.companyId) {
      allowed = holds(p.membership(*ctx.companyId)->permissions);
    } else if (p.canUseCorporateView) {
      for (const auto& m : p.memberships) allowed = allowed || holds(m.permissions);
    }
    if (!allowed) failForbidden();
  }

  // With stepUpSeconds 300, a session verified 301 s ago (301000 ms) is refused; one verified
  // exactly 300 s ago passes.
  if (op.stepUp && ctx.now - p.session.verifiedAt > int64_t(app_.settings.stepUpSeconds) * 1000)
    throw ApiError(403, "MFA_RECENT_REQUIRED",
                   "Este cambio pide confirmar que eres tú con tu código o tu llave de acceso.");
}

void Pipeline::runWithIdempotency(Context& ctx) {
  // The key comes from the header or the declared body field; a missing or null field means no
  // key.
  std::string key;
  if (ctx.op.idempotency == Idempotency::Header) {
    key = ctx.req.header("Idempotency-Key");
  } else if (ctx.op.idempotency == Idempotency::BodyField) {
    auto it = ctx.body().find(ctx.op.idempotencyField);
    if (it != ctx.body().end() && !it->is_null()) {
      if (!it->is_string()) failValidation({{ctx.op.idempotencyField, "Debe ser texto."}});
      key = it->get<std::string>();
    }
  }
  // An empty key means no key. Records are stored per user, so a call without a signed-in person
  // just runs without them.
  if (key.empty() || !ctx.principal) {
    runHandler(ctx);
    return;
  }
  if (!validIdempotencyKey(key))
    failValidation({{ctx.op.idempotency == Idempotency::Header ? "Idempotency-Key" : ctx.op.idempotencyField,
                     "La clave de idempotencia no es válida."}});

  auto& conn = app_.db.connection();
  const std::string& user = ctx.userId();
  // The hash covers path, company and the re-encoded body; nlohmann::json keeps object keys
  // sorted, so the order of keys as sent does not change it, while different data under the same
  // key gets 422.
  const std::string requestHash = crypto::hex(crypto::sha256(ctx.req.path + "\n" + ctx.companyId.value_or("") + "\n" + ctx.body().dump()));
  // Looks at an earlier request with this key: true when this one must run.
  auto mustRun = [&]() {
    auto existing = conn.prepare(
        "SELECT state, status, body, request_hash, created_at FROM idempotency_keys "
        "WHERE user_id = ? AND operation = ? AND idem_key = ?");
    existing.bindAll(user, ctx.op.id, key);
    if (!existing.step()) return true;
    if (existing.text(3) != requestHash)
      throw ApiError(422, "IDEMPOTENCY_KEY_REUSED", "Esta clave de idempotencia ya se usó con otros datos.");
    // A finished key replays its stored status and body with Idempotency-Replayed, and the handler
    // is not run again.
    if (existing.text(0) == "done") {
      ctx.status = static_cast<int>(existing.int64(1));
      if (!existing.isNull(2)) ctx.replyBody = std::make_unique<nlohmann::json>(nlohmann::json::parse(existing.text(2)));
      ctx.res.setHeader("Idempotency-Replayed", "true");
      return false;
    }
    // A running claim younger than 60 s is treated as live; an older one was abandoned and may be
    // taken over.
    if (ctx.now - existing.int64(4) < kIdempotencyStaleMs)
      throw ApiError(409, "IDEMPOTENCY_IN_PROGRESS", "Esta operación ya se está procesando. Espera un momento.");
    return true;
  };
  // A plain read first: the first request may hold the write lock for as long as it runs, and a
  // repeat must learn at once that it is still in progress.
  if (!mustRun()) return;
  // retrying runs the block again after each busy error, so a claim taken by another instance is
  // looked at anew once that one commits. The delete also sweeps every key of any user older than
  // a day.
  bool claimed = conn.retrying([&] {
    if (!mustRun()) return false;
    // Only an abandoned claim of this key is replaced; a live one stays its owner's.
    conn.prepare(
            "DELETE FROM idempotency_keys WHERE (user_id = ? AND operation = ? AND idem_key = ? AND state = 'running' "
            "AND created_at <= ?) OR created_at < ?")
        .bindAll(user, ctx.op.id, key, ctx.now - kIdempotencyStaleMs, ctx.now - kIdempotencyKeepMs)
        .run();
    conn.prepare(
            "INSERT INTO idempotency_keys (user_id, operation, idem_key, request_hash, state, created_at) "
            "VALUES (?, ?, ?, ?, 'running', ?) ON CONFLICT DO NOTHING")
        .bindAll(user, ctx.op.id, key, requestHash, ctx.now)
        .run();
    // Another instance claimed it after this one looked: look again once it has committed.
    if (conn.changes() == 0) throw db::BusyError("clave de idempotencia tomada por otra solicitud");
    return true;
  });
  // false means an earlier request finished meanwhile and its stored answer is already in ctx.
  if (!claimed) return;

  try {
    auto finish = [&] {
      runHandler(ctx);
      // Only a 2xx answer is stored for replay, as a JSON body or the already encoded text.
      if (ctx.status >= 200 && ctx.status < 300) {
        conn.prepare(
                "UPDATE idempotency_keys SET state = 'done', status = ?, body = ? "
                "WHERE user_id = ? AND operation = ? AND idem_key = ?")
            .bindAll(ctx.status, ctx.replyBody ? std::optional<std::string>(ctx.replyBody->dump()) : ctx.replyText,
                     user, ctx.op.id, key)
            .run();
      }
    };
    // The stored answer commits with the handler's own changes, so a replay never disagrees with them.
    if (ctx.op.transaction)
      conn.transaction(finish);
    else
      finish();
  } catch (...) {
    // A refused or failed first attempt leaves nothing behind; the same key may be sent again.
    conn.prepare("DELETE FROM idempotency_keys WHERE user_id = ? AND operation = ? AND idem_key = ?")
        .bindAll(user, ctx.op.id, key)
        .run();
    // The original error goes on to dispatch, which turns it into the answer.
    throw;
  }
}

void Pipeline::runHandler(Context& ctx) {
  // Writing operations run inside a transaction, Serializable unless declared locksFirst; GET and
  // operations with transaction off call the handler directly.
  if (ctx.op.transaction && ctx.req.method != "GET")
    app_.db.connection().transaction([&] { ctx.op.handler(ctx); },
                                     ctx.op.locksFirst ? db::Isolation::ReadCommitted : db::Isolation::Serializable);
  else
    ctx.op.handler(ctx);
}

// Fields appear only once known: op after routing, user and session after authentication, company
// after validation, code on any error. ms is rounded to two decimals, so 12.3456 is logged as
// 12.35.
void Pipeline::log(const Context* ctx, const Request& req, const Response& res, double ms, const std::string& code) {
  // Only what identifies the request: never headers, bodies, query strings, tokens or codes.
  nlohmann::json line = {
      {"t", isoUtc(app_.clock.nowMs())},
      {"method", req.method},
      // A path is as long as the client likes; the log keeps its start.
      {"path", req.path.size() > kLoggedPathMax ? req.path.substr(0, kLoggedPathMax) + "…" : req.path},
      {"status", res.status},
      {"ms", std::round(ms * 100) / 100},
      {"ip", req.remoteAddr},
  };
  if (ctx) {
    line["op"] = ctx->op.id;
    if (ctx->principal) {
      line["user"] = ctx->principal->session.userId;
      line["session"] = ctx->principal->session.id;
    }
    if (ctx->companyId) line["company"] = *ctx->companyId;
  }
  if (!code.empty()) line["code"] = code;
  // Invalid UTF-8, from a path for instance, is replaced rather than thrown while logging.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  // One write per line and no lock: a waiting queue of workers on a log mutex starves some of them,
  // while a single write of a short line is never interleaved with another.
  ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

}  // namespace tesela::http
