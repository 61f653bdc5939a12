// Passkeys: registration, names, revocation and identity confirmation.
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "modules/auth/ceremony.h"
#include "modules/auth/handlers.h"
#include "modules/auth/rules.h"
#include "modules/auth/texts.h"
#include "modules/auth/wire.h"

namespace tesela::modules::auth::handlers {

using http::Context;

void listPasskeys(App& app, Context& ctx) {
  // Only passkeys that are not revoked are listed, newest first.
  ctx.reply(200, wire::passkeys(store::passkeys(app.db.connection(), ctx.userId())));
}

void registrationOptions(App& app, Context& ctx) {
  const std::string origin = ceremony::originOf(app, ctx);
  const auto u = currentUser(app, ctx);
  // Sent as the list of credentials the browser should not register again for this account.
  const auto exclude = store::credentialIds(app.db.connection(), u.id);
  // The challenge is bound to this session and user, so it cannot be used to register from another
  // session.
  const std::string challenge = ceremony::newChallenge(app, ctx, "register", origin, ctx.session().id, u.id);
  ctx.reply(200, wire::registrationOptions(u, challenge, origin, exclude));
}

void registerPasskey(App& app, Context& ctx) {
  const auto in = wire::readNewPasskey(ctx);
  auto p = ceremony::verifyRegistration(app, ctx, *in.credential);
  auto& conn = app.db.connection();
  // This check also sees revoked passkeys and other people's, so a credential id can never be
  // stored twice.
  if (store::credentialExists(conn, p.credentialId)) http::fail(texts::kPasskeyAlreadyRegistered);
  p.id = crypto::uuid();
  p.deviceName = in.deviceName;
  store::insertPasskey(conn, p, ctx.now);
  http::audit(conn, ctx, "auth.passkey.register", std::nullopt, p.id);
  // The answer re-reads the stored row rather than echoing the input.
  ctx.reply(201, wire::passkey(*store::passkey(conn, p.id, ctx.userId())));
}

void renamePasskey(App& app, Context& ctx) {
  const auto in = wire::readRename(ctx);
  auto& conn = app.db.connection();
  const auto p = store::passkey(conn, ctx.params.at("id"), ctx.userId());
  if (!p) http::failNotFound();
  // A stale version is refused with the current passkey. The update also requires the same
  // version, so a change made between these two steps is not overwritten.
  http::checkVersion(in.version, p->version, [&] { return wire::passkey(*p); });
  store::renamePasskey(conn, p->id, in.deviceName, in.version);
  ctx.reply(200, wire::passkey(*store::passkey(conn, p->id, ctx.userId())));
}

void revokePasskey(App& app, Context& ctx) {
  auto& conn = app.db.connection();
  // A passkey that is missing, belongs to someone else or is already revoked gives 404.
  if (!store::revokePasskey(conn, ctx.params.at("id"), ctx.userId(), ctx.now)) http::failNotFound();
  http::audit(conn, ctx, "auth.passkey.revoke", std::nullopt, ctx.params.at("id"));
  ctx.noContent();
}

void stepUpOptions(App& app, Context& ctx) {
  const std::string origin = ceremony::originOf(app, ctx);
  // Only passkeys registered for this origin's host are offered, since a browser cannot use the
  // others here.
  const auto allow = store::credentialIds(app.db.connection(), ctx.userId(), rpIdOf(origin));
  if (allow.empty()) http::fail(texts::kNoPasskeys);
  const std::string challenge = ceremony::newChallenge(app, ctx, "step-up", origin, ctx.session().id, ctx.userId());
  ctx.reply(200, wire::requestOptions(challenge, origin, allow));
}

void stepUpPasskey(App& app, Context& ctx) {
  const auto& credential = wire::readCredential(ctx);
  ceremony::originOf(app, ctx);
  auto& conn = app.db.connection();
  // The assertion is checked in a short transaction of its own. verified_at is updated only after
  // that returns.
  conn.transaction(
      [&] { ceremony::verifyAssertion(app, ctx, credential, "step-up", ctx.session().id, ctx.userId()); });
  store::markVerified(conn, ctx.session().id, ctx.now);
  ctx.reply(200, wire::stepUp(app, ctx.now));
}

}  // namespace tesela::modules::auth::handlers
