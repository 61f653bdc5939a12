/*
 * Request handlers for direct channels: listing, detail, settings, preferences, opening a pair's
 * channel, read marks, typing, revisions, export and the live stream. Reading handlers start with
 * load. Writing handlers start with loadForWrite, which locks the channel before reading it, so
 * concurrent writes to one channel run one after another. Writers then read input through wire,
 * check the version, write through store, audit, and call emit to append an event for live
 * streams. Answers come from detail, which joins the reader's unread count, reply wait, open items
 * and member presence.
 */
#include "modules/channel/handlers.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "db/database.h"
#include "http/audit.h"
#include "http/stream.h"
#include "modules/channel/store.h"
#include "modules/channel/texts.h"
#include "modules/channel/wire.h"

namespace tesela::modules::channel::handlers {

using http::Context;

Channel load(Module& m, const Context& ctx) {
  auto c = store::find(m.app.db.connection(), ctx.params.at("id"));
  // A non-member gets the same 404 as for a missing channel.
  if (!c || !c->member(ctx.userId())) http::failNotFound();
  return *c;
}

Channel loadForWrite(Module& m, const Context& ctx) {
  // The lock comes before the read, so the returned channel cannot change under this request until
  // it commits.
  store::lock(m.app.db.connection(), ctx.params.at("id"));
  return load(m, ctx);
}

void requireActive(const Channel& c) {
  if (c.archived()) http::fail(texts::kArchived);
}

std::vector<std::string> readerCompanies(const Context& ctx) {
  std::vector<std::string> out;
  for (const auto& m : ctx.principal->memberships) out.push_back(m.companyId);
  // Built from the principal's memberships, sorted by company id.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

int64_t openItems(db::Connection& conn, const Channel& c, const std::vector<std::string>& companies) {
  int64_t open = 0;
  // A tally counts when it has no company (General) or a company of the reader's. For example,
  // General 2, company A 3 and company B 4 give 5 to a member of A only.
  for (const auto& t : store::itemTallies(conn, c.id))
    if (!t.companyId || std::find(companies.begin(), companies.end(), *t.companyId) != companies.end()) open += t.open;
  return open;
}

}  // namespace

bool holdsCorporate(const Context& ctx, const std::string& permission) {
  const auto& held = ctx.principal->corporatePermissions;
  return std::find(held.begin(), held.end(), permission) != held.end();
}

nlohmann::json detail(Module& m, const Context& ctx, const Channel& c) {
  auto& conn = m.app.db.connection();
  return wire::channel(c, ctx.userId(), store::unreadCount(conn, c, ctx.userId()),
                       awaitingReply(c, store::lastMessage(conn, c.id, true), ctx.now),
                       openItems(conn, c, readerCompanies(ctx)), holdsCorporate(ctx, kAdmin),
                       [&m](const std::string& user) { return m.hub.online(user); });
}

void emit(Module& m, const Context& ctx, const std::string& channelId, const std::string& type,
          const std::optional<std::string>& entityId, const std::optional<int64_t>& seq) {
  // Only appends to the channel's event log, stamped with the request time; streams learn of it
  // from the log.
  store::appendEvent(m.app.db.connection(), channelId, type, entityId, seq, ctx.now);
}

void list(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  nlohmann::json out = nlohmann::json::array();
  const auto companies = readerCompanies(ctx);
  // Each channel costs its own queries for unread count, last message and waiting state.
  for (const auto& c : store::channelsOf(conn, ctx.userId()))
    out.push_back(wire::summary(c, ctx.userId(), store::unreadCount(conn, c, ctx.userId()),
                                store::lastMessage(conn, c.id, false),
                                store::waitingOn(conn, c.id, ctx.userId(), companies)));
  ctx.reply(200, out);
}

void get(Module& m, Context& ctx) { ctx.reply(200, detail(m, ctx, load(m, ctx))); }

void update(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  const auto in = wire::readSettings(ctx, c);
  // The current detail is built only if checkVersion calls the lambda.
  http::checkVersion(in.version, c.version, [&] { return detail(m, ctx, c); });
  if (in.status) {
    // A status change needs the corporate admin permission and skips requireActive. An equal
    // status writes nothing but is still audited and emitted.
    if (!holdsCorporate(ctx, kAdmin)) http::failForbidden();
    if (*in.status != c.status) store::updateStatus(conn, c, *in.status, ctx.now);
  } else {
    // Settings changes are refused on an archived channel.
    requireActive(c);
    store::updateSettings(conn, c, in.title, in.noReplyHours, ctx.now);
  }
  http::audit(conn, ctx, in.status ? "direct_channel.status" : "direct_channel.settings", std::nullopt, c.id);
  emit(m, ctx, c.id, "channel.updated");
  // Read again after the write so the answer carries the new version.
  ctx.reply(200, detail(m, ctx, *store::find(conn, c.id)));
}

void preferences(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const auto c = loadForWrite(m, ctx);
  // load has already refused non-members, so member() finds the caller here.
  const Member& me = *c.member(ctx.userId());
  const auto in = wire::readPreferences(ctx, me);
  http::checkVersion(in.version, me.version, [&] { return detail(m, ctx, c); });
  // Preferences are saved without an audit entry or a stream event.
  store::updatePreferences(conn, c.id, in.preferences);
  ctx.reply(200, detail(m, ctx, *store::find(conn, c.id)));
}

void createDirect(Module& m, Context& ctx) {
  auto& conn = m.app.db.connection();
  const std::string other = wire::readOtherUser(ctx);
  if (other == ctx.userId()) http::fail(texts::kSameUser);
  if (!store::activePerson(conn, other)) http::fail(texts::kOtherUserInvalid);
  // An existing channel of the pair answers 200 instead of creating a second one, so repeated
  // requests are idempotent.
  if (const auto existing = store::channelOfPair(conn, ctx.userId(), other))
    return ctx.reply(200, detail(m, ctx, *store::find(conn, *existing)));
  const std::string id = crypto::uuid();
  store::insertChannel(conn, id, ctx.userId(), {ctx.userId(), other}, ctx.now);
  http::audit(conn, ctx, "direct_channel.create", std::nullopt, id);
  emit(m, ctx, id, "channels.changed");
  ctx.reply(201, detail(m, ctx, *store::find(conn, id)));
}

void read(Module& m, Context& ctx) {
  const auto c = loadForWrite(m, ctx);
  // The mark is clamped to the last sequence: a seq of 120 on a channel whose lastSeq is 100
  // records 100.
  const int64_t seq = std::min(wire::readSeq(ctx), c.lastSeq);
  // An event is emitted only when markRead reports a change.
  if (store::markRead(m.app.db.connection(), c.id, ctx.userId(), seq)) emit(m, ctx, c.id, "read.updated", ctx.userId(), seq);
  ctx.noContent();
}

void typing(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  // On an archived channel the request still answers 204 but publishes nothing. Typing goes
  // straight to the hub and not through the event log.
  if (!c.archived()) Hub::publishTyping(m.app, c.id, ctx.userId());
  ctx.noContent();
}

void revisions(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  const auto q = wire::readRevisionQuery(ctx);
  ctx.reply(200, wire::revisions(store::revisions(m.app.db.connection(), c.id, q.entityType, q.entityId)));
}

namespace {

std::string exportMessages(const std::vector<Message>& rows, const std::string& format, const Channel& c,
                           const std::string& readerId) {
  std::string out;
  if (format == "csv") {
    // Every row gets the sequence, a UTC timestamp, the author, the company and the body. A
    // message with no author shows "Aviso", and a deleted one shows a placeholder instead of its
    // body.
    out = "seq,fecha,autor,empresa,mensaje\r\n";
    for (const auto& msg : rows)
      out += std::to_string(msg.seq) + "," + csvCell(isoUtc(msg.createdAt)) + "," +
             csvCell(msg.authorName.value_or("Aviso")) + "," + csvCell(msg.companyId.value_or("")) + "," +
             csvCell(msg.deletedAt ? "Mensaje eliminado" : msg.body.value_or("")) + "\r\n";
    return out;
  }
  // Any format other than "csv" gives Markdown, with bodies written as they are.
  out = "# " + displayTitle(c, readerId) + "\n\n";
  for (const auto& msg : rows)
    out += "- **" + msg.authorName.value_or("Aviso") + "** (" + isoUtc(msg.createdAt) + "): " +
           (msg.deletedAt ? "_Mensaje eliminado_" : msg.body.value_or("")) + "\n";
  return out;
}

// The live items the reader may see, open ones first, each in the manual order.
std::string exportItems(Module& m, const Context& ctx, const Channel& c, bool csv) {
  const Member* other = c.other(ctx.userId());
  std::vector<Item> rows;
  // "list" rows come before "done" rows, so open items are first. A limit of the largest int64
  // fetches each view whole.
  for (const char* view : {"list", "done"}) {
    store::ItemFilter filter;
    filter.view = view;
    // An empty string stands in for the other user when the channel has no other member.
    for (auto& i : store::items(m.app.db.connection(), c.id, ctx.userId(), other ? other->userId : "",
                                readerCompanies(ctx), filter, ctx.now, std::numeric_limits<int64_t>::max()))
      rows.push_back(std::move(i));
  }
  std::string out = csv ? "numero,titulo,estado\r\n" : "# Pendientes de " + displayTitle(c, ctx.userId()) + "\n\n";
  for (const auto& i : rows) {
    if (csv) out += std::to_string(i.number) + "," + csvCell(i.title) + "," + csvCell(statusLabel(i.status)) + "\r\n";
    else out += "- #" + std::to_string(i.number) + " " + i.title + " (" + statusLabel(i.status) + ")\n";
  }
  return out;
}

}  // namespace

void exportFile(Module& m, Context& ctx) {
  const auto c = load(m, ctx);
  const auto q = wire::readExportQuery(ctx);
  const bool csv = q.format == "csv";
  // For example, messages as CSV are named "canal-directo-conversacion.csv", and items as Markdown
  // "canal-directo-pendientes.md".
  const std::string name = std::string("canal-directo-") + (q.what == "messages" ? "conversacion" : "pendientes") +
                           (csv ? ".csv" : ".md");
  std::string body;
  // Any value of what other than "messages" exports items.
  if (q.what == "messages") body = exportMessages(store::allMessages(m.app.db.connection(), c.id), q.format, c, ctx.userId());
  else body = exportItems(m, ctx, c, csv);
  http::audit(m.app.db.connection(), ctx, "direct_channel.export", std::nullopt, c.id);
  ctx.replyFile(csv ? "text/csv; charset=utf-8" : "text/markdown; charset=utf-8", name, std::move(body));
}

void stream(Module& m, Context& ctx) {
  // A standard event-source reader resumes with Last-Event-ID; an explicit cursor wins.
  std::optional<int64_t> cursor;
  const auto sent = ctx.query("cursor");
  // A cursor query parameter wins even when it is empty. Then raw is empty and Last-Event-ID is
  // ignored.
  const std::string raw = sent ? *sent : ctx.header("Last-Event-ID");
  if (!raw.empty()) {
    cursor = parseCursor(raw);
    // An unparsable cursor, or one past the last logged event, is refused. If the log ends at 50,
    // a cursor of 51 fails.
    if (!cursor || *cursor > store::logBounds(m.app.db.connection()).last) http::fail(texts::kBadCursor);
  }
  // Without a cursor, the hub gets nullopt.
  m.hub.attach(ctx.openStream(m.app.streams), cursor);
}

}  // namespace tesela::modules::channel::handlers
