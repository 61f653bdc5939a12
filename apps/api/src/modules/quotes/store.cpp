/*
 * Holds the SQL for quotes: creating a quote with its first version, saving a draft over its
 * current version, soft-deleting, reading one quote with its current version and ordered lines,
 * paging a company's list, and looking up issuers and the companies that own related records. Each
 * column set pairs a select expression with the struct field it fills, and the same set supplies
 * both the SELECT list and the row reader. Both version writes go through writeVersion, which
 * always rewrites every line of the version. A quote row points at its current version through
 * current_version_id, and every read joins through that link.
 */
#include "modules/quotes/store.h"

#include "db/columns.h"
#include "db/database.h"

namespace tesela::modules::quotes::store {
namespace {

// The name a client relation shows: the organisation's trade or legal name, or the person's.
const char* kClientName =
    "(SELECT COALESCE(o.trade_name, o.legal_name, TRIM(p.first_name || ' ' || COALESCE(p.last_name, ''))) "
    "FROM crm_company_contacts r LEFT JOIN crm_organizations o ON o.id = r.organization_id "
    "LEFT JOIN crm_contacts p ON p.id = r.contact_id WHERE r.id = v.company_contact_id)";

// Built once on first call. The client-name expression refers to v.company_contact_id, so any
// query using these columns must join quote_versions as v. The COALESCE gives an empty string when
// the relation or all its names are missing.
const db::Columns<Quote>& quoteColumns() {
  static const auto columns = db::Columns<Quote>()
                                  .add("q.id", &Quote::id)
                                  .add("q.company_id", &Quote::companyId)
                                  .add("q.number", &Quote::number)
                                  .add("q.title", &Quote::title)
                                  .add("q.status", &Quote::status)
                                  .add("q.current_version_id", &Quote::currentVersionId)
                                  .add("q.created_by", &Quote::createdBy)
                                  .add("q.project_id", &Quote::projectId)
                                  .add(std::string("COALESCE(") + kClientName + ", '')", &Quote::clientName)
                                  .add("q.version", &Quote::version)
                                  .add("q.created_at", &Quote::createdAt)
                                  .add("q.updated_at", &Quote::updatedAt);
  return columns;
}

// Every expression is qualified with v, so the query must alias quote_versions as v. Lines are not
// part of this set; findQuote reads them separately.
const db::Columns<Version>& versionColumns() {
  static const auto columns = db::Columns<Version>()
                                  .add("v.id", &Version::id)
                                  .add("v.quote_id", &Version::quoteId)
                                  .add("v.version_no", &Version::versionNo)
                                  .add("v.company_contact_id", &Version::companyContactId)
                                  .add("v.brand_id", &Version::brandId)
                                  .add("v.issuer_legal_entity_id", &Version::issuerLegalEntityId)
                                  .add("v.currency", &Version::currency)
                                  .add("v.valid_until", &Version::validUntil)
                                  .add("v.scope_text", &Version::scopeText)
                                  .add("v.terms_text", &Version::termsText)
                                  .add("v.internal_notes", &Version::internalNotes)
                                  .add("v.subtotal", &Version::subtotal)
                                  .add("v.discount_total", &Version::discountTotal)
                                  .add("v.tax_total", &Version::taxTotal)
                                  .add("v.total", &Version::total)
                                  .add("v.cost_total", &Version::costTotal)
                                  .add("v.costs_complete", &Version::costsComplete)
                                  .add("v.estimated_margin", &Version::estimatedMargin)
                                  .add("v.estimated_margin_pct", &Version::estimatedMarginPct);
  return columns;
}

// Names are unqualified because these columns are read from quote_items alone. Position is not
// read; line order comes from the query's ORDER BY position.
const db::Columns<Item>& itemColumns() {
  static const auto columns = db::Columns<Item>()
                                  .add("id", &Item::id)
                                  .add("description", &Item::description)
                                  .add("unit", &Item::unit)
                                  .add("quantity", &Item::quantity)
                                  .add("unit_price", &Item::unitPrice)
                                  .add("discount_pct", &Item::discountPct)
                                  .add("line_total", &Item::lineTotal)
                                  .add("line_tax", &Item::lineTax)
                                  .add("catalog_item_id", &Item::catalogItemId)
                                  .add("tax_rate_id", &Item::taxRateId)
                                  .add("unit_cost", &Item::unitCost);
  return columns;
}

// With insert, the version row is created, including id, quote_id, version_no and created_at.
// Otherwise only the content and totals are overwritten, so those four never change on save. In
// both cases the lines are then written from v.items.
void writeVersion(db::Connection& conn, const Version& v, int64_t now, bool insert) {
  if (insert) {
    conn.cached(
            "INSERT INTO quote_versions (company_contact_id, brand_id, issuer_legal_entity_id, currency, valid_until, "
            "scope_text, terms_text, internal_notes, subtotal, discount_total, tax_total, total, cost_total, "
            "costs_complete, estimated_margin, estimated_margin_pct, updated_at, id, quote_id, version_no, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        ->bindAll(v.companyContactId, v.brandId, v.issuerLegalEntityId, v.currency, v.validUntil, v.scopeText,
                  v.termsText, v.internalNotes, v.subtotal, v.discountTotal, v.taxTotal, v.total, v.costTotal,
                  v.costsComplete, v.estimatedMargin, v.estimatedMarginPct, now, v.id, v.quoteId, v.versionNo, now)
        .run();
  } else {
    conn.cached(
            "UPDATE quote_versions SET company_contact_id = ?, brand_id = ?, issuer_legal_entity_id = ?, currency = ?, "
            "valid_until = ?, scope_text = ?, terms_text = ?, internal_notes = ?, subtotal = ?, discount_total = ?, "
            "tax_total = ?, total = ?, cost_total = ?, costs_complete = ?, estimated_margin = ?, "
            "estimated_margin_pct = ?, updated_at = ? WHERE id = ?")
        ->bindAll(v.companyContactId, v.brandId, v.issuerLegalEntityId, v.currency, v.validUntil, v.scopeText,
                  v.termsText, v.internalNotes, v.subtotal, v.discountTotal, v.taxTotal, v.total, v.costTotal,
                  v.costsComplete, v.estimatedMargin, v.estimatedMarginPct, now, v.id)
        .run();
    // Dropping every existing line first means the stored lines become exactly v.items, and lines
    // left out of the vector disappear.
    conn.cached("DELETE FROM quote_items WHERE quote_version_id = ?")->bind(1, v.id).run();
  }
  auto st = conn.cached(
      "INSERT INTO quote_items (id, quote_version_id, position, catalog_item_id, description, unit, quantity, "
      "unit_price, discount_pct, tax_rate_id, unit_cost, line_total, line_tax) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Positions run from 1 in vector order, so three items are stored as 1, 2 and 3. An empty vector
  // leaves the version with no lines.
  int64_t position = 0;
  for (const auto& i : v.items) {
    st->bindAll(i.id, v.id, ++position, i.catalogItemId, i.description, i.unit, i.quantity, i.unitPrice,
                i.discountPct, i.taxRateId, i.unitCost, i.lineTotal, i.lineTax)
        .run();
    // Reset lets the one cached statement be rebound for the next line.
    st->reset();
  }
}

// Binds id to the query's single placeholder and returns the first column of the first row as
// text, or nullopt when no row matches.
std::optional<std::string> companyOf(db::Connection& conn, const std::string& sql, const std::string& id) {
  auto st = conn.cached(sql);
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return st->text(0);
}

}  // namespace

// The insert makes sure a counter row exists at 0, and ON CONFLICT DO NOTHING keeps an existing
// count. The update then raises it and returns the new value, so a company's first call gives 1
// and its next gives 2.
int64_t nextNumber(db::Connection& conn, const std::string& companyId) {
  conn.cached("INSERT INTO quote_counters (company_id, last_number) VALUES (?, 0) ON CONFLICT DO NOTHING")
      ->bind(1, companyId)
      .run();
  auto st = conn.cached(
      "UPDATE quote_counters SET last_number = last_number + 1 WHERE company_id = ? RETURNING last_number");
  st->bind(1, companyId);
  // The step result is not checked, because the insert above has just made sure the row exists.
  st->step();
  return st->int64(0);
}

// current_version_id is taken from q.current.id, not from q.currentVersionId. The quote row and
// its first version get the same timestamp for created_at and updated_at.
void insertQuote(db::Connection& conn, const Quote& q, int64_t now) {
  conn.cached(
          "INSERT INTO quotes (id, company_id, number, title, status, project_id, current_version_id, created_by, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      ->bindAll(q.id, q.companyId, q.number, q.title, q.status, q.projectId, q.current.id, q.createdBy, now, now)
      .run();
  writeVersion(conn, q.current, now, true);
}

// Only title and project_id change on the quote, and its version counter rises by one in SQL.
// Number, status and version_no stay as they were.
void saveDraft(db::Connection& conn, const Quote& q, int64_t now) {
  conn.cached("UPDATE quotes SET title = ?, project_id = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      ->bindAll(q.title, q.projectId, now, q.id)
      .run();
  writeVersion(conn, q.current, now, false);
}

// Runs three queries: the quote, its current version, then its lines. The join to quote_versions
// is needed because the client-name column reads v.company_contact_id. Trashed quotes return
// nullopt.
std::optional<Quote> findQuote(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + quoteColumns().list() +
                        " FROM quotes q JOIN quote_versions v ON v.id = q.current_version_id "
                        "WHERE q.id = ? AND q.deleted_at IS NULL");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  auto q = quoteColumns().read(*st);
  // Reset before moving on, so the first cached statement is ready for its next use.
  st->reset();
  auto vs = conn.cached("SELECT " + versionColumns().list() + " FROM quote_versions v WHERE v.id = ?");
  vs->bind(1, q.currentVersionId);
  vs->step();
  q.current = versionColumns().read(*vs);
  auto items = conn.cached("SELECT " + itemColumns().list() +
                           " FROM quote_items WHERE quote_version_id = ? ORDER BY position");
  items->bind(1, q.current.id);
  while (items->step()) q.current.items.push_back(itemColumns().read(*items));
  return q;
}

// Soft delete: the versions and lines stay in place, but findQuote and list skip the quote from
// now on because deleted_at is set. The version counter rises by one.
void trash(db::Connection& conn, const std::string& id, int64_t now) {
  conn.cached("UPDATE quotes SET deleted_at = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      ->bindAll(now, now, id)
      .run();
}

// Keyset paging, newest change first. The cursor condition keeps only rows strictly after
// (updatedAt, id) in the (updated_at DESC, id DESC) order, so rows sharing a timestamp are split
// by id. For example, after (100, "b") still returns (100, "a").
std::vector<ListRow> list(db::Connection& conn, const std::string& companyId,
                          const std::optional<std::pair<int64_t, std::string>>& after, int limit) {
  std::string sql = std::string("SELECT q.id, q.number, q.title, q.status, COALESCE(") + kClientName +
                    ", ''), v.total, v.currency, q.version, q.updated_at FROM quotes q JOIN quote_versions v ON "
                    "v.id = q.current_version_id WHERE q.company_id = ? AND q.deleted_at IS NULL";
  if (after) sql += " AND (q.updated_at < ? OR (q.updated_at = ? AND q.id < ?))";
  sql += " ORDER BY q.updated_at DESC, q.id DESC LIMIT ?";
  auto st = conn.cached(sql);
  // i counts placeholders in order: two without a cursor, five with one.
  int i = 0;
  st->bind(++i, companyId);
  if (after) st->bind(++i, after->first).bind(++i, after->first).bind(++i, after->second);
  // One row beyond limit is fetched, so limit 20 returns up to 21 rows and the caller can tell
  // whether another page follows.
  st->bind(++i, limit + 1);
  std::vector<ListRow> out;
  while (st->step())
    out.push_back({st->text(0), st->text(1), st->text(2), st->text(3), st->text(4), st->text(5), st->text(6),
                   st->int64(7), st->int64(8)});
  return out;
}

// Returns all of the company's legal entities whatever their status, sorted by name and then id. A
// nonzero is_default reads as true.
std::vector<Issuer> issuers(db::Connection& conn, const std::string& companyId) {
  auto st = conn.cached(
      "SELECT id, company_id, legal_name, status, is_default FROM legal_entities WHERE company_id = ? "
      "ORDER BY legal_name, id");
  st->bind(1, companyId);
  std::vector<Issuer> out;
  while (st->step()) out.push_back({st->text(0), st->text(1), st->text(2), st->text(3), st->int64(4) != 0});
  return out;
}

// There is no company filter here; the returned companyId lets the caller check ownership.
std::optional<Issuer> findIssuer(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT id, company_id, legal_name, status, is_default FROM legal_entities WHERE id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return Issuer{st->text(0), st->text(1), st->text(2), st->text(3), st->int64(4) != 0};
}

// A deleted relation, or one merged into another, gives nullopt, the same as a missing one.
std::optional<std::string> clientCompany(db::Connection& conn, const std::string& id) {
  return companyOf(conn,
                   "SELECT company_id FROM crm_company_contacts WHERE id = ? AND deleted_at IS NULL AND "
                   "merged_into_id IS NULL",
                   id);
}

std::optional<std::string> brandCompany(db::Connection& conn, const std::string& id) {
  return companyOf(conn, "SELECT company_id FROM brands WHERE id = ?", id);
}

std::optional<std::string> projectCompany(db::Connection& conn, const std::string& id) {
  return companyOf(conn, "SELECT company_id FROM projects WHERE id = ? AND deleted_at IS NULL", id);
}

// Gives an empty string when no company has this id.
std::string companyName(db::Connection& conn, const std::string& id) {
  return companyOf(conn, "SELECT name FROM companies WHERE id = ?", id).value_or("");
}

// There is no is_active check here; activeConcept in the builder store adds one.
std::optional<std::string> conceptCompany(db::Connection& conn, const std::string& id) {
  return companyOf(conn, "SELECT company_id FROM catalog_items WHERE id = ?", id);
}

}  // namespace tesela::modules::quotes::store
