#pragma once
#include <cstdio>
#include <string>

// The demo group's companies and people, which every module's demo data refers to.
namespace tesela::seed {

inline constexpr const char* kTslp = "c0000000-0000-4000-8000-000000000001";
inline constexpr const char* kAcme = "c0000000-0000-4000-8000-000000000002";
inline constexpr const char* kCazl = "c0000000-0000-4000-8000-000000000003";
inline constexpr const char* kDireccion = "b0000000-0000-4000-8000-000000000001";
inline constexpr const char* kAsistente = "b0000000-0000-4000-8000-000000000002";
inline constexpr const char* kEquipo = "b0000000-0000-4000-8000-000000000003";
inline constexpr const char* kNuevo = "b0000000-0000-4000-8000-000000000004";
inline constexpr const char* kTemporal = "b0000000-0000-4000-8000-000000000005";

// A fixed demo id, a real UUID: one hexadecimal digit per kind of record and a number. Kinds: c companies,
// b people, 7 tasks, 9 priorities (and daily closures from 101), a activity, e comments, f attachments,
// d documents, 4 clients, 0 approvals.
inline std::string demoId(const char* prefix, int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s0000000-0000-4000-8000-%012d", prefix, n);
  return buf;
}

}  // namespace tesela::seed
