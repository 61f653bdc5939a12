// Measures the host for `make bench`: process start to the page's first paint, and the resident
// memory of the host with every web-view process it started. Prints one JSON line.
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/commands.h"
#include "app/context.h"
#include "platform/gtk/gtk_window.h"

using namespace tesela;

namespace {

// Seconds since the epoch at which this process started (to the kernel's clock tick).
double processStartEpoch() {
  std::ifstream stat("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) start = std::stoull(field);
  }
  // The start is counted from boot; the boot clock read now converts it to wall-clock time.
  struct timespec boot {}, wall {};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_REALTIME, &wall);
  const double sinceStart =
      boot.tv_sec + boot.tv_nsec / 1e9 - static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return wall.tv_sec + wall.tv_nsec / 1e9 - sinceStart;
}

long pssOf(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

struct Memory {
  long rssKiB = 0, pssKiB = 0;
  int processes = 0;
};

// Resident memory of this process and all its descendants (the web view's processes).
Memory treeMemory() {
  std::map<int, int> parent;
  std::map<int, long> rss;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) parent[pid] = std::atoi(line.c_str() + 5);
      if (line.rfind("VmRSS:", 0) == 0) rss[pid] = std::atol(line.c_str() + 6);
    }
  }
  closedir(proc);
  Memory m;
  for (const auto& [pid, kib] : rss) {
    for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == getpid()) {
        m.rssKiB += kib;
        m.pssKiB += pssOf(pid);
        ++m.processes;
        break;
      }
    }
  }
  return m;
}

}  // namespace

int main() {
  const double started = processStartEpoch();
  char home[] = "/tmp/tesela-probe-XXXXXX";
  if (!mkdtemp(home)) return 2;
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
  auto since = [&] {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long>((ts.tv_sec + ts.tv_nsec / 1e9 - started) * 1000.0);
  };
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
