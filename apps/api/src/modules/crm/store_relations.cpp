/*
 * Reads and writes company relations and their interactions. relationColumns and relationFrom
 * build one joined row per relation, carrying its owner's name, its latest interaction time and
 * the identity's names, email, phone and RFC; listRelations and findRelation share them. Lists use
 * keyset paging: relations ascend by folded name then id, interactions descend by time then id,
 * and the caller sends the last row's key back as after. Each update statement bumps version and
 * sets updated_at. Trashing a relation or deleting an interaction only stamps deleted_at.
 */
#include <nlohmann/json.hpp>

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"
#include "modules/crm/store.h"

namespace tesela::modules::crm::store {
namespace {

// Built once and used both for the SELECT list and for reading rows back. lastInteractionAt comes
// from a subquery over interactions that are not deleted, so it is null when there are none.
const db::Columns<Relation>& relationColumns() {
  static const auto columns =
      db::Columns<Relation>()
          .add("r.id", &Relation::id)
          .add("r.company_id", &Relation::companyId)
          .add("r.subject_type", &Relation::subjectType)
          .add("r.contact_id", &Relation::contactId)
          .add("r.organization_id", &Relation::organizationId)
          .add("r.relationship_type", &Relation::relationshipType)
          .add("r.status", &Relation::status)
          .add("r.owner_user_id", &Relation::ownerUserId)
          .add("u.display_name", &Relation::ownerName)
          .add("r.source", &Relation::source)
          .add("r.tags", &Relation::tagsJson)
          .add("r.notes", &Relation::notes)
          .add("r.created_at", &Relation::createdAt)
          .add("r.deleted_at", &Relation::deletedAt)
          .add("r.merged_into_id", &Relation::mergedIntoId)
          .add("r.version", &Relation::version)
          .add("(SELECT MAX(i.occurred_at) FROM crm_interactions i WHERE i.company_contact_id = r.id "
               "AND i.deleted_at IS NULL)",
               &Relation::lastInteractionAt)
          .add("x.first_name", &Relation::firstName)
          .add("x.last_name", &Relation::lastName)
          .add("x.job_title", &Relation::jobTitle)
          .add("x.email", &Relation::email)
          .add("x.phone_e164", &Relation::phoneE164)
          .add("xo.legal_name", &Relation::contactOrgLegal)
          .add("xo.trade_name", &Relation::contactOrgTrade)
          .add("o.legal_name", &Relation::legalName)
          .add("o.trade_name", &Relation::tradeName)
          .add("o.rfc", &Relation::rfc)
          .add("COALESCE(x.name_folded, o.trade_folded, o.name_folded)", &Relation::sortKey);
  return columns;
}

// r is the relation, x its person, xo that person's organization, o an organization subject and u
// the owner. The LEFT JOINs keep a relation whose side is absent, leaving that side's columns
// null.
const std::string& relationFrom() {
  static const std::string s =
      " FROM crm_company_contacts r LEFT JOIN crm_contacts x ON x.id = r.contact_id "
      "LEFT JOIN crm_organizations xo ON xo.id = x.organization_id "
      "LEFT JOIN crm_organizations o ON o.id = r.organization_id LEFT JOIN users u ON u.id = r.owner_user_id";
  return s;
}

// authorName is null when the author has no users row, because of the LEFT JOIN.
const db::Columns<Interaction>& interactionColumns() {
  static const auto columns = db::Columns<Interaction>()
                                  .add("i.id", &Interaction::id)
                                  .add("i.company_contact_id", &Interaction::relationId)
                                  .add("i.kind", &Interaction::kind)
                                  .add("i.summary", &Interaction::summary)
                                  .add("i.body", &Interaction::body)
                                  .add("i.author_id", &Interaction::authorId)
                                  .add("u.display_name", &Interaction::authorName)
                                  .add("i.occurred_at", &Interaction::occurredAt)
                                  .add("i.version", &Interaction::version);
  return columns;
}

// Tags pass through cleanTags and are stored as JSON array text.
std::string tagsText(const std::vector<std::string>& tags) { return nlohmann::json(cleanTags(tags)).dump(); }

}  // namespace

std::vector<Relation> listRelations(db::Connection& conn, const std::vector<std::string>& companies,
                                    const ListFilter& filter,
                                    const std::optional<std::pair<std::string, std::string>>& after, int limit) {
  // No companies means no visible relations, so nothing is queried.
  if (companies.empty()) return {};
  // Must stay the same expression that relationColumns reads into sortKey, since the cursor a
  // client sends back holds that value.
  const std::string sortKey = "COALESCE(x.name_folded, o.trade_folded, o.name_folded)";
  std::string sql = "SELECT " + relationColumns().list() + relationFrom() + " WHERE r.merged_into_id IS NULL AND r.company_id IN (" +
                    http::placeholders(companies.size()) + ")";
  sql += filter.deleted ? " AND r.deleted_at IS NOT NULL" : " AND r.deleted_at IS NULL";
  if (filter.relationshipType) sql += " AND r.relationship_type = ?";
  if (filter.status) sql += " AND r.status = ?";
  // The search text is tried at once as a name, an email, a phone and an RFC, each normalized the
  // way its column is stored.
  std::optional<std::string> namePattern, emailPattern, digitsPattern, rfcPattern;
  if (filter.q) {
    namePattern = containsPattern(foldName(*filter.q));
    emailPattern = containsPattern(normalizeEmail(*filter.q).value_or(""));
    // For "Ana 5512" the digits "5512" add a phone clause. For "Ana 5" that clause is left out and
    // nothing is bound for it.
    const auto digits = digitsOf(*filter.q);
    // A couple of digits inside a name or an RFC would match half the phone book.
    if (digits.size() >= 3) digitsPattern = containsPattern(digits);
    rfcPattern = containsPattern(normalizeRfc(*filter.q).value_or(""));
    sql += " AND (x.name_folded LIKE ? ESCAPE '\\' OR o.name_folded LIKE ? ESCAPE '\\' OR o.trade_folded LIKE ? "
           "ESCAPE '\\' OR x.email_normalized LIKE ? ESCAPE '\\' OR o.rfc_normalized LIKE ? ESCAPE '\\'";
    if (digitsPattern) sql += " OR x.phone_digits LIKE ? ESCAPE '\\'";
    sql += ")";
  }
  // Keyset paging: only rows strictly after the last row's (sortKey, id), in the same order as the
  // ORDER BY below.
  if (after) sql += " AND (" + sortKey + " > ? OR (" + sortKey + " = ? AND r.id > ?))";
  sql += " ORDER BY " + sortKey + ", r.id LIMIT ?";
  auto st = conn.prepare(sql);
  // Binding follows the order the SQL was built: companies, type, status, the name pattern three
  // times, email, RFC, the optional digits, the cursor's sortKey twice and its id, then limit.
  // With two companies, a status and "Ana 5512" and no cursor, limit lands at placeholder 10.
  int i = 0;
  for (const auto& c : companies) st.bind(++i, c);
  if (filter.relationshipType) st.bind(++i, *filter.relationshipType);
  if (filter.status) st.bind(++i, *filter.status);
  if (filter.q) {
    st.bind(++i, *namePattern);
    st.bind(++i, *namePattern);
    st.bind(++i, *namePattern);
    st.bind(++i, *emailPattern);
    st.bind(++i, *rfcPattern);
    if (digitsPattern) st.bind(++i, *digitsPattern);
  }
  if (after) {
    // after is (id, sortKey): second fills both sortKey placeholders and first fills the id.
    st.bind(++i, after->second);
    st.bind(++i, after->second);
    st.bind(++i, after->first);
  }
  st.bind(++i, limit);
  std::vector<Relation> out;
  while (st.step()) out.push_back(relationColumns().read(st));
  return out;
}

std::optional<Relation> findRelation(db::Connection& conn, const std::string& id) {
  // There is no merged or trash filter, so callers get relations in any state.
  auto st = conn.cached("SELECT " + relationColumns().list() + relationFrom() + " WHERE r.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return relationColumns().read(*st);
}

std::optional<std::string> activeRelation(db::Connection& conn, const std::string& identityId,
                                          const std::string& companyId, const std::string& exceptId) {
  // The identity id is matched against both columns, so either subject type works. With several
  // live relations the oldest is returned, and exceptId is left out of the search.
  auto st = conn.cached(
      "SELECT id FROM crm_company_contacts WHERE (contact_id = ? OR organization_id = ?) AND company_id = ? "
      "AND deleted_at IS NULL AND merged_into_id IS NULL AND id <> ? ORDER BY created_at LIMIT 1");
  st->bindAll(identityId, identityId, companyId, exceptId);
  if (!st->step()) return std::nullopt;
  return st->text(0);
}

void insertRelation(db::Connection& conn, const std::string& id, const std::string& companyId,
                    const std::string& subjectType, const std::string& identityId, const RelationFields& f,
                    const std::string& userId, int64_t now) {
  const bool person = subjectType == "contact";
  // Any subject type other than "contact" fills organization_id instead of contact_id. Unsent
  // fields fall back to prospect, active, no owner, source or notes, and an empty tag list.
  conn.prepare(
          "INSERT INTO crm_company_contacts (id, company_id, subject_type, contact_id, organization_id, "
          "relationship_type, status, owner_user_id, source, tags, notes, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, companyId, subjectType, person ? std::optional(identityId) : std::nullopt,
               person ? std::nullopt : std::optional(identityId), f.relationshipType.value_or("prospect"),
               f.status.value_or("active"), f.ownerUserId.value_or(std::nullopt), f.source.value_or(std::nullopt),
               tagsText(f.tags.value_or(std::vector<std::string>{})), f.notes.value_or(std::nullopt), userId, now, now)
      .run();
}

// Each CASE takes a flag and then a value. For example, status sent as "won" binds 1, "won".
// ownerUserId sent as null binds 1, NULL and clears the owner. ownerUserId absent binds 0, NULL
// and keeps it.
void updateRelation(db::Connection& conn, const std::string& id, const RelationFields& f, int64_t now) {
  // Each field is changed only when sent; CASE keeps the statement one and its values bound.
  conn.prepare(
          "UPDATE crm_company_contacts SET "
          "relationship_type = CASE WHEN ? = 1 THEN ? ELSE relationship_type END, "
          "status = CASE WHEN ? = 1 THEN ? ELSE status END, "
          "owner_user_id = CASE WHEN ? = 1 THEN ? ELSE owner_user_id END, "
          "source = CASE WHEN ? = 1 THEN ? ELSE source END, "
          "notes = CASE WHEN ? = 1 THEN ? ELSE notes END, "
          "tags = CASE WHEN ? = 1 THEN ? ELSE tags END, "
          "updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(f.relationshipType.has_value(), f.relationshipType, f.status.has_value(), f.status,
               f.ownerUserId.has_value(), f.ownerUserId.value_or(std::nullopt), f.source.has_value(),
               f.source.value_or(std::nullopt), f.notes.has_value(), f.notes.value_or(std::nullopt), f.tags.has_value(),
               f.tags ? std::optional(tagsText(*f.tags)) : std::nullopt, now, id)
      .run();
}

void setTrashed(db::Connection& conn, const std::string& id, std::optional<int64_t> deletedAt, int64_t now) {
  conn.prepare("UPDATE crm_company_contacts SET deleted_at = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(deletedAt, now, id)
      .run();
}

// Lists members of the company who hold the kRead permission there. They are sorted by name, with
// id breaking ties so that equal names keep a stable order.
std::vector<Owner> owners(db::Connection& conn, const std::string& companyId) {
  auto st = conn.cached(
      "SELECT u.id, u.display_name FROM memberships m JOIN users u ON u.id = m.user_id "
      "JOIN membership_permissions p ON p.user_id = m.user_id AND p.company_id = m.company_id AND p.permission = ? "
      "WHERE m.company_id = ? ORDER BY u.display_name, u.id");
  st->bindAll(std::string(kRead), companyId);
  std::vector<Owner> out;
  while (st->step()) out.push_back({st->text(0), st->text(1)});
  return out;
}

// ---- interactions

std::vector<Interaction> interactions(db::Connection& conn, const std::string& relationId,
                                      const std::optional<std::pair<int64_t, std::string>>& after, int limit) {
  std::string sql = "SELECT " + interactionColumns().list() +
                    " FROM crm_interactions i LEFT JOIN users u ON u.id = i.author_id "
                    "WHERE i.company_contact_id = ? AND i.deleted_at IS NULL";
  // Descending keyset: after is (occurredAt, id) of the last row shown. The next page is strictly
  // older, or equal in time with a smaller id.
  if (after) sql += " AND (i.occurred_at < ? OR (i.occurred_at = ? AND i.id < ?))";
  sql += " ORDER BY i.occurred_at DESC, i.id DESC LIMIT ?";
  auto st = conn.prepare(sql);
  int i = 0;
  st.bind(++i, relationId);
  if (after) {
    st.bind(++i, after->first);
    st.bind(++i, after->first);
    st.bind(++i, after->second);
  }
  st.bind(++i, limit);
  std::vector<Interaction> out;
  while (st.step()) out.push_back(interactionColumns().read(st));
  return out;
}

std::optional<Interaction> findInteraction(db::Connection& conn, const std::string& id) {
  // A deleted interaction is not found by id.
  auto st = conn.cached("SELECT " + interactionColumns().list() +
                        " FROM crm_interactions i LEFT JOIN users u ON u.id = i.author_id "
                        "WHERE i.id = ? AND i.deleted_at IS NULL");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return interactionColumns().read(*st);
}

void insertInteraction(db::Connection& conn, const Interaction& i, int64_t now) {
  // i.version is not written, and both timestamps take now.
  conn.prepare(
          "INSERT INTO crm_interactions (id, company_contact_id, kind, summary, body, occurred_at, author_id, "
          "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(i.id, i.relationId, i.kind, i.summary, i.body, i.occurredAt, i.authorId, now, now)
      .run();
}

// Only summary changes; kind, body and occurred_at keep their values, and deleted_at is not
// checked.
void updateInteraction(db::Connection& conn, const std::string& id, const std::string& summary, int64_t now) {
  conn.prepare("UPDATE crm_interactions SET summary = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(summary, now, id)
      .run();
}

// Soft delete: the row stays with deleted_at set to now, and the lists, finds, merge counts and
// lastInteractionAt all skip it.
void deleteInteraction(db::Connection& conn, const std::string& id, int64_t now) {
  conn.prepare("UPDATE crm_interactions SET deleted_at = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(now, now, id)
      .run();
}

}  // namespace tesela::modules::crm::store
