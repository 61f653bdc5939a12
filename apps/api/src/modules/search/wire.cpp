/*
 * Reads the search query string into a Request and writes the grouped results as JSON. read
 * collects the problems with q, limit and modules and fails once, so one reply can name several
 * fields. answer walks the groups the handler found and builds each hit's snippet from the
 * request's terms.
 */
#include "modules/search/wire.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "http/json_writer.h"
#include "modules/search/texts.h"

namespace tesela::modules::search::wire {

Request read(const http::Context& ctx) {
  Request r;
  std::vector<http::Issue> issues;
  const std::string q = trim(ctx.query("q").value_or(""));
  const size_t length = http::textLength(q);
  // The bounds are inclusive: a q of 2 passes, a q of 1 fails.
  if (length < 2 || length > 100) issues.push_back({"q", texts::kQueryLength});
  else r.terms = terms(q);
  if (auto sent = ctx.query("limit")) {
    int limit = 0;
    // from_chars must consume the whole value, so "5x", "", " 5" and "+5" all fail, as does
    // anything outside 1 to 20.
    auto [end, ec] = std::from_chars(sent->data(), sent->data() + sent->size(), limit);
    if (ec != std::errc() || end != sent->data() + sent->size() || limit < 1 || limit > 20)
      issues.push_back({"limit", texts::kLimitRange});
    else
      r.limit = limit;
  }
  std::vector<std::string> asked;
  if (auto sent = ctx.query("modules")) {
    size_t start = 0;
    // Using <= lets an empty last piece be read, so "tasks," and an empty value both reach the key
    // "", which groupOf rejects.
    while (start <= sent->size()) {
      const auto comma = sent->find(',', start);
      const auto key = trim(sent->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      // The first unknown key ends parsing and adds a single issue.
      if (!groupOf(key)) {
        issues.push_back({"modules", texts::kModuleUnknown});
        break;
      }
      asked.push_back(key);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (!issues.empty()) http::failValidation(issues);
  // Groups follow the catalogue's order whatever order modules gives, and a key listed twice still
  // yields the group only once.
  for (const auto& g : groups())
    if (asked.empty() || std::find(asked.begin(), asked.end(), g.key) != asked.end()) r.groups.push_back(&g);
  return r;
}

std::string answer(const std::vector<Answer>& groups, const std::vector<std::string>& terms) {
  http::JsonWriter w;
  w.beginObject().key("groups").beginArray();
  for (const auto& g : groups) {
    w.beginObject().field("key", g.group->key).field("label", g.group->label).key("items").beginArray();
    for (const auto& h : g.hits) {
      // The snippet comes from the body where a word matches there, otherwise from the title.
      auto parts = snippet(h.body, terms);
      if (parts.empty()) parts = snippet(h.title, terms);
      w.beginObject()
          .field("entityType", h.entityType)
          .field("id", h.entityId)
          .field("title", h.title)
          .field("subtitle", h.subtitle)
          .field("companyId", h.companyId)
          .key("snippet")
          .beginArray();
      // Each part becomes an object {text, match}; when neither the body nor the title matches,
      // snippet is an empty array.
      for (const auto& p : parts) w.beginObject().field("text", p.text).field("match", p.match).endObject();
      w.endArray().field("linkPath", h.linkPath).endObject();
    }
    w.endArray().field("hasMore", g.hasMore).endObject();
  }
  return w.endArray().endObject().take();
}

}  // namespace tesela::modules::search::wire
