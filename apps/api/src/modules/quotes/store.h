#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesela::db {
class Connection;
}

// Every SQL statement of quotes. Values are always bound.
namespace tesela::modules::quotes::store {

struct Item {
  std::string id, description, unit, quantity, unitPrice, discountPct, lineTotal, lineTax;
  std::optional<std::string> catalogItemId, taxRateId, unitCost;
};

struct Version {
  std::string id, quoteId, companyContactId, currency, validUntil;
  int64_t versionNo = 1;
  std::optional<std::string> brandId, issuerLegalEntityId, scopeText, termsText, internalNotes;
  std::string subtotal, discountTotal, taxTotal, total, costTotal, estimatedMargin;
  bool costsComplete = true;
  std::optional<std::string> estimatedMarginPct;
  std::vector<Item> items;
};

struct Quote {
  std::string id, companyId, number, title, status, currentVersionId, createdBy;
  std::optional<std::string> projectId;
  std::string clientName;  // read with the quote
  int64_t version = 1, createdAt = 0, updatedAt = 0;
  Version current;
};

struct Issuer {
  std::string id, companyId, legalName, status;
  bool isDefault = false;
};

// The company's next quote number (1, 2, …), taken inside the caller's transaction.
int64_t nextNumber(db::Connection& conn, const std::string& companyId);
void insertQuote(db::Connection& conn, const Quote& q, int64_t now);
// The quote's title and its current version's content and lines, replaced; the quote's version rises.
void saveDraft(db::Connection& conn, const Quote& q, int64_t now);
// A quote not in the trash, with its current version and lines.
std::optional<Quote> findQuote(db::Connection& conn, const std::string& id);
void trash(db::Connection& conn, const std::string& id, int64_t now);

struct ListRow {
  std::string id, number, title, status, clientName, total, currency;
  int64_t version = 0, updatedAt = 0;
};
// Newest change first; `after` is the last row's (updatedAt, id).
std::vector<ListRow> list(db::Connection& conn, const std::string& companyId,
                          const std::optional<std::pair<int64_t, std::string>>& after, int limit);

std::vector<Issuer> issuers(db::Connection& conn, const std::string& companyId);
std::optional<Issuer> findIssuer(db::Connection& conn, const std::string& id);
// The company of a client relation (not deleted nor merged), brand or catalogue concept.
std::optional<std::string> clientCompany(db::Connection& conn, const std::string& id);
std::optional<std::string> brandCompany(db::Connection& conn, const std::string& id);
// The company of a project not in the trash.
std::optional<std::string> projectCompany(db::Connection& conn, const std::string& id);
std::string companyName(db::Connection& conn, const std::string& id);
std::optional<std::string> conceptCompany(db::Connection& conn, const std::string& id);

}  // namespace tesela::modules::quotes::store
