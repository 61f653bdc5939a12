/*
 * Shows each reader the attached files of channel records according to their own rights, and
 * checks and stores the documents a writer attaches. forReader reads the links of many records and
 * passes them to shownTo. shownTo groups the links by entity id. A link of a company the reader
 * does not belong to only raises that entity's hidden count. Every other link becomes a JSON row
 * whose title and file name are null unless the reader can open the document. check dedupes and
 * validates chosen documents before attach stores them with rising timestamps.
 */
#include "modules/channel/files.h"

#include <algorithm>

#include "core/app.h"
#include "db/database.h"
#include "modules/attachments/module.h"
#include "modules/channel/store.h"
#include "modules/channel/texts.h"
#include "modules/documents/module.h"

namespace tesela::modules::channel::files {

std::map<std::string, Shown> forReader(db::Connection& conn, const char* entityType,
                                       const std::vector<std::string>& entityIds, const std::string& readerId,
                                       int64_t now, bool removable) {
  return shownTo(conn, attachments::linkedTo(conn, entityType, entityIds), readerId, now, removable);
}

std::map<std::string, Shown> shownTo(db::Connection& conn, const std::vector<attachments::Linked>& links,
                                     const std::string& readerId, int64_t now, bool removable) {
  std::map<std::string, Shown> out;
  // No links gives an empty map at once, before any company or document lookup.
  if (links.empty()) return out;
  const auto companies = store::companiesOf(conn, readerId);
  std::vector<std::string> documentIds;
  for (const auto& a : links) documentIds.push_back(a.documentId);
  // One batched lookup for every linked document; an entry maps a readable document id to its file
  // name, which may be empty.
  const auto readable = documents::readableBy(conn, readerId, documentIds, now);
  for (const auto& a : links) {
    // operator[] creates the entry before the company test, so a record whose files are all hidden
    // still appears, with an empty list and a positive hidden count.
    auto& shown = out[a.entityId];
    if (std::find(companies.begin(), companies.end(), a.companyId) == companies.end()) {
      ++shown.hidden;
      continue;
    }
    const auto doc = readable.find(a.documentId);
    const bool accessible = doc != readable.end();
    nlohmann::json row = {{"id", a.id},
                          {"documentId", a.documentId},
                          {"companyId", a.companyId},
                          {"accessible", accessible},
                          {"title", accessible ? nlohmann::json(a.title) : nlohmann::json(nullptr)},
                          {"fileName", accessible && !doc->second.empty() ? nlohmann::json(doc->second)
                                                                          : nlohmann::json(nullptr)}};
    // The key is present only when asked for, and then it equals accessibility.
    if (removable) row["removable"] = accessible;
    shown.list.push_back(std::move(row));
  }
  return out;
}

std::vector<Chosen> check(App& app, const http::Context& ctx, const std::vector<std::string>& documentIds,
                          const std::optional<std::string>& companyId) {
  std::vector<Chosen> out;
  for (const auto& id : documentIds) {
    // A repeated id is skipped, so [A, A, B] answers two entries in first-seen order.
    if (std::any_of(out.begin(), out.end(), [&](const Chosen& c) { return c.documentId == id; })) continue;
    const auto doc = documents::readable(app, ctx, id);
    // Any single refusal ends the request through http::fail. When companyId is set, each document
    // must belong to it.
    if (!doc || doc->inTrash || (companyId && doc->companyId != *companyId)) http::fail(texts::kDocumentsInvalid);
    out.push_back({doc->id, doc->companyId, doc->title});
  }
  return out;
}

void attach(db::Connection& conn, const http::Context& ctx, const char* entityType, const std::string& entityId,
            const std::vector<Chosen>& chosen) {
  // A millisecond apart, so that they read back in the order chosen.
  int64_t at = ctx.now;
  // With now = 1000 and three documents, the links get 1000, 1001 and 1002.
  for (const auto& c : chosen)
    attachments::link(conn, c.companyId, entityType, entityId, c.documentId, c.title, "attachment", ctx.userId(),
                      at++);
}

}  // namespace tesela::modules::channel::files
