#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tesela::db {
class Connection;
}

namespace tesela::modules::documents::store {

// Who is looking: the confidentiality filter and the flags depend on it.
struct Viewer {
  std::string userId;
  std::vector<std::string> readable;  // companies where the person holds documents:read
  std::vector<std::string> admin;     // companies where the person holds documents:admin
  int64_t now = 0;
};

struct Document {
  std::string id, companyId, title, category, confidentiality, ownerUserId, ownerName;
  std::optional<std::string> description, keywords, brandId, brandName, projectId, projectName, companyContactId,
      companyContactName, currentFilename, myShare;
  bool isTemplate = false;
  int64_t currentVersionNo = 0, createdAt = 0, updatedAt = 0, version = 0;
  std::optional<int64_t> deletedAt, purgeAfter;
};

struct Version {
  std::string id, documentId, originalFilename, mimeType, sha256, storageKey, createdByName;
  std::optional<std::string> changeNote;
  int64_t versionNo = 0, sizeBytes = 0, createdAt = 0;
};

struct Share {
  std::string id, documentId, userId, userName, access;
  std::optional<int64_t> expiresAt, revokedAt;
};

struct Upload {
  std::string id, companyId, userId, purpose, fileName, mimeType, sha256, status;
  std::optional<std::string> documentId, detectedType, registeredDocumentId;
  int64_t sizeBytes = 0, createdAt = 0, expiresAt = 0;
};

struct Brand {
  std::string id, companyId, name;
  std::optional<std::string> defaultLegalEntityId, logoDocumentId;
  int64_t version = 0;
};

// ---- Library
struct ListFilter {
  std::string view = "active";  // active | templates | trash | shared_with_me
  std::vector<std::string> companies;
  std::optional<std::string> q;  // folded
  std::optional<std::string> category, projectId, companyContactId;
  std::string sort = "updated_desc";  // updated_desc | title_asc | relevance
  // The last row: (rank, updatedAt, id); by title, the id alone places it.
  std::optional<std::tuple<int64_t, int64_t, std::string>> after;
  int limit = 50;
};
std::vector<Document> list(db::Connection& conn, const Viewer& v, const ListFilter& f);
// The document when the viewer may see it; nothing otherwise.
std::optional<Document> find(db::Connection& conn, const Viewer& v, const std::string& id);
// The person's rights over the libraries as they stand now, for a reader other than the caller.
Viewer viewerFor(db::Connection& conn, const std::string& userId, int64_t now);
// Of `ids`, those the viewer may read, each with its current file name.
std::map<std::string, std::string> fileNamesAmong(db::Connection& conn, const Viewer& v, const std::vector<std::string>& ids);
std::vector<Version> versions(db::Connection& conn, const std::string& documentId);
std::optional<Version> version(db::Connection& conn, const std::string& documentId, const std::string& versionId);
std::optional<Version> currentVersion(db::Connection& conn, const std::string& documentId);
std::optional<std::string> documentOfVersion(db::Connection& conn, const std::string& versionId);

struct NewDocument {
  std::string id, companyId, title, category, confidentiality, ownerUserId;
  std::optional<std::string> brandId, projectId, companyContactId, description, keywords;
  bool isTemplate = false;
};
void insertDocument(db::Connection& conn, const NewDocument& d, int64_t now);
// Appends the next version (versions only grow) and makes it current.
void insertVersion(db::Connection& conn, const std::string& documentId, const Version& v, const std::string& createdBy,
                   int64_t now);
// Title, description, keywords and the file names, folded, for search.
void refreshSearch(db::Connection& conn, const std::string& documentId);

struct Patch {
  std::optional<std::string> title, category, confidentiality;
  std::optional<std::optional<std::string>> description, keywords, projectId, companyContactId;
};
void update(db::Connection& conn, const std::string& id, const Patch& p, int64_t now);
void moveToTrash(db::Connection& conn, const std::string& id, int64_t now, int64_t purgeAfter);
void restore(db::Connection& conn, const std::string& id, int64_t now);
// Removes the document with its versions, shares and links; answers the stored file names.
std::vector<std::string> remove(db::Connection& conn, const std::string& id);
// Documents whose time in the trash ended before `now`.
std::vector<std::string> expiredInTrash(db::Connection& conn, int64_t now, int limit);

// ---- Shares
std::vector<Share> shares(db::Connection& conn, const std::string& documentId);
void putShare(db::Connection& conn, const std::string& id, const std::string& documentId, const std::string& userId, const std::string& access,
              std::optional<int64_t> expiresAt, const std::string& by, int64_t now);
bool revokeShare(db::Connection& conn, const std::string& documentId, const std::string& userId, int64_t now);
// People with documents:read in the company, but the owner.
std::vector<std::pair<std::string, std::string>> candidates(db::Connection& conn, const std::string& companyId,
                                                            const std::string& ownerUserId);
bool readsDocuments(db::Connection& conn, const std::string& userId, const std::string& companyId);

// ---- Uploads and links
void insertUpload(db::Connection& conn, const Upload& u);
std::optional<Upload> upload(db::Connection& conn, const std::string& id);
// pending → complete; false when another request completed it first.
bool completeUpload(db::Connection& conn, const std::string& id, const std::string& detectedType);
void markRegistered(db::Connection& conn, const std::string& id, const std::string& documentId);
void insertLink(db::Connection& conn, const std::string& tokenHash, const std::string& sessionId,
                const std::string& versionId, const std::string& disposition, int64_t expiresAt);
struct Link {
  std::string sessionId, versionId, documentId, disposition;
  int64_t expiresAt = 0;
};
std::optional<Link> link(db::Connection& conn, const std::string& tokenHash);

// ---- Brands
std::vector<Brand> brands(db::Connection& conn, const std::vector<std::string>& companies);
std::optional<Brand> brand(db::Connection& conn, const std::string& id);
bool clientOf(db::Connection& conn, const std::string& companyContactId, const std::string& companyId);

}  // namespace tesela::modules::documents::store
