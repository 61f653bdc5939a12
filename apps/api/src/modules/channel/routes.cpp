/*
 * Builds the module's route table: every channel endpoint with its method, path, handler and
 * permission, all sharing one Module that holds the Hub. Each handler is wrapped in a closure that
 * holds a reference to that Module, so the Hub lives as long as any route does. After the list is
 * built, the stream route is switched to streaming without a transaction, and every non-GET route
 * is marked to take its locks first.
 */
#include <memory>

#include "core/app.h"
#include "modules/channel/handlers.h"
#include "modules/channel/module.h"

namespace tesela::modules::channel {

std::vector<http::Operation> operations(App& app) {
  using http::CompanyUse;
  using http::Idempotency;
  using namespace handlers;
  // Shared by the route table's handlers; its worker stops when the table is gone.
  auto module = std::shared_ptr<Module>(new Module{app, Hub(app)});
  // Turns a plain function pointer into a handler closure. Capturing module by value keeps the
  // Module alive while any handler exists.
  auto h = [module](void (*fn)(Module&, http::Context&)) {
    return [module, fn](http::Context& ctx) { fn(*module, ctx); };
  };
  // Channels are corporate: the company header plays no part, membership decides.
  auto op = [&](std::string id, std::string method, std::string path, void (*fn)(Module&, http::Context&),
                const std::string& permission) {
    // Every id gets the "channel." prefix, and every route ignores the company header and checks
    // its permission in the corporate set.
    return http::Operation{.id = "channel." + std::move(id), .method = std::move(method), .path = std::move(path),
                           .handler = h(fn), .company = CompanyUse::Ignore, .permission = permission,
                           .corporatePermission = true};
  };
  // Paths are built from these prefixes, so one is /api/v1/channels/{id} and item is that plus
  // /items/{itemId}.
  const std::string base = "/api/v1/channels", one = base + "/{id}", message = one + "/messages/{messageId}";
  const std::string items = one + "/items", item = items + "/{itemId}";
  // kRead covers reads and a member's own preferences, seen marks, read marks and typing. kCreate
  // covers messages, comments, attachments and reminders, and kUpdate covers changes to channels
  // and items. kAdmin is used only for creating a direct channel. handlers::items and
  // handlers::item are qualified because the local strings items and item hide them.
  std::vector<http::Operation> ops = {
      op("channels.list", "GET", base, list, kRead),
      op("channels.create_direct", "POST", base + "/direct", createDirect, kAdmin),
      op("channels.get", "GET", one, get, kRead),
      op("channels.update", "PATCH", one, update, kUpdate),
      op("preferences.update", "PATCH", one + "/members/me", preferences, kRead),
      op("messages.list", "GET", one + "/messages", messages, kRead),
      op("messages.send", "POST", one + "/messages", send, kCreate),
      op("messages.update", "PATCH", message, edit, kCreate),
      op("messages.delete", "DELETE", message, remove, kCreate),
      op("messages.convert_to_task", "POST", message + "/convert-to-task", convertToTask, kUpdate),
      op("messages.convert_to_item", "POST", message + "/convert", convertToItem, kCreate),
      op("items.list", "GET", items, handlers::items, kRead),
      op("items.counts", "GET", items + "/counts", itemCounts, kRead),
      op("items.get", "GET", item, handlers::item, kRead),
      op("items.create", "POST", items, createItem, kCreate),
      op("items.update", "PATCH", item, updateItem, kUpdate),
      op("items.transition", "POST", item + "/transition", transitionItem, kUpdate),
      op("items.move", "POST", item + "/move", moveItem, kUpdate),
      op("items.delete", "DELETE", item, trashItem, kUpdate),
      op("items.restore", "POST", item + "/restore", restoreItem, kUpdate),
      op("items.seen", "POST", item + "/seen", seeItem, kRead),
      op("items.comments.list", "GET", item + "/comments", itemComments, kRead),
      op("items.comments.create", "POST", item + "/comments", addItemComment, kCreate),
      op("items.convert_to_task", "POST", item + "/convert-to-task", itemToTask, kUpdate),
      op("items.attachments.create", "POST", item + "/attachments", attachToItem, kCreate),
      op("attachments.delete", "DELETE", one + "/attachments/{attachmentId}", removeAttachment, kCreate),
      op("items.reminders.create", "POST", item + "/reminders", addReminder, kCreate),
      op("reminders.cancel", "DELETE", one + "/reminders/{reminderId}", cancelReminder, kCreate),
      op("reviews.current", "GET", one + "/reviews/current", reviewNow, kRead),
      op("reviews.complete", "POST", one + "/reviews", completeReview, kUpdate),
      op("read.mark", "POST", one + "/read", read, kRead),
      op("typing.ping", "POST", one + "/typing", typing, kRead),
      op("revisions.list", "GET", one + "/revisions", revisions, kRead),
      op("channels.export", "GET", one + "/export", exportFile, kExport),
      op("stream.open", "GET", base + "/stream", stream, kRead),
  };
  // These two settings apply to the last entry, so stream.open must stay at the end of the list:
  // it streams and runs outside a transaction.
  ops.back().stream = true;
  ops.back().transaction = false;
  // Writes lock their channel, then the event counter: they wait for each other rather than fail.
  for (auto& o : ops) o.locksFirst = o.method != "GET";
  return ops;
}

}  // namespace tesela::modules::channel
