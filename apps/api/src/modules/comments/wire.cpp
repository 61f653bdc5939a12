/*
 * Converts between HTTP JSON and the comment types. It reads the body and version of a draft or
 * edit through `http::Fields` and reads the optional mention list. It also writes the comment
 * JSON, including the `canEdit` and `canDelete` flags that mirror the handlers' checks.
 */
#include "modules/comments/wire.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/text.h"
#include "http/scope.h"
#include "modules/comments/texts.h"

namespace tesela::modules::comments {

using nlohmann::json;

namespace {

std::string readBody(const http::Context& ctx, http::Fields& f) {
  // The text is trimmed after `Fields` has read it, so a body made only of spaces passes the read
  // but ends up empty.
  std::string text = trim(f.text("body", 5000, 1, texts::kBodyMissing));
  // Example: `"body": "   "` trims to "" and is reported as missing. A body with no `body` key at
  // all is left to what `f.text` already did with it.
  if (text.empty() && ctx.body().contains("body")) f.issue("body", texts::kBodyMissing);
  return text;
}

}  // namespace

Draft readDraft(const http::Context& ctx) {
  http::Fields f(ctx.body());
  Draft d{readBody(ctx, f)};
  // `done` is called only after every field has been read.
  f.done();
  return d;
}

namespace wire {

EditInput readEdit(const http::Context& ctx) {
  http::Fields f(ctx.body());
  EditInput in;
  in.version = f.integer("version");
  in.draft.body = readBody(ctx, f);
  f.done();
  return in;
}

std::optional<std::vector<std::string>> readMentions(const http::Context& ctx) {
  const json& body = ctx.body();
  auto it = body.find("mentions");
  // Absent and null both mean "leave the mentions unchanged", while an empty array clears them in
  // `setMentions`.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_array() || it->size() > 50)
    http::failValidation({{"mentions", "Debe ser una lista de hasta 50 personas."}});
  std::vector<std::string> ids;
  for (const auto& v : *it)
    if (v.is_string()) ids.push_back(v.get<std::string>());
  return ids;
}

json comment(const http::Context& ctx, const Host& host, const store::Comment& c) {
  json mentions = json::array();
  for (const auto& m : c.mentions) mentions.push_back({{"id", m.id}, {"displayName", m.displayName}});
  const bool mine = c.authorId == ctx.userId();
  return {{"id", c.id},
          {"entityType", c.entityType},
          {"entityId", c.entityId},
          {"companyId", c.companyId},
          {"author", {{"id", c.authorId}, {"displayName", c.authorName}}},
          {"body", c.body},
          {"mentions", std::move(mentions)},
          {"createdAt", isoUtc(c.createdAt)},
          {"editedAt", c.editedAt ? json(isoUtc(*c.editedAt)) : json(nullptr)},
          {"version", c.version},
          {"canEdit", mine},
          {"canDelete", mine || http::holds(*ctx.principal, c.companyId, host.adminPermission)}};
}

json list(const http::Context& ctx, const Host& host, const std::vector<store::Comment>& comments) {
  json items = json::array();
  for (const auto& c : comments) items.push_back(comment(ctx, host, c));
  return {{"items", std::move(items)}};
}

}  // namespace wire
}  // namespace tesela::modules::comments
