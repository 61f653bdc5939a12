/*
 * Reads and checks notification requests and builds their JSON replies. Readers gather problems
 * per field, through http::Fields or a local issue list, so several fields can fail in one
 * validation error; replies turn epoch-millisecond times into ISO UTC strings and take labels and
 * desktop titles from the kinds catalogue.
 */
#include "modules/notifications/wire.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "http/json_writer.h"
#include "modules/crm/rules.h"
#include "modules/notifications/rules.h"
#include "modules/notifications/texts.h"

namespace tesela::modules::notifications::wire {
namespace {

using nlohmann::json;

// An absent time stays absent instead of becoming the epoch.
std::optional<std::string> instant(const std::optional<int64_t>& ms) {
  if (!ms) return std::nullopt;
  return isoUtc(*ms);
}

// Missing or null reads as false; a non-boolean also reads as false but leaves an issue on that
// field.
bool flag(http::Fields& f, const json& body, const std::string& name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    f.issue(name, texts::kYesNo);
    return false;
  }
  return it->get<bool>();
}

}  // namespace

ListQuery readList(const http::Context& ctx) {
  ListQuery q;
  std::vector<http::Issue> issues;
  // Without a status the list shows unread notices.
  q.status = ctx.query("status").value_or("unread");
  if (q.status != "unread" && q.status != "all" && q.status != "archived")
    issues.push_back({"status", "Valor no válido (se admite: unread, all, archived)."});
  if (auto c = ctx.query("companyId")) {
    if (!isUuid(*c)) issues.push_back({"companyId", "La empresa no es válida."});
    q.companyId = *c;
  }
  if (!issues.empty()) http::failValidation(issues);
  q.page = http::readPage(ctx, 100, 30);
  return q;
}

Selection readSelection(const http::Context& ctx, bool allowAll) {
  const auto& body = ctx.body();
  http::Fields f(body);
  Selection s;
  // A true `all` wins over `ids`, which are then not read. A non-boolean `all` leaves its issue
  // and falls through, so ids are checked and reported too.
  if (allowAll && flag(f, body, "all")) {
    auto it = body.find("before");
    // `before` must be a string crm::parseInstant accepts; otherwise allBefore stays empty and the
    // issue is raised.
    const auto at = it != body.end() && it->is_string() ? crm::parseInstant(it->get<std::string>()) : std::nullopt;
    if (!at) f.issue("before", texts::kBeforeRequired);
    s.allBefore = at;
    f.done();
    return s;
  }
  auto it = body.find("ids");
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > 100) {
    // With allowAll and no ids field the message offers both forms; any other bad shape gets the
    // list message.
    f.issue("ids", allowAll && it == body.end() ? texts::kAllOrIds : texts::kIdsInvalid);
  } else {
    for (const auto& v : *it) {
      // Stops at the first bad id so the list gets a single issue.
      if (!v.is_string() || v.get_ref<const std::string&>().size() > 64) {
        f.issue("ids", texts::kIdsInvalid);
        break;
      }
      s.ids.push_back(v.get<std::string>());
    }
  }
  f.done();
  return s;
}

PreferencesInput readPreferences(const http::Context& ctx) {
  const auto& body = ctx.body();
  http::Fields f(body);
  PreferencesInput in;
  in.version = f.integer("version");
  auto w = body.find("windowsEnabled");
  if (w == body.end() || !w->is_boolean()) f.issue("windowsEnabled", texts::kYesNo);
  else in.windowsEnabled = w->get<bool>();
  auto m = body.find("mutedKinds");
  if (m == body.end() || !m->is_array() || m->size() > 50) {
    f.issue("mutedKinds", texts::kKindsList);
  } else {
    for (size_t i = 0; i < m->size(); ++i) {
      const auto& v = (*m)[i];
      // A non-string entry counts as an unknown kind; each problem is reported at its index, such
      // as mutedKinds.2.
      const auto* kind = v.is_string() ? kindOf(v.get_ref<const std::string&>()) : nullptr;
      const std::string path = "mutedKinds." + std::to_string(i);
      if (!kind) f.issue(path, texts::kKindUnknown);
      else if (!kind->mutableKind) f.issue(path, texts::kKindLocked);
      else in.mutedKinds.push_back(kind->key);
    }
  }
  f.done();
  return in;
}

int readClaimLimit(const http::Context& ctx) {
  auto it = ctx.body().find("limit");
  // Missing or null asks for 10; anything else must be an integer from 1 to 10, its type checked
  // before it is read as int64_t.
  if (it == ctx.body().end() || it->is_null()) return 10;
  if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 10)
    http::failValidation({{"limit", texts::kLimitRange}});
  return static_cast<int>(it->get<int64_t>());
}

std::string page(const std::vector<store::Row>& rows, bool more) {
  http::JsonWriter w;
  w.reserve(256 + rows.size() * 320).beginObject().key("items").beginArray();
  for (const auto& r : rows) {
    w.beginObject()
        .field("id", r.id)
        .field("kind", r.kind)
        .field("title", r.title)
        .field("body", r.body)
        .field("companyId", r.companyId)
        .field("linkPath", r.linkPath)
        .field("readAt", instant(r.readAt))
        .field("archivedAt", instant(r.archivedAt))
        .field("createdAt", isoUtc(r.createdAt))
        .endObject();
  }
  w.endArray().key("nextCursor");
  // A cursor goes out only when more rows exist and one is shown, built from the last row's
  // created time and id, the pair store::page takes as `before`.
  if (more && !rows.empty()) w.value(http::nextCursor(rows.back().createdAt, rows.back().id));
  else w.null();
  return w.endObject().take();
}

json preferences(const store::Preferences& p) {
  json list = json::array();
  for (const auto& k : kinds()) list.push_back({{"kind", k.key}, {"label", k.label}, {"mutable", k.mutableKind}});
  return {{"windowsEnabled", p.windowsEnabled},
          {"mutedKinds", splitKinds(p.mutedKinds)},
          {"version", p.version},
          {"kinds", std::move(list)}};
}

json claimed(bool enabled, const std::vector<store::Row>& rows) {
  json items = json::array();
  for (const auto& r : rows) {
    const auto* k = kindOf(r.kind);
    // Only id, kind and the kind's fixed title go out, never the row's title or body; a kind
    // missing from the catalogue falls back to a generic title.
    items.push_back({{"id", r.id}, {"kind", r.kind}, {"windowsTitle", k ? k->windowsTitle : "Nuevo aviso"}});
  }
  return {{"enabled", enabled}, {"items", std::move(items)}};
}

}  // namespace tesela::modules::notifications::wire
