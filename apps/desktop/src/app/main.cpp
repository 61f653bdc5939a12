// tesela: the desktop host. Starts the window with the interface compiled into the program.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/commands.h"
#include "app/file_save.h"
#include "app/context.h"
#include "platform/gtk/gtk_window.h"

using namespace tesela;

namespace {

// Reports a start-up failure on standard error and gives the exit status 101 that main returns.
int startFailure(const std::string& cause) {
  std::cerr << "error al iniciar Tesela: " << cause << std::endl;
  return 101;
}

// The generated context is large; it is built on its own thread with a generous stack.
std::optional<app::AppContext> buildContextApart(std::string& error) {
  // Filled by the start-up thread and read only after it is joined.
  struct Job {
    std::optional<app::AppContext> context;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 8 MiB stack (8 << 20 bytes) for the thread that builds the context.
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  // A captureless lambda turned into a plain function pointer with unary +, as pthread_create
  // needs; exceptions are caught inside so none leaves the thread.
  auto body = +[](void* data) -> void* {
    auto* j = static_cast<Job*>(data);
    try {
      j->context.emplace(app::buildContext(bundle::embeddedTable()));
    } catch (const std::exception& e) {
      j->error = e.what();
    }
    return nullptr;
  };
  int rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    error = "no se pudo crear el hilo de arranque";
    return std::nullopt;
  }
  // The join waits for the body, so `job` is complete when its fields are read below.
  pthread_join(thread, nullptr);
  error = job.error;
  return std::move(job.context);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programArgs(argv + 1, argv + argc);

  // Page services and host commands first, then the context, then the window.
  try {
    // A missing WebKit runtime gets install help on standard error and, where a display exists, in
    // a dialog; every start error ends with status 101.
    platform::initToolkit();
  } catch (const platform::StartError& e) {
    if (e.runtimeMissing) {
      const std::string help =
          "Tesela necesita WebKitGTK 4.1 para mostrar su ventana y no está instalado en este equipo.\n"
          "Instálalo con: sudo apt install libwebkit2gtk-4.1-0";
      std::cerr << help << std::endl;
      platform::showRuntimeMissing(help);
    }
    return startFailure(e.what());
  }
  platform::PageServices services = platform::desktopServices();

  std::string error;
  auto context = buildContextApart(error);
  if (!context) return startFailure(error);

  try {
    // Declared before the window, so the bridge is destroyed after it.
    bridge::CommandBridge bridge(context->permissions, platform::postToMain);
    std::shared_ptr<vault::TokenVault> vault = vault::openPlatformVault();
    auto updater = std::make_shared<updater::Updater>(context->updater, updater::curlHttpGet());
    app::registerShellOpen(bridge, services.openExternal);
    // The quit callback ends the process with status 0.
    app::registerHostCommands(bridge, vault, updater, updater::detachedLauncher(programArgs),
                              [] { std::exit(0); }, platform::postToMain);

    platform::GtkWebViewWindow window(*context, bridge, services);
    // Registered once the window exists because the dialog callback holds a reference to it; the
    // dialog runs on the window's thread while the command waits off it.
    app::registerFileSave(bridge, [&window](const std::string& name) { return window.chooseSavePath(name); });
    // Load comes before run: load also shows the window, and run blocks until the window is
    // destroyed.
    window.load(context->window.startPath);
    return window.run();
  } catch (const std::exception& e) {
    return startFailure(e.what());
  }
}
