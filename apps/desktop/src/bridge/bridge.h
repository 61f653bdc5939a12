#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <stdexcept>
#include <string>

namespace tesela::bridge {

using Json = nlohmann::json;

// A command's failure: the page receives `text` as a plain string.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why the bridge itself refused a call; the page receives these texts as they are.
std::string refusalText(const std::string& command);
std::string argumentErrorText(const std::string& command, const std::string& argument);

using Handler = std::function<Json(const Json& args)>;
// Answers a call: ok with the JSON result, or not ok with a JSON string (the error text).
using Reply = std::function<void(bool ok, const Json& value)>;
// Runs a task on the window's thread.
using Poster = std::function<void(std::function<void()>)>;

enum class Runs { OnMainThread, OffMainThread };

// Calls from the page by name with a JSON object of named arguments. Only the names in the
// permission set reach a handler; required string arguments are checked before the handler runs.
class CommandBridge {
 public:
  CommandBridge(std::set<std::string> permissions, Poster toMain);
  ~CommandBridge();

  void add(const std::string& name, Handler handler, Runs runs = Runs::OnMainThread,
           std::set<std::string> requiredStrings = {});

  // Called on the window's thread; reply is always called on the window's thread.
  void call(const std::string& name, const Json& args, Reply reply);
  // Same, from a raw message {"command": name, "args": {...}}; reply gets the JSON text
  // {"ok":true,"value":…} or {"ok":false,"error":"…"}.
  void callMessage(const std::string& message, std::function<void(std::string)> reply);

  const std::set<std::string>& permissions() const { return permissions_; }

 private:
  struct Command {
    Handler handler;
    Runs runs;
    std::set<std::string> requiredStrings;
  };
  std::set<std::string> permissions_;
  std::map<std::string, Command> commands_;
  Poster toMain_;
  std::shared_ptr<bool> alive_;
};

}  // namespace tesela::bridge
