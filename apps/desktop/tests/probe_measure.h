// What the start-up probes measure, shared so that the host and the bare window it is compared
// with are timed and weighed the same way.
#pragma once
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tesela::probe {


// Seconds since the epoch at which this process started (to the kernel's clock tick).
inline double processStartEpoch() {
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

inline long pssOf(int pid) {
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
inline Memory treeMemory() {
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


// Milliseconds since `started` (seconds since the epoch).
inline long msSince(double started) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long>((ts.tv_sec + ts.tv_nsec / 1e9 - started) * 1000.0);
}

}  // namespace tesela::probe
