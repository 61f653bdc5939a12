/*
 * Declares the request shapes the documents handlers read and the JSON builders they answer with.
 * Each read function returns one plain struct filled in wire.cpp, and each builder takes store
 * records.
 */
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/documents/rules.h"
#include "modules/documents/store.h"

// Requests of documents read and checked, and records turned into the contract's JSON.
namespace tesela::modules::documents::wire {

// filter carries view, sort, search, limit and cursor for the store; page keeps the requested
// limit that page() uses again.
struct ListQuery {
  store::ListFilter filter;
  http::PageRequest page;
};
ListQuery readList(const http::Context& ctx);

// Upload request. sizeBytes stays 0 and documentId stays empty when the body lacks them or they
// fail checks.
struct Intent {
  std::string purpose, fileName, mimeType, sha256;
  std::optional<std::string> documentId;
  int64_t sizeBytes = 0;
};
Intent readIntent(const http::Context& ctx);

struct Create {
  std::string uploadId, title, category, confidentiality;
  bool isTemplate = false;
  std::optional<std::string> brandId, projectId, companyContactId, description, keywords;
};
Create readCreate(const http::Context& ctx);

struct NewVersion {
  int64_t version = 0;
  std::string uploadId;
  std::optional<std::string> changeNote;
};
NewVersion readNewVersion(const http::Context& ctx);

// version is the integer sent alongside the changes, and patch holds only the fields present in
// the body.
struct Patch {
  int64_t version = 0;
  store::Patch patch;
};
Patch readPatch(const http::Context& ctx);

int64_t readVersion(const http::Context& ctx);

// expiresAt is empty for a share without expiry; when set, it is later than the request time.
struct ShareIn {
  std::string access;
  std::optional<int64_t> expiresAt;
};
ShareIn readShare(const http::Context& ctx);

struct Instantiate {
  std::string title, category;
  std::optional<std::string> projectId, companyContactId;
};
Instantiate readInstantiate(const http::Context& ctx);

std::string readDisposition(const http::Context& ctx);

nlohmann::json summary(const store::Document& d);
nlohmann::json detail(const store::Document& d, const std::vector<store::Version>& versions, const DocumentFlags& f);
nlohmann::json page(const std::vector<store::Document>& rows, const ListQuery& q, int retentionDays);
nlohmann::json shares(const std::vector<store::Share>& rows, int64_t now);
nlohmann::json candidates(const std::vector<std::pair<std::string, std::string>>& rows);
nlohmann::json brands(const std::vector<store::Brand>& rows);

}  // namespace tesela::modules::documents::wire
