#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "bridge/bridge.h"
#include "platform/window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tesela::platform {

// Opens the toolkit; throws StartError (runtimeMissing when WebKitGTK's helpers are absent).
void initToolkit();
// Runs fn on the window's thread (safe from any thread).
void postToMain(std::function<void()> fn);
// Desktop services of this platform (default programs, freedesktop notifications).
PageServices desktopServices();
// Tells the person what to install, in a message box when a display is available.
void showRuntimeMissing(const std::string& text);

class GtkWebViewWindow final : public WebViewWindow {
 public:
  GtkWebViewWindow(const app::AppContext& context, bridge::CommandBridge& bridge, PageServices services);
  ~GtkWebViewWindow() override;
  void load(const std::string& path) override;
  int run() override;
  void close();
  // The native save dialog, from any thread but the window's: the chosen path, or nothing on cancel.
  std::optional<std::string> chooseSavePath(const std::string& suggestedName);

#ifdef TESELA_AUTOMATION
  // Test hooks; absent from release builds.
  std::string evaluate(const std::string& script, int timeoutMs = 10000);  // JSON text of the result
  bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);
  bool waitForLoad(int timeoutMs = 15000);
  bool snapshotPng(const std::string& path);
  bool confirmOpen() const;
  void answerConfirm(bool ok);
  // The name the open save dialog suggests (empty when none is open), and its answer.
  std::string saveDialogName() const;
  void answerSave(const std::optional<std::string>& path);
  std::string lastPolicy() const;
  GtkWidget* widget() const;
  WebKitWebView* view() const;
#endif

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesela::platform
