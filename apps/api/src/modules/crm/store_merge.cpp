/*
 * Merges a losing contact or organization into a winning one. plan walks the loser's relations
 * that are not merged away and, in each one's company, looks up the winner's relation, preferring
 * one in use over one in the trash. mergeImpact only counts that plan, and merge carries it out.
 * An unpaired relation is handed to the winner as it is, and a paired one is folded into the
 * winner's relation. After that the loser's channels or contacts move and the loser is marked
 * merged.
 */
#include "db/database.h"
#include "modules/crm/store.h"

namespace tesela::modules::crm::store {
namespace {

// Any subject type other than "contact" is treated as an organization.
const char* identityColumn(const std::string& subjectType) {
  return subjectType == "contact" ? "contact_id" : "organization_id";
}

// Records of other modules that name a company's relation with a client. When a merge combines
// two relations of one company, each of these columns moves from the merged relation to the one
// that survives. Quotes ("quotes", "company_contact_id") and obligations join this list when
// those modules arrive; table and column names are fixed here, never taken from a request.
struct Reference {
  const char* table;
  const char* column;
};
constexpr Reference kRelationReferences[] = {
    {"crm_interactions", "company_contact_id"},
};

// Table and column come from the fixed list and only the relation ids are bound. Rows move whether
// or not they are deleted.
void repointRelation(db::Connection& conn, const std::string& from, const std::string& to) {
  for (const auto& r : kRelationReferences)
    conn.prepare(std::string("UPDATE ") + r.table + " SET " + r.column + " = ? WHERE " + r.column + " = ?")
        .bindAll(to, from)
        .run();
}

// One loser relation and its fate: an empty winnerRelation means relink, otherwise combine into
// it. loserActive is true when the loser's relation is not in the trash.
struct Move {
  std::string loserRelation, companyId;
  std::optional<std::string> winnerRelation;
  bool loserActive = false, winnerTrashed = false;
  int64_t interactions = 0;
};

// The whole plan is read before merge writes anything, so every lookup sees the pre-merge state.
std::vector<Move> plan(db::Connection& conn, const std::string& subjectType, const std::string& winnerId,
                       const std::string& loserId) {
  const std::string col = identityColumn(subjectType);
  std::vector<Move> moves;
  auto st = conn.prepare("SELECT id, company_id, deleted_at FROM crm_company_contacts WHERE " + col +
                         " = ? AND merged_into_id IS NULL ORDER BY created_at, id");
  st.bind(1, loserId);
  while (st.step()) moves.push_back({st.text(0), st.text(1), std::nullopt, st.isNull(2)});
  for (auto& m : moves) {
    // The winner's relation in that company: the one in use before one in the trash.
    auto w = conn.prepare("SELECT id, deleted_at FROM crm_company_contacts WHERE " + col +
                          " = ? AND company_id = ? AND merged_into_id IS NULL "
                          "ORDER BY CASE WHEN deleted_at IS NULL THEN 0 ELSE 1 END, created_at, id LIMIT 1");
    w.bindAll(winnerId, m.companyId);
    // The winner has no relation in this company, so the move stays a relink and its interactions
    // are not counted.
    if (!w.step()) continue;
    m.winnerRelation = w.text(0);
    m.winnerTrashed = !w.isNull(1);
    auto n = conn.prepare("SELECT COUNT(*) FROM crm_interactions WHERE company_contact_id = ? AND deleted_at IS NULL");
    n.bind(1, m.loserRelation);
    n.step();
    m.interactions = n.int64(0);
  }
  return moves;
}

}  // namespace

std::vector<std::string> companiesOf(db::Connection& conn, const std::string& identityId) {
  auto st = conn.prepare(
      "SELECT DISTINCT company_id FROM crm_company_contacts WHERE (contact_id = ? OR organization_id = ?) "
      "AND merged_into_id IS NULL");
  st.bindAll(identityId, identityId);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

Impact mergeImpact(db::Connection& conn, const std::string& subjectType, const std::string& winnerId,
                   const std::string& loserId) {
  Impact impact;
  for (const auto& m : plan(conn, subjectType, winnerId, loserId)) {
    if (m.winnerRelation) {
      ++impact.relationsCombined;
      impact.interactionsMoved += m.interactions;
    } else {
      ++impact.relationsRelinked;
    }
  }
  // Contacts already merged away are not counted, matching the repoint in merge.
  if (subjectType == "organization") {
    auto st = conn.prepare("SELECT COUNT(*) FROM crm_contacts WHERE organization_id = ? AND merged_into_id IS NULL");
    st.bind(1, loserId);
    st.step();
    impact.contactsRepointed = st.int64(0);
  }
  return impact;
}

std::vector<std::string> merge(db::Connection& conn, const std::string& subjectType, const std::string& winnerId,
                            const std::string& loserId, int64_t now) {
  const std::string col = identityColumn(subjectType);
  std::vector<std::string> survivors;
  for (const auto& m : plan(conn, subjectType, winnerId, loserId)) {
    // Relink: the loser's relation becomes the winner's in place, keeping its id, interactions,
    // status and trash state.
    if (!m.winnerRelation) {
      conn.prepare("UPDATE crm_company_contacts SET " + col + " = ?, updated_at = ?, version = version + 1 WHERE id = ?")
          .bindAll(winnerId, now, m.loserRelation)
          .run();
      survivors.push_back(m.loserRelation);
      continue;
    }
    // Combine: references move to the winner's relation first, then the loser's relation is marked
    // merged into it.
    repointRelation(conn, m.loserRelation, *m.winnerRelation);
    conn.prepare(
            "UPDATE crm_company_contacts SET merged_into_id = ?, updated_at = ?, version = version + 1 WHERE id = ?")
        .bindAll(*m.winnerRelation, now, m.loserRelation)
        .run();
    // A client in use in that company stays in use after the merge.
    if (m.loserActive && m.winnerTrashed)
      conn.prepare("UPDATE crm_company_contacts SET deleted_at = NULL, updated_at = ?, version = version + 1 WHERE id = ?")
          .bindAll(now, *m.winnerRelation)
          .run();
    // Each combined relation reports the winner's relation, so one id can appear more than once
    // when the loser had several relations in that company.
    survivors.push_back(*m.winnerRelation);
  }
  if (subjectType == "contact") {
    conn.prepare("UPDATE crm_contact_channels SET contact_id = ?, version = version + 1 WHERE contact_id = ?")
        .bindAll(winnerId, loserId)
        .run();
    conn.prepare("UPDATE crm_contacts SET merged_into_id = ?, updated_at = ?, version = version + 1 WHERE id = ?")
        .bindAll(winnerId, now, loserId)
        .run();
  } else {
    // Only live contacts are repointed; contacts already merged keep pointing at the loser.
    conn.prepare(
            "UPDATE crm_contacts SET organization_id = ?, updated_at = ?, version = version + 1 "
            "WHERE organization_id = ? AND merged_into_id IS NULL")
        .bindAll(winnerId, now, loserId)
        .run();
    conn.prepare("UPDATE crm_organizations SET merged_into_id = ?, updated_at = ?, version = version + 1 WHERE id = ?")
        .bindAll(winnerId, now, loserId)
        .run();
  }
  // Link grants naming the loser are dropped, and the winner's grants are untouched.
  conn.prepare("DELETE FROM crm_link_grants WHERE identity_id = ?").bind(1, loserId).run();
  return survivors;
}

}  // namespace tesela::modules::crm::store
