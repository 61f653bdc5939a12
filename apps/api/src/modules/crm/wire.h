#pragma once
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"
#include "modules/crm/store.h"

// Requests of clients read and checked, and records as the contract's JSON.
namespace tesela::modules::crm::wire {

// Person fields; on an edit (`current` given) a field left out keeps its value.
store::PersonFields readPerson(const nlohmann::json& body, http::Fields& f, const store::Contact* current = nullptr);
store::OrganizationFields readOrganization(const nlohmann::json& body, http::Fields& f,
                                           const store::Organization* current = nullptr);
// Relation fields of `body` (creation: its `relation` object); issues named under `prefix`.
store::RelationFields readRelation(const nlohmann::json* body, http::Fields& f, const std::string& prefix);
bool readConfirm(const nlohmann::json& body, http::Fields& f);

struct Check {
  std::string subjectType{};
  std::optional<std::string> email{}, phoneE164{}, name{};  // person
  std::optional<std::string> rfc{};                     // organisation
  std::vector<std::string> names{};                     // organisation: legal and trade name, folded
};
Check readCheck(const http::Context& ctx);
// The comparison forms of what a creation carries.
Check checkOf(const store::PersonFields& p);
Check checkOf(const store::OrganizationFields& o);

struct NewInteraction {
  std::string kind{}, summary{};
  std::optional<std::string> body{};
  std::optional<int64_t> occurredAt{};
};
NewInteraction readInteraction(const http::Context& ctx);
struct NewChannel {
  std::string type{}, value{};
  std::optional<std::string> label{};
};
NewChannel readChannel(const http::Context& ctx);
struct MergeRequest {
  std::string winnerId{}, loserId{};
  int64_t winnerVersion = 0, loserVersion = 0;
  std::map<std::string, std::string> fields{};  // field → "winner" | "loser"
};
MergeRequest readMerge(const http::Context& ctx, const std::vector<std::string>& fieldNames);
int64_t readVersion(const http::Context& ctx);
std::string readSummary(const http::Context& ctx, int64_t& version);
store::ListFilter readFilter(const http::Context& ctx);
// The list cursor: the last row's id and sort key.
std::optional<std::pair<std::string, std::string>> listPosition(const http::PageRequest& page);
std::optional<std::pair<int64_t, std::string>> interactionPosition(const http::PageRequest& page);

nlohmann::json listPage(const std::vector<store::Relation>& rows, int limit);
nlohmann::json contact(const store::Contact& c, const std::vector<store::Channel>& channels);
nlohmann::json organization(const store::Organization& o);
nlohmann::json channel(const store::Channel& c);
nlohmann::json relation(const store::Relation& r, const nlohmann::json& contact, const nlohmann::json& organization);
nlohmann::json interaction(const store::Interaction& i, bool editable);
nlohmann::json owners(const std::vector<store::Owner>& rows);
nlohmann::json organizationOptions(const std::vector<store::Organization>& rows);
nlohmann::json candidate(const store::Found& f, const std::optional<std::string>& linkedCompanyContactId);
nlohmann::json pairs(const std::vector<store::Pair>& rows);

struct FieldRow {
  std::string field{}, label{};
  std::optional<std::string> winnerValue{}, loserValue{};
};
nlohmann::json preview(const std::string& winnerName, int64_t winnerVersion, const std::string& loserName,
                       int64_t loserVersion, const std::vector<FieldRow>& fields, const store::Impact& impact);

}  // namespace tesela::modules::crm::wire
