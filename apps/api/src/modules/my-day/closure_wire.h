#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/my-day/closure_store.h"

// The closures' requests read with Fields, their records written as the contract's JSON, the
// snapshot built from the day's facts, and the Markdown export.
namespace tesela::modules::my_day::closures::wire {

Reader readerOf(const http::Context& ctx, const std::string& companyId);

struct CreateInput {
  std::string date;
  std::vector<std::string> companyIds;  // empty: the request's company
};
CreateInput readCreate(const http::Context& ctx);
int64_t readVersion(const http::Context& ctx);
struct TextsInput {
  int64_t version = 0;
  std::optional<std::optional<std::string>> notes, nextSteps;  // absent: unchanged
};
TextsInput readTexts(const http::Context& ctx);
struct NoteInput {
  int64_t version = 0;
  std::optional<std::string> text;  // review comment (null when blank) or reopen reason (required)
};
NoteInput readReview(const http::Context& ctx);
NoteInput readReopen(const http::Context& ctx);
store::ListFilter readList(const http::Context& ctx);

struct Snapshot {
  std::string json;
  Counts counts;
};
Snapshot snapshot(const store::DayFacts& facts, const std::string& companyId, const std::string& day, int64_t now);

nlohmann::json closure(const http::Context& ctx, const store::Closure& c);
nlohmann::json closures(const http::Context& ctx, const std::vector<store::Closure>& list);
nlohmann::json summaries(const http::Context& ctx, const std::vector<store::Closure>& list);
// One entry per company of the day's scope (as My Day shows them).
struct DayEntry {
  std::string companyId, status;
  std::optional<std::string> closureId;
  bool canCreate = false;
};
nlohmann::json daySection(const std::vector<DayEntry>& entries);
std::string markdown(const http::Context& ctx, const store::Closure& c);

}  // namespace tesela::modules::my_day::closures::wire
