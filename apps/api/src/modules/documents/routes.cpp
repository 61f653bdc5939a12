/*
 * Builds the route table of the documents module. Each entry links an operation id, method and
 * path to a handler, along with the gates the HTTP layer applies first: company use, permission,
 * idempotency header, transaction, body size, and whether the body is streamed to a file. Handlers
 * that need more than the route's permission, such as edit rights on one document, check it
 * themselves.
 */
#include "core/app.h"
#include "modules/documents/handlers.h"
#include "modules/documents/module.h"

namespace tesela::modules::documents {

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using namespace handlers;
  // Adapts each two-argument handler to the one-argument form the table expects. app is captured
  // by reference, so it must outlive the returned operations.
  auto h = [&app](void (*fn)(App&, http::Context&)) { return [&app, fn](http::Context& ctx) { fn(app, ctx); }; };
  const std::string base = "/api/v1/documents", doc = base + "/{id}", files = "/api/v1/files";
  const auto R = CompanyUse::Required;
  // The same configured maximum bounds both upload routes, and createIntent also checks declared
  // sizes against it.
  const auto uploadLimit = static_cast<size_t>(app.settings.uploadMaxBytes);
  // Entries with R need a company in the request; the file routes set CompanyUse::Ignore because
  // they reach the handler with only an upload id or token.
  return {
      {.id = "documents.list", .method = "GET", .path = base, .handler = h(list), .permission = kRead},
      {.id = "documents.get", .method = "GET", .path = doc, .handler = h(get), .permission = kRead},
      // Uploads name the company they go to; the handler says which one is missing in the library's words.
      {.id = "documents.uploads.create", .method = "POST", .path = base + "/upload-intents",
       .handler = h(createIntent)},
      {.id = "documents.create", .method = "POST", .path = base, .handler = h(create), .company = R,
       .permission = kRead, .idempotency = http::Idempotency::Header},
      {.id = "documents.versions.create", .method = "POST", .path = doc + "/versions", .handler = h(addVersion),
       .company = R, .permission = kRead},
      {.id = "documents.update", .method = "PATCH", .path = doc, .handler = h(patch), .company = R,
       .permission = kRead},
      {.id = "documents.trash", .method = "POST", .path = doc + "/trash", .handler = h(trash), .company = R,
       .permission = kRead},
      {.id = "documents.restore", .method = "POST", .path = doc + "/restore", .handler = h(restore), .company = R,
       .permission = kUpdate},
      {.id = "documents.delete", .method = "DELETE", .path = doc, .handler = h(remove), .company = R,
       .permission = kAdmin, .transaction = false},
      {.id = "documents.instantiate", .method = "POST", .path = doc + "/instantiate", .handler = h(instantiate),
       .company = R, .permission = kCreate, .idempotency = http::Idempotency::Header},
      {.id = "documents.links.create", .method = "POST", .path = doc + "/versions/{versionId}/download-link",
       .handler = h(downloadLink), .company = R, .permission = kRead},
      {.id = "documents.shares.list", .method = "GET", .path = doc + "/shares", .handler = h(listShares),
       .permission = kRead},
      {.id = "documents.shares.candidates", .method = "GET", .path = doc + "/share-candidates",
       .handler = h(shareCandidates), .permission = kRead},
      {.id = "documents.shares.put", .method = "PUT", .path = doc + "/shares/{userId}", .handler = h(putShare),
       .company = R, .permission = kRead},
      {.id = "documents.shares.revoke", .method = "DELETE", .path = doc + "/shares/{userId}",
       .handler = h(revokeShare), .company = R, .permission = kRead},
      {.id = "documents.brands.list", .method = "GET", .path = "/api/v1/brands", .handler = h(brands)},
      // The bytes of an upload are written to disk as they arrive; the handler checks and keeps them.
      {.id = "documents.uploads.put", .method = "PUT", .path = files + "/uploads/{uploadId}",
       .handler = h(uploadDirect), .company = CompanyUse::Ignore, .maxBody = uploadLimit, .bodyToFile = true},
      // The signed address carries its own authority and no session; its declared size bounds the body.
      {.id = "documents.uploads.signed", .method = "PUT", .path = files + "/signed/{uploadId}",
       .handler = h(uploadSigned), .auth = http::Auth::None, .company = CompanyUse::Ignore, .maxBody = uploadLimit,
       .bodyToFile = true,
       .bodyLimit =
           [](const http::Request& req) -> uint64_t {
             // Reads the declared size from the request before the handler runs, so it is
             // available while the body is written to disk.
             const std::string* size = req.param("size");
             // A missing, empty or non-digit size, or one longer than 15 digits, gives 0; for
             // example, size=2048 gives 2048 and size=2k gives 0.
             if (!size || size->empty() || size->size() > 15 || size->find_first_not_of("0123456789") != std::string::npos)
               return 0;
             // At most 15 digits means stoull cannot overflow.
             return std::stoull(*size);
           }},
      {.id = "documents.files.get", .method = "GET", .path = files + "/{token}", .handler = h(download),
       .company = CompanyUse::Ignore},
  };
}

}  // namespace tesela::modules::documents
