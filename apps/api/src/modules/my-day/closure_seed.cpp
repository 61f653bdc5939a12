/*
 * Seeds demo daily closures for two companies over the thirteen days before today. Each row goes
 * through the same store calls the real flow uses: insert a draft with a fresh snapshot, set its
 * texts, then submit, reopen and review as its wanted end state requires.
 */
#include <string>
#include <vector>

#include "core/timezone.h"
#include "db/database.h"
#include "modules/my-day/closure_store.h"
#include "modules/my-day/closure_wire.h"
#include "modules/my-day/module.h"
#include "seed/people.h"

namespace tesela::modules::my_day {

using namespace tesela::seed;
namespace cs = closures::store;

void seedClosures(db::Connection& conn, int64_t nowMs) {
  const int64_t today = tz::localDay(nowMs);
  struct Demo {
    const char* company;
    int dayOffset;
    const char* status;  // draft, submitted, reviewed, reopened (sent again after one reopening)
    const char* notes;
  };
  std::vector<Demo> demo;
  // Offsets run from -13 to -1. The first company gets one entry per day (13) and the second every
  // day but yesterday (12), so 25 closures are seeded in all.
  for (int offset = -13; offset <= -1; ++offset) {
    const char* tslp = offset == -1 ? "reviewed" : offset == -2 ? "draft" : offset == -3 ? "reopened"
                       : offset == -7                         ? "submitted"
                                                              : "reviewed";
    demo.push_back({kTslp, offset, tslp, offset == -7 ? "Quedó pendiente la firma del contrato de la bodega." : nullptr});
    // Acme's yesterday is left without a closure.
    if (offset != -1) demo.push_back({kAcme, offset, offset == -2 ? "submitted" : "reviewed", nullptr});
  }
  int n = 0;
  for (const auto& d : demo) {
    const std::string day = tz::civilFromDays(today + d.dayOffset);
    // Every step is stamped from 19:00 of that day plus a few minutes (texts +1, submit +2, reopen
    // +10, resubmit +15, review +60), so the recorded times keep their order.
    const int64_t evening = tz::instantOf(today + d.dayOffset, 19 * 60);
    // n counts across both companies in push order, so ids take 101 to 125 and the two companies'
    // entries for one day sit next to each other.
    const std::string id = demoId("9", 100 + ++n);
    const auto s = closures::wire::snapshot(cs::facts(conn, d.company, day), d.company, day, evening);
    cs::insertDraft(conn, id, d.company, day, s.json, s.counts, kAsistente, evening);
    const std::string status = d.status;
    // Drafts get notes but no next steps; every other status gets both.
    cs::setTexts(conn, id, d.notes ? std::optional<std::string>(d.notes) : std::optional<std::string>("Día sin novedades."),
                 status == "draft" ? std::nullopt : std::optional<std::string>("Seguimiento con proveedores mañana."),
                 evening + 60'000);
    if (status == "draft") continue;
    cs::submit(conn, id, kAsistente, evening + 120'000);
    // A reopened closure goes back to draft and is submitted again, so it ends submitted with one
    // reopening counted.
    if (status == "reopened") {
      cs::reopen(conn, id, "Faltó anotar el pago al proveedor de audio.", evening + 600'000);
      cs::submit(conn, id, kAsistente, evening + 900'000);
    }
    // Only the first company's yesterday gets a review comment, since the second company has no
    // closure for that day.
    if (status == "reviewed")
      cs::review(conn, id, kDireccion, d.dayOffset == -1 ? std::optional<std::string>("Gracias, todo claro.") : std::nullopt,
                 evening + 3'600'000);
  }
}

}  // namespace tesela::modules::my_day
