// Measures the host for `make bench`: process start to the page's first paint, and the resident
// memory of the host with every web-view process it started. Prints one JSON line.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/context.h"
#include "platform/gtk/gtk_window.h"
#include "probe_measure.h"

using namespace tesela;
using namespace tesela::probe;

int main() {
  const double started = processStartEpoch();
  char home[] = "/tmp/tesela-probe-XXXXXX";
  if (!mkdtemp(home)) return 2;
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
  auto since = [&] { return msSince(started); };
  nlohmann::json out;
  out["mainMs"] = since();
  platform::initToolkit();
  out["toolkitMs"] = since();
  auto context = app::buildContext(bundle::embeddedTable());
  bridge::CommandBridge bridge(context.permissions, platform::postToMain);
  platform::PageServices services = platform::desktopServices();
  app::registerShellOpen(bridge, services.openExternal);
  app::registerHostCommands(bridge, vault::openPlatformVault(),
                            std::make_shared<updater::Updater>(context.updater, updater::curlHttpGet()),
                            [](const std::string&, const std::string&) {}, [] {}, platform::postToMain);
  platform::GtkWebViewWindow window(context, bridge, services);
  out["windowMs"] = since();
  window.load(context.window.startPath);
  const bool painted = window.waitFor(
      [&] {
        std::string r = window.evaluate(
            "const p = performance.getEntriesByName('first-contentful-paint')[0];"
            "return p && document.getElementById('root').childElementCount > 0 ? performance.timeOrigin + p.startTime : 0",
            2000);
        double at = std::atof(r.c_str());
        if (at <= 0) return false;
        out["firstPaintMs"] = static_cast<long>(at - started * 1000.0);
        return true;
      },
      30000);
  if (!painted) out["firstPaintMs"] = nullptr;
  // Where the time goes: the page's navigation start and its DOM ready, from process start.
  std::string nav = window.evaluate(
      "const n = performance.getEntriesByType('navigation')[0];"
      "return [performance.timeOrigin, n ? n.domContentLoadedEventEnd : 0]");
  auto marks = nlohmann::json::parse(nav, nullptr, false);
  if (marks.is_array() && marks.size() == 2) {
    out["navigationStartMs"] = static_cast<long>(marks[0].get<double>() - started * 1000.0);
    out["domReadyMs"] = static_cast<long>(marks[0].get<double>() + marks[1].get<double>() - started * 1000.0);
  }
  // The app's own first view, which replaces the page's loading mark once the saved data is read.
  window.waitFor(
      [&] {
        const std::string r = window.evaluate(
            "const v = document.getElementById('root').firstElementChild;"
            "return v && !v.classList.contains('boot') ? performance.timeOrigin + performance.now() : 0",
            2000);
        const double at = std::atof(r.c_str());
        if (at > 0) out["appViewMs"] = static_cast<long>(at - started * 1000.0);
        return at > 0;
      },
      30000);
  window.waitFor([] { return false; }, 1500);  // let the page settle before counting memory
  Memory m = treeMemory();
  out["rssMiB"] = static_cast<long>(m.rssKiB / 1024);  // shared pages counted in each process
  out["pssMiB"] = static_cast<long>(m.pssKiB / 1024);  // shared pages divided among them
  out["processes"] = m.processes;
  std::printf("%s\n", out.dump().c_str());
  window.close();
  std::filesystem::remove_all(home);
  return painted ? 0 : 1;
}
