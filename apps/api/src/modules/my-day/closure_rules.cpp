/*
 * Implements the closure's status moves, the reopen rule, the per-reader filtering of the stored
 * snapshot and counts, and the export file name. None of it touches storage; transition is the
 * only function that can raise an HTTP failure.
 */
#include "modules/my-day/closure_rules.h"

#include <nlohmann/json.hpp>

#include "http/api.h"
#include "modules/my-day/texts.h"

namespace tesela::modules::my_day::closures {
namespace {

using nlohmann::json;

json denied() { return {{"status", "not_permitted"}}; }

}  // namespace

// Refresh and SaveTexts keep a draft a draft. Every other pairing, such as Review on a draft or
// Reopen on a reviewed closure, breaks out of the switch and reaches http::fail.
std::string transition(const std::string& status, Action action) {
  switch (action) {
    case Action::Refresh:
    case Action::SaveTexts:
      if (status == "draft") return "draft";
      break;
    case Action::Submit:
      if (status == "draft") return "submitted";
      break;
    case Action::Review:
      if (status == "submitted") return "reviewed";
      break;
    case Action::Reopen:
      if (status == "submitted") return "draft";
      break;
  }
  http::fail(texts::kClosureTransition);
}

bool mayReopen(bool approve, bool update, const std::optional<std::string>& submittedBy, const std::string& userId) {
  // An approver may always reopen. Otherwise the caller needs update and must be the recorded
  // sender, so a closure without submittedBy can be reopened only by an approver.
  return approve || (update && submittedBy && *submittedBy == userId);
}

json forReader(const std::optional<std::string>& stored, const Reader& r) {
  if (!stored) return nullptr;
  // With exceptions turned off, unparsable text yields a discarded value, which fails is_object
  // and returns null just like a version mismatch.
  json s = json::parse(*stored, nullptr, false);
  if (!s.is_object() || s.value("snapshotVersion", 0) != kSnapshotVersion) return nullptr;
  if (!r.tasks) {
    s["progress"] = denied();
    s["blockers"] = denied();
    s["overdueCount"] = nullptr;
  }
  if (!r.finance) s["payments"] = denied();
  // The approvals marker is written only when pendingDecisions is an object, so a snapshot without
  // that block gets none.
  if (!r.approvals && s.contains("pendingDecisions") && s["pendingDecisions"].is_object())
    s["pendingDecisions"]["approvals"] = denied();
  return s;
}

Counts countsFor(const Counts& stored, const Reader& r) {
  Counts c = stored;
  // proposals is never zeroed by any of the three permissions.
  if (!r.tasks) c.completed = c.blockers = 0;
  if (!r.finance) c.payments = 0;
  if (!r.approvals) c.approvals = 0;
  return c;
}

std::string exportName(const std::string& companyCode, const std::string& date) {
  std::string code;
  for (const char ch : companyCode)
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-') code += ch;
  std::string day;
  for (const char ch : date)
    if ((ch >= '0' && ch <= '9') || ch == '-') day += ch;
  // For example, a code "A&B 1" keeps "AB1", and a code with no allowed characters falls back to
  // "empresa".
  return "cierre-" + (code.empty() ? std::string("empresa") : code) + "-" + day + ".md";
}

}  // namespace tesela::modules::my_day::closures
