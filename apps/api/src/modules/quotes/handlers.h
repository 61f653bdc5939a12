#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/quotes/module.h"
#include "modules/quotes/rules.h"

namespace tesela {
struct App;
}
namespace tesela::db {
class Connection;
}

// One short function per operation of quotes.
namespace tesela::modules::quotes::handlers {

void calculate(App& app, http::Context& ctx);
void listQuotes(App& app, http::Context& ctx);
void getQuote(App& app, http::Context& ctx);
void createQuote(App& app, http::Context& ctx);
void saveDraft(App& app, http::Context& ctx);
void trashQuote(App& app, http::Context& ctx);
void duplicateQuote(App& app, http::Context& ctx);
void listIssuers(App& app, http::Context& ctx);
void previewPdf(App& app, http::Context& ctx);
void getBuilderConfig(App& app, http::Context& ctx);
void listTalents(App& app, http::Context& ctx);
void saveBuilderSettings(App& app, http::Context& ctx);
void createCity(App& app, http::Context& ctx);
void updateCity(App& app, http::Context& ctx);
void deleteCity(App& app, http::Context& ctx);
void createRule(App& app, http::Context& ctx);
void updateRule(App& app, http::Context& ctx);
void deleteRule(App& app, http::Context& ctx);
void createPackage(App& app, http::Context& ctx);
void updatePackage(App& app, http::Context& ctx);
void deletePackage(App& app, http::Context& ctx);

// Each line's rate (by position) of the request's company: an unknown one is 400, an inactive rate
// or a withholding 422 TAX_RATE_INACTIVE, both with the lines' issues.
std::vector<std::optional<int64_t>> lineRates(db::Connection& conn, const http::Context& ctx,
                                              const std::vector<std::optional<std::string>>& ids);
// The calculation, or 400 at the line whose amount does not fit (422 for a total).
Calculation calculateOrFail(const std::vector<CalcLine>& lines);

}  // namespace tesela::modules::quotes::handlers
