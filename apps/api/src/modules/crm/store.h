/*
 * Declares the CRM's client data layer: row types for organizations, contacts with their channels,
 * per-company relations and their interactions, the field bundles callers fill for writes, and the
 * functions that read and write them over a db::Connection. An identity, either a contact or an
 * organization, can be tied to several companies. Each tie is its own Relation, which carries that
 * company's status, owner, tags and notes. Merged rows stay in place with mergedIntoId naming the
 * survivor, and trashed relations keep a deletedAt time. mergeImpact and merge work from the same
 * plan, so on unchanged data a preview and the merge that follows agree.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/crm/rules.h"

namespace tesela::db {
class Connection;
}

// Every SQL statement of clients. Values are always bound; filters arrive checked.
namespace tesela::modules::crm::store {

// A client company's identity row. When merge folds this organization into another, it sets
// mergedIntoId and keeps the row instead of deleting it.
struct Organization {
  std::string id{}, legalName{};
  std::optional<std::string> tradeName{}, rfc{}, website{}, mergedIntoId{};
  int64_t createdAt = 0, version = 0;
  // Uses the trade name when it is set and non-empty, else the legal name: tradeName "" with
  // legalName "Acme SA" yields "Acme SA".
  std::string displayName() const { return tradeName && !tradeName->empty() ? *tradeName : legalName; }
};

struct Channel {
  std::string id{}, contactId{}, type{}, value{}, valueNormalized{};
  std::optional<std::string> label{};
  int64_t version = 0;
};

// A person identity. organizationLegal and organizationTrade hold the names of the linked
// organization, and organizationName chooses between them.
struct Contact {
  std::string id{}, firstName{};
  std::optional<std::string> lastName, organizationId, organizationLegal, organizationTrade, jobTitle, email,
      emailNormalized, phone, phoneE164, mergedIntoId;
  int64_t createdAt = 0, version = 0;
  std::string displayName() const { return personName(firstName, lastName); }
  // Prefers a non-empty trade name and falls back to the legal name, which may itself be empty
  // when the contact has no organization.
  std::optional<std::string> organizationName() const {
    if (organizationTrade && !organizationTrade->empty()) return organizationTrade;
    return organizationLegal;
  }
};

// A company's relation with an identity, with what its list row shows of the identity.
struct Relation {
  // tagsJson holds the tags as JSON array text. subjectType "contact" means contactId is set;
  // otherwise organizationId is.
  std::string id{}, companyId{}, subjectType{}, relationshipType{}, status{}, tagsJson{};
  std::optional<std::string> contactId{}, organizationId{}, ownerUserId{}, ownerName{}, source{}, notes{}, mergedIntoId{};
  int64_t createdAt = 0, version = 0;
  // deletedAt is set while the relation is in the trash. lastInteractionAt is the latest
  // occurrence among its interactions that are not deleted, and is empty when there are none.
  std::optional<int64_t> deletedAt{}, lastInteractionAt{};
  // Of the identity.
  std::optional<std::string> firstName, lastName, jobTitle, email, phoneE164, contactOrgLegal, contactOrgTrade,
      legalName, tradeName, rfc;
  // The folded name that listRelations sorts by: the person's name, or else the organization's
  // trade then legal name. It is also the first half of the list cursor.
  std::string sortKey{};
  // Requires organizationId to be set whenever contactId is absent, which insertRelation ensures
  // by filling exactly one of them.
  std::string identityId() const { return contactId ? *contactId : *organizationId; }
};

struct Interaction {
  std::string id{}, relationId{}, kind{}, summary{};
  std::optional<std::string> body{}, authorId{}, authorName{};
  int64_t occurredAt = 0, version = 0;
};

struct Owner {
  std::string userId{}, displayName{};
};

// ---- identities
struct PersonFields {
  std::string firstName{};
  std::optional<std::string> lastName{}, organizationId{}, jobTitle{}, email{}, phone{};
};
struct OrganizationFields {
  std::string legalName{};
  std::optional<std::string> tradeName{}, rfc{}, website{};
};
std::optional<Contact> findContact(db::Connection& conn, const std::string& id);
std::optional<Organization> findOrganization(db::Connection& conn, const std::string& id);
std::vector<Channel> channels(db::Connection& conn, const std::string& contactId);
std::optional<Channel> findChannel(db::Connection& conn, const std::string& id);
void insertContact(db::Connection& conn, const std::string& id, const PersonFields& f, int64_t now);
void updateContact(db::Connection& conn, const std::string& id, const PersonFields& f, int64_t now);
void insertOrganization(db::Connection& conn, const std::string& id, const OrganizationFields& f, int64_t now);
void updateOrganization(db::Connection& conn, const std::string& id, const OrganizationFields& f, int64_t now);
void insertChannel(db::Connection& conn, const Channel& c, int64_t now);
void deleteChannel(db::Connection& conn, const std::string& id);
// Organisations with a relation in one of `companies`, by name or RFC.
std::vector<Organization> organizations(db::Connection& conn, const std::vector<std::string>& companies,
                                        const std::optional<std::string>& q, int limit);
// Whether the identity has a relation (not merged away) in one of `companies`.
bool linkedIn(db::Connection& conn, const std::string& identityId, const std::vector<std::string>& companies);

// ---- relations
struct RelationFields {
  std::optional<std::string> relationshipType{}, status{};
  // Absent (kept), or the new value, null for none.
  std::optional<std::optional<std::string>> ownerUserId{}, source{}, notes{};
  // When absent, an update keeps the stored tags and an insert stores an empty list; a value
  // replaces the whole list.
  std::optional<std::vector<std::string>> tags;
};
// deleted selects the trash: true returns only trashed relations, false only those in use.
struct ListFilter {
  std::optional<std::string> q{}, relationshipType{}, status{};
  bool deleted = false;
};
// after is (relation id, sortKey) of the last row already shown; the next page starts strictly
// after it in sortKey, then id, order.
std::vector<Relation> listRelations(db::Connection& conn, const std::vector<std::string>& companies,
                                    const ListFilter& filter, const std::optional<std::pair<std::string, std::string>>& after,
                                    int limit);
std::optional<Relation> findRelation(db::Connection& conn, const std::string& id);
// The identity's relation in the company that is neither in the trash nor merged away.
std::optional<std::string> activeRelation(db::Connection& conn, const std::string& identityId,
                                          const std::string& companyId, const std::string& exceptId = "");
void insertRelation(db::Connection& conn, const std::string& id, const std::string& companyId,
                    const std::string& subjectType, const std::string& identityId, const RelationFields& f,
                    const std::string& userId, int64_t now);
void updateRelation(db::Connection& conn, const std::string& id, const RelationFields& f, int64_t now);
// An empty deletedAt takes the relation out of the trash; a timestamp puts it there.
void setTrashed(db::Connection& conn, const std::string& id, std::optional<int64_t> deletedAt, int64_t now);
std::vector<Owner> owners(db::Connection& conn, const std::string& companyId);

// ---- interactions
std::vector<Interaction> interactions(db::Connection& conn, const std::string& relationId,
                                      const std::optional<std::pair<int64_t, std::string>>& after, int limit);
std::optional<Interaction> findInteraction(db::Connection& conn, const std::string& id);
void insertInteraction(db::Connection& conn, const Interaction& i, int64_t now);
void updateInteraction(db::Connection& conn, const std::string& id, const std::string& summary, int64_t now);
void deleteInteraction(db::Connection& conn, const std::string& id, int64_t now);

// ---- duplicates
struct Found {
  std::string id{}, subjectType{}, displayName{};
  std::optional<std::string> email{}, phoneE164{};
  Match match = Match::None;
  int64_t createdAt = 0;
};
std::vector<Found> matchingContacts(db::Connection& conn, const std::optional<std::string>& email,
                                    const std::optional<std::string>& phoneE164, const std::optional<std::string>& name);
std::vector<Found> matchingOrganizations(db::Connection& conn, const std::optional<std::string>& rfc,
                                         const std::vector<std::string>& names);
void grantLink(db::Connection& conn, const std::string& userId, const std::string& companyId,
               const std::string& identityId, int64_t now, int64_t expiresAt);
bool hasLinkGrant(db::Connection& conn, const std::string& userId, const std::string& companyId,
                  const std::string& identityId, int64_t now);
struct Pair {
  Found a, b;
};
std::vector<Pair> pairs(db::Connection& conn, const std::string& subjectType, const std::vector<std::string>& companies);

// ---- merge
struct Impact {
  // Counts mergeImpact takes from the merge plan: relations handed to the winner as they are,
  // relations folded into the winner's relation in the same company, the live interactions those
  // folded relations hold, and, for organizations only, live contacts whose organization is
  // repointed.
  int64_t relationsRelinked = 0, relationsCombined = 0, interactionsMoved = 0, contactsRepointed = 0;
};
// Companies where the identity has a relation not merged away.
std::vector<std::string> companiesOf(db::Connection& conn, const std::string& identityId);
// Runs the same plan as merge but writes nothing, so it previews what merge would do on unchanged
// data.
Impact mergeImpact(db::Connection& conn, const std::string& subjectType, const std::string& winnerId,
                   const std::string& loserId);
// Moves everything of the loser to the winner; answers the winner's relations that received the
// loser's (relinked or combined), for their history lines.
std::vector<std::string> merge(db::Connection& conn, const std::string& subjectType, const std::string& winnerId,
                            const std::string& loserId, int64_t now);

}  // namespace tesela::modules::crm::store
