#pragma once
#include <set>
#include <string>

#include "app/policy.h"
#include "bundle/bundle.h"
#include "updater/updater.h"

namespace tesela::app {

struct WindowSettings {
  std::string label = "main";
  std::string title = "Tesela";
  int width = 1280, height = 800;
  int minWidth = 1024, minHeight = 640;
  bool centred = true, resizable = true, decorated = true;
  // The window opens at the root: the bundle serves its start page there, and the interface's
  // router shows sign-in or My Day for it.
  std::string startPath = "/";
  std::string startPage = "/index.html";
  std::string iconPath = "/icons/icon-192.png";
};

// Everything the window needs, fixed when the program is built.
struct AppContext {
  std::string identifier = "mx.tesela.app";
  std::string productName = "Tesela";
  std::string version;
  std::string origin = "tesela://app";  // the private origin of the bundle
  std::string apiBaseUrl;
  WindowSettings window;
  PolicyHosts policy;
  bundle::Bundle bundle;
  std::set<std::string> permissions;
  updater::UpdaterConfig updater;
};

// Host commands the page may call; anything else is refused by the bridge.
std::set<std::string> windowPermissions();

// The context from this build's settings and the given bundle table.
AppContext buildContext(bundle::Table table);

// Build settings (apps/desktop/CMakeLists.txt).
struct BuildSettings {
  const char* version;
  const char* apiUrl;
  const char* filesUrl;
  const char* updatePublicKey;
};
BuildSettings buildSettings();

}  // namespace tesela::app
