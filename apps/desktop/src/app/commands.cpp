/*
 * Registers the desktop host's bridge commands. registerHostCommands wires three session-token
 * commands to a shared vault and two update commands to a shared updater, giving each a thread
 * choice, and for some an argument name list. registerShellOpen adds one command that passes a URL
 * to the opener only after externallyOpenable accepts it. The handlers answer JSON null when they
 * have nothing to report.
 */
#include "app/commands.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace tesela::app {

using Json = nlohmann::json;
using bridge::Runs;

void registerHostCommands(bridge::CommandBridge& b, std::shared_ptr<vault::TokenVault> vault,
                          std::shared_ptr<updater::Updater> updater, updater::Launcher launch,
                          std::function<void()> exitProgram, bridge::Poster toMain) {
  b.add("session_token_get", [vault](const Json&) -> Json {
    auto token = vault->get();
    // A missing token answers JSON null rather than an empty string.
    return token ? Json(*token) : Json(nullptr);
  });
  b.add(
      "session_token_set",
      [vault](const Json& args) -> Json {
        // at throws when "token" is missing, and get_ref throws when it is not a string, so the
        // vault never receives a non-string value.
        vault->set(args.at("token").get_ref<const std::string&>());
        return nullptr;
      },
      Runs::OnMainThread, {"token"});
  b.add("session_token_delete", [vault](const Json&) -> Json {
    vault->remove();
    return nullptr;
  });
  b.add(
      "update_check",
      [updater](const Json&) -> Json {
        auto found = updater->check();
        // No update gives null, and missing notes become null inside the answer.
        if (!found) return nullptr;
        return Json{{"version", found->version}, {"notes", found->notes ? Json(*found->notes) : Json(nullptr)}};
      },
      Runs::OffMainThread);
  b.add(
      "update_install",
      [updater, launch, exitProgram, toMain](const Json&) -> Json {
        auto installed = updater->install(launch);
        // When nothing was installed, null is returned and the program keeps running.
        if (!installed) return nullptr;
        // The installer replaces this program and starts it again: step aside at once.
        toMain(exitProgram);
        return nullptr;
      },
      Runs::OffMainThread);
}

bool externallyOpenable(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http" || scheme == "https") return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  return (scheme == "mailto" || scheme == "tel") && url.size() > colon + 1;
}

void registerShellOpen(bridge::CommandBridge& b, std::function<void(const std::string&)> open) {
  b.add(
      "shell_open",
      [open](const Json& args) -> Json {
        const auto& url = args.at("url").get_ref<const std::string&>();
        // A refused URL throws CommandError before open is ever called.
        if (!externallyOpenable(url)) throw bridge::CommandError("Solo se abren fuera direcciones http, https, mailto o tel.");
        open(url);
        return nullptr;
      },
      Runs::OnMainThread, {"url"});
}

}  // namespace tesela::app
