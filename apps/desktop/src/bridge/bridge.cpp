/*
 * Dispatches page calls to registered handlers by name. callMessage parses the raw JSON message
 * and hands the command and its arguments to call. call refuses names that are not permitted or
 * not registered, checks the argument object and its required strings, then runs the handler
 * either at once or on a detached thread whose reply is posted back through the Poster. A shared
 * flag lets detached threads drop their replies once the bridge is gone.
 */
#include "bridge/bridge.h"

#include <nlohmann/json.hpp>
#include <thread>

namespace tesela::bridge {

std::string refusalText(const std::string& command) {
  return "La orden «" + command + "» no está permitida en esta ventana.";
}

std::string argumentErrorText(const std::string& command, const std::string& argument) {
  return "La orden «" + command + "» necesita el argumento «" + argument + "» como texto.";
}

CommandBridge::CommandBridge(std::set<std::string> permissions, Poster toMain)
    : permissions_(std::move(permissions)), toMain_(std::move(toMain)), alive_(std::make_shared<bool>(true)) {}

// Marks the bridge dead; threads still running see this through their weak pointers and skip the
// reply.
CommandBridge::~CommandBridge() { *alive_ = false; }

// Adding a name again replaces the earlier handler.
void CommandBridge::add(const std::string& name, Handler handler, Runs runs, std::set<std::string> requiredStrings) {
  commands_[name] = Command{std::move(handler), runs, std::move(requiredStrings)};
}

namespace {
// Turns a thrown exception into a failed result whose value is the exception's text.
void runHandler(const Handler& handler, const Json& args, bool& ok, Json& value) {
  try {
    value = handler(args);
    ok = true;
  } catch (const std::exception& e) {
    value = std::string(e.what());
    ok = false;
  }
}
}  // namespace

void CommandBridge::call(const std::string& name, const Json& args, Reply reply) {
  auto it = commands_.find(name);
  // A name must be both permitted and registered; lacking either gives the same refusal.
  if (!permissions_.count(name) || it == commands_.end()) return reply(false, refusalText(name));
  if (!args.is_object()) return reply(false, "Los argumentos de la orden «" + name + "» deben ser un objeto.");
  for (const auto& key : it->second.requiredStrings) {
    auto a = args.find(key);
    if (a == args.end() || !a->is_string()) return reply(false, argumentErrorText(name, key));
  }
  if (it->second.runs == Runs::OnMainThread) {
    bool ok = false;
    Json value;
    runHandler(it->second.handler, args, ok, value);
    return reply(ok, value);
  }
  // Slow commands (downloads) run apart so that the window keeps answering.
  std::thread([handler = it->second.handler, args, reply = std::move(reply), toMain = toMain_,
               alive = std::weak_ptr<bool>(alive_)]() mutable {
    // The handler and arguments were copied into the thread, so it does not depend on the caller's
    // objects.
    bool ok = false;
    Json value;
    runHandler(handler, args, ok, value);
    // Replies only while the bridge lives; otherwise the result is discarded.
    if (auto a = alive.lock(); a && *a) {
      toMain([reply = std::move(reply), ok, value = std::move(value)] { reply(ok, value); });
    }
  }).detach();
}

void CommandBridge::callMessage(const std::string& message, std::function<void(std::string)> reply) {
  // Wraps a result as {"ok":…,"value"|"error":…}; invalid UTF-8 in strings is replaced during dump
  // instead of throwing.
  auto answer = [reply = std::move(reply)](bool ok, const Json& value) {
    Json out = {{"ok", ok}};
    out[ok ? "value" : "error"] = value;
    reply(out.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  // Parsed without exceptions: malformed text comes back as a discarded value.
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    return answer(false, std::string("El mensaje para el anfitrión no es válido."));
  }
  // Missing or null args become an empty object; any other non-object is left for call to refuse.
  Json args = parsed.contains("args") ? parsed["args"] : Json::object();
  if (args.is_null()) args = Json::object();
  call(parsed["command"].get<std::string>(), args, answer);
}

}  // namespace tesela::bridge
