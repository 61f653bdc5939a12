#pragma once
#include <string>

#include "http/api.h"
#include "modules/channel/hub.h"
#include "modules/channel/items.h"
#include "modules/channel/rules.h"

namespace tesela {
struct App;
}

// One function per operation of the route table, and the few steps they share.
namespace tesela::modules::channel::handlers {

struct Module {
  App& app;
  Hub hub;
};

// The channel when the person is one of its members; 404 otherwise, whatever their permissions.
Channel load(Module& m, const http::Context& ctx);
// The same for a write: the channel stays locked until the write commits.
Channel loadForWrite(Module& m, const http::Context& ctx);
// Refuses writes to an archived channel.
void requireActive(const Channel& c);
// The companies of the person, whose items they may see beside General ones.
std::vector<std::string> readerCompanies(const http::Context& ctx);
bool holdsCorporate(const http::Context& ctx, const std::string& permission);
// The channel as the person sees it.
nlohmann::json detail(Module& m, const http::Context& ctx, const Channel& c);
// Logs an event of the channel for its live streams.
void emit(Module& m, const http::Context& ctx, const std::string& channelId, const std::string& type,
          const std::optional<std::string>& entityId = std::nullopt, const std::optional<int64_t>& seq = std::nullopt);

void list(Module& m, http::Context& ctx);
void get(Module& m, http::Context& ctx);
void update(Module& m, http::Context& ctx);
void preferences(Module& m, http::Context& ctx);
void createDirect(Module& m, http::Context& ctx);
void read(Module& m, http::Context& ctx);
void typing(Module& m, http::Context& ctx);
void revisions(Module& m, http::Context& ctx);
void exportFile(Module& m, http::Context& ctx);
void stream(Module& m, http::Context& ctx);

void messages(Module& m, http::Context& ctx);
void send(Module& m, http::Context& ctx);
void edit(Module& m, http::Context& ctx);
void remove(Module& m, http::Context& ctx);
void convertToTask(Module& m, http::Context& ctx);

// The item when the person may see it: an item of a company they do not belong to does not exist
// for them.
Item loadItem(Module& m, const Channel& c, const http::Context& ctx);
nlohmann::json itemJson(Module& m, const http::Context& ctx, const Channel& c, const Item& i);
nlohmann::json reloadItem(Module& m, const http::Context& ctx, const Channel& c, const std::string& id);
// An item write of an active channel, on a live item, at the version the writer saw.
Item loadForChange(Module& m, const http::Context& ctx, const Channel& c, int64_t version);
// The writer has seen what they wrote; the history, the audit and the stream hear of it.
void written(Module& m, const http::Context& ctx, const Channel& c, const std::string& itemId,
             const std::string& event, const std::string& what);

void items(Module& m, http::Context& ctx);
void itemCounts(Module& m, http::Context& ctx);
void item(Module& m, http::Context& ctx);
void createItem(Module& m, http::Context& ctx);
void convertToItem(Module& m, http::Context& ctx);
void updateItem(Module& m, http::Context& ctx);
void transitionItem(Module& m, http::Context& ctx);
void moveItem(Module& m, http::Context& ctx);
void trashItem(Module& m, http::Context& ctx);
void restoreItem(Module& m, http::Context& ctx);
void seeItem(Module& m, http::Context& ctx);
void itemComments(Module& m, http::Context& ctx);
void addItemComment(Module& m, http::Context& ctx);
void itemToTask(Module& m, http::Context& ctx);
void attachToItem(Module& m, http::Context& ctx);
void removeAttachment(Module& m, http::Context& ctx);
void addReminder(Module& m, http::Context& ctx);
void cancelReminder(Module& m, http::Context& ctx);
void reviewNow(Module& m, http::Context& ctx);
void completeReview(Module& m, http::Context& ctx);

}  // namespace tesela::modules::channel::handlers
