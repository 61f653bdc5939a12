#pragma once
#include <string>

#include "http/api.h"
#include "modules/documents/rules.h"
#include "modules/documents/store.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the steps they share.
namespace tesela::modules::documents::handlers {

store::Viewer viewerOf(const http::Context& ctx);
// The document when the person may see it (and it is of the named company); 404 otherwise.
store::Document load(App& app, const http::Context& ctx, const std::string& id);
DocumentFlags flagsOf(const http::Context& ctx, const store::Document& d);
nlohmann::json detailOf(App& app, const http::Context& ctx, const std::string& id);

void list(App& app, http::Context& ctx);
void get(App& app, http::Context& ctx);
void create(App& app, http::Context& ctx);
void addVersion(App& app, http::Context& ctx);
void patch(App& app, http::Context& ctx);
void trash(App& app, http::Context& ctx);
void restore(App& app, http::Context& ctx);
void remove(App& app, http::Context& ctx);
void instantiate(App& app, http::Context& ctx);
void brands(App& app, http::Context& ctx);

void createIntent(App& app, http::Context& ctx);
void uploadDirect(App& app, http::Context& ctx);
void uploadSigned(App& app, http::Context& ctx);
void downloadLink(App& app, http::Context& ctx);
void download(App& app, http::Context& ctx);

void listShares(App& app, http::Context& ctx);
void shareCandidates(App& app, http::Context& ctx);
void putShare(App& app, http::Context& ctx);
void revokeShare(App& app, http::Context& ctx);

}  // namespace tesela::modules::documents::handlers
