#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace tesela::platform {

// The host cannot start; runtimeMissing when the web-view runtime is not installed.
struct StartError : std::runtime_error {
  StartError(const std::string& what, bool missing = false) : std::runtime_error(what), runtimeMissing(missing) {}
  bool runtimeMissing;
};

// What the page services ask of the operating system.
struct PageServices {
  std::function<void(const std::string& url)> openExternal;  // default browser, mail or phone program
  std::function<void(const std::string& path)> openFile;     // a saved file in its default program
  std::function<void(const std::string& title, const std::string& body)> notify;
};

// The one window with its web view, behind which each platform's toolkit sits.
class WebViewWindow {
 public:
  virtual ~WebViewWindow() = default;
  virtual void load(const std::string& path) = 0;  // a path of the bundle
  virtual int run() = 0;                           // until the window is closed
};

}  // namespace tesela::platform
