/*
 * Builds the desktop app's context from the compiled build settings and the bundled interface
 * table, and throws runtime_error on a bad configuration. It checks that the version parses and
 * that the bundle holds the start page. It then derives the origins allowed for connections and
 * images, the command names the window may call, and the updater's endpoint, key, current version
 * and platform keys.
 */
#include "app/context.h"

#include <stdexcept>

#include "updater/semver.h"

namespace tesela::app {

// Seven names: the five host commands, plus shell_open and file_save.
std::set<std::string> windowPermissions() {
  return {"session_token_get", "session_token_set", "session_token_delete", "update_check", "update_install",
          "shell_open", "file_save"};
}

AppContext buildContext(bundle::Table table) {
  const BuildSettings s = buildSettings();
  // window and policy start defaulted, so the start page checked below is the window's default.
  AppContext c{.version = s.version, .apiBaseUrl = s.apiUrl, .window = {}, .policy = {}, .bundle = bundle::Bundle(table), .permissions = {}, .updater = {}};
  if (!updater::parseVersion(c.version)) throw std::runtime_error("la versión del programa no es válida: " + c.version);
  if (!c.bundle.find(c.window.startPage)) throw std::runtime_error("la interfaz no trae su página de inicio");
  const std::string api = originOf(s.apiUrl);
  // An empty files URL (first character zero) falls back to the API URL.
  const std::string files = originOf(*s.filesUrl ? s.filesUrl : s.apiUrl);
  // An empty origin from either URL means it could not be parsed.
  if (api.empty() || files.empty()) throw std::runtime_error("la dirección del servidor no es válida");
  c.policy.connect = {api, files};
  // Connections may go to both origins, but images only to the files origin.
  c.policy.image = {files};
  c.permissions = windowPermissions();
  std::string base = s.apiUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  c.apiBaseUrl = base;
  c.updater.endpoint = base + "/descargas/windows/latest.json";
  c.updater.publicKey = s.updatePublicKey;
  c.updater.currentVersion = c.version;
#ifdef _WIN32
  // Windows builds list two platform keys and set a target. Other builds list only the Linux key
  // and keep the default target.
  c.updater.platformKeys = {"windows-x86_64", "windows-x86_64-nsis"};
  c.updater.target = "windows";
#else
  c.updater.platformKeys = {"linux-x86_64"};
#endif
  return c;
}

}  // namespace tesela::app
