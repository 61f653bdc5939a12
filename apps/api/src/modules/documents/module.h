#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela {
struct App;
struct Settings;
}
namespace tesela::db {
class Connection;
}

// Documents: each company's library with versions, confidentiality, shares, templates and trash;
// three-step uploads and short-lived download links.
namespace tesela::modules::documents {

inline constexpr const char* kRead = "documents:read";
inline constexpr const char* kCreate = "documents:create";
inline constexpr const char* kUpdate = "documents:update";
inline constexpr const char* kAdmin = "documents:admin";

std::vector<http::Operation> operations(App& app);

// A document the person may read, for the modules that link one (task attachments, evidence).
struct Linkable {
  std::string id, companyId, title;
  bool inTrash = false;
};
std::optional<Linkable> readable(App& app, const http::Context& ctx, const std::string& documentId);
// The document a version belongs to, when the person may read it.
std::optional<Linkable> readableVersion(App& app, const http::Context& ctx, const std::string& versionId);

// Of `ids`, the documents `userId` may read now by the rights they hold, each with its current file
// name: for readers other than the caller, such as the other member of a channel.
std::map<std::string, std::string> readableBy(db::Connection& conn, const std::string& userId,
                                              const std::vector<std::string>& ids, int64_t nowMs);

// Removes the documents whose time in the trash ended, with their files. Answers how many.
int purgeExpired(App& app, int64_t nowMs);

// Brands, templates and a library of small real files across companies, categories and levels.
void seed(db::Connection& conn, const Settings& settings, int64_t nowMs);

}  // namespace tesela::modules::documents
