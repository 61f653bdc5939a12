#pragma once
#include <cstdio>
#include <string>

// The demo group's companies and people, which every module's demo data refers to.
namespace tesela::seed {

inline constexpr const char* kTslp = "c0000000-0000-4000-8000-000000000001";
inline constexpr const char* kAcme = "c0000000-0000-4000-8000-000000000002";
inline constexpr const char* kCazl = "c0000000-0000-4000-8000-000000000003";
inline constexpr const char* kDireccion = "u0000000-0000-4000-8000-000000000001";
inline constexpr const char* kAsistente = "u0000000-0000-4000-8000-000000000002";
inline constexpr const char* kEquipo = "u0000000-0000-4000-8000-000000000003";
inline constexpr const char* kNuevo = "u0000000-0000-4000-8000-000000000004";
inline constexpr const char* kTemporal = "u0000000-0000-4000-8000-000000000005";

// A fixed demo id: a one-letter prefix per kind of record and a number ("t" and 3 for a task).
inline std::string demoId(const char* prefix, int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s0000000-0000-4000-8000-%012d", prefix, n);
  return buf;
}

}  // namespace tesela::seed
