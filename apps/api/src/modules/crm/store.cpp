/*
 * Reads and writes CRM contacts, organizations, channels, link grants and duplicate candidates
 * over a db::Connection. Each contact or organization write stores the raw fields beside derived
 * columns built by the rules functions: normalised e-mail, E.164 phone, phone digits, folded names
 * and normalised RFC. The search and duplicate queries compare only those derived columns.
 * Visibility comes from crm_company_contacts: organizations, linkedIn and pairs take a company
 * list and return nothing at once when it is empty. Rows with merged_into_id set are left out of
 * listing and matching. grantLink and hasLinkGrant keep a time-limited permission per user,
 * company and identity.
 */
#include "modules/crm/store.h"

#include <algorithm>

#include "db/columns.h"
#include "db/database.h"
#include "http/scope.h"

namespace tesela::modules::crm::store {
namespace {

// Built once on first use. The aliases x and xo refer to the tables in contactFrom, so any query
// using these columns must include that clause.
const db::Columns<Contact>& contactColumns() {
  static const auto columns = db::Columns<Contact>()
                                  .add("x.id", &Contact::id)
                                  .add("x.first_name", &Contact::firstName)
                                  .add("x.last_name", &Contact::lastName)
                                  .add("x.organization_id", &Contact::organizationId)
                                  .add("xo.legal_name", &Contact::organizationLegal)
                                  .add("xo.trade_name", &Contact::organizationTrade)
                                  .add("x.job_title", &Contact::jobTitle)
                                  .add("x.email", &Contact::email)
                                  .add("x.email_normalized", &Contact::emailNormalized)
                                  .add("x.phone", &Contact::phone)
                                  .add("x.phone_e164", &Contact::phoneE164)
                                  .add("x.merged_into_id", &Contact::mergedIntoId)
                                  .add("x.created_at", &Contact::createdAt)
                                  .add("x.version", &Contact::version);
  return columns;
}

const db::Columns<Organization>& organizationColumns() {
  static const auto columns = db::Columns<Organization>()
                                  .add("o.id", &Organization::id)
                                  .add("o.legal_name", &Organization::legalName)
                                  .add("o.trade_name", &Organization::tradeName)
                                  .add("o.rfc", &Organization::rfc)
                                  .add("o.website", &Organization::website)
                                  .add("o.merged_into_id", &Organization::mergedIntoId)
                                  .add("o.created_at", &Organization::createdAt)
                                  .add("o.version", &Organization::version);
  return columns;
}

const db::Columns<Channel>& channelColumns() {
  static const auto columns = db::Columns<Channel>()
                                  .add("ch.id", &Channel::id)
                                  .add("ch.contact_id", &Channel::contactId)
                                  .add("ch.type", &Channel::type)
                                  .add("ch.value", &Channel::value)
                                  .add("ch.value_normalized", &Channel::valueNormalized)
                                  .add("ch.label", &Channel::label)
                                  .add("ch.version", &Channel::version);
  return columns;
}

const std::string& contactFrom() {
  // The LEFT JOIN keeps contacts without an organization; their organization columns come back as
  // NULL.
  static const std::string s = " FROM crm_contacts x LEFT JOIN crm_organizations xo ON xo.id = x.organization_id";
  return s;
}

template <typename Row>
std::vector<Row> readAll(db::Statement& st, const db::Columns<Row>& columns) {
  std::vector<Row> out;
  while (st.step()) out.push_back(columns.read(st));
  return out;
}

// A missing or digit-free phone gives no value rather than an empty string in phone_digits.
std::optional<std::string> phoneDigits(const std::optional<std::string>& phone) {
  if (!phone) return std::nullopt;
  auto d = digitsOf(*phone);
  if (d.empty()) return std::nullopt;
  return d;
}

// An empty fold gives no value, so an empty trade name does not become an empty string that other
// empty trade names would equal in pairs.
std::optional<std::string> folded(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  auto f = foldName(*s);
  if (f.empty()) return std::nullopt;
  return f;
}

}  // namespace

// Looks up by id with no merged filter, so merged contacts are still found.
std::optional<Contact> findContact(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + contactColumns().list() + contactFrom() + " WHERE x.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return contactColumns().read(*st);
}

std::optional<Organization> findOrganization(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + organizationColumns().list() + " FROM crm_organizations o WHERE o.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return organizationColumns().read(*st);
}

std::vector<Channel> channels(db::Connection& conn, const std::string& contactId) {
  // Ordered by creation time and then id, so channels created in the same millisecond keep a
  // stable order.
  auto st = conn.cached("SELECT " + channelColumns().list() +
                        " FROM crm_contact_channels ch WHERE ch.contact_id = ? ORDER BY ch.created_at, ch.id");
  st->bind(1, contactId);
  return readAll(*st, channelColumns());
}

std::optional<Channel> findChannel(db::Connection& conn, const std::string& id) {
  auto st = conn.cached("SELECT " + channelColumns().list() + " FROM crm_contact_channels ch WHERE ch.id = ?");
  st->bind(1, id);
  if (!st->step()) return std::nullopt;
  return channelColumns().read(*st);
}

void insertContact(db::Connection& conn, const std::string& id, const PersonFields& f, int64_t now) {
  // Derived columns are computed from the fields here. A blank e-mail or a phone that
  // normalizePhone rejects leaves email_normalized or phone_e164 without a value while the raw
  // text is kept.
  conn.prepare(
          "INSERT INTO crm_contacts (id, first_name, last_name, organization_id, job_title, email, email_normalized, "
          "phone, phone_e164, phone_digits, name_folded, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, f.firstName, f.lastName, f.organizationId, f.jobTitle, f.email,
               f.email ? normalizeEmail(*f.email) : std::nullopt, f.phone,
               f.phone ? normalizePhone(*f.phone) : std::nullopt, phoneDigits(f.phone),
               foldName(personName(f.firstName, f.lastName)), now, now)
      .run();
}

void updateContact(db::Connection& conn, const std::string& id, const PersonFields& f, int64_t now) {
  // Rewrites every field and derived column, leaves created_at alone and increments version. The
  // id is bound last to fill the WHERE placeholder.
  conn.prepare(
          "UPDATE crm_contacts SET first_name = ?, last_name = ?, organization_id = ?, job_title = ?, email = ?, "
          "email_normalized = ?, phone = ?, phone_e164 = ?, phone_digits = ?, name_folded = ?, updated_at = ?, "
          "version = version + 1 WHERE id = ?")
      .bindAll(f.firstName, f.lastName, f.organizationId, f.jobTitle, f.email,
               f.email ? normalizeEmail(*f.email) : std::nullopt, f.phone,
               f.phone ? normalizePhone(*f.phone) : std::nullopt, phoneDigits(f.phone),
               foldName(personName(f.firstName, f.lastName)), now, id)
      .run();
}

void insertOrganization(db::Connection& conn, const std::string& id, const OrganizationFields& f, int64_t now) {
  // The normalised RFC fills both rfc and rfc_normalized. The legal name is always folded, and the
  // trade name only when it is present and its fold is non-empty.
  conn.prepare(
          "INSERT INTO crm_organizations (id, legal_name, trade_name, rfc, rfc_normalized, website, name_folded, "
          "trade_folded, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(id, f.legalName, f.tradeName, f.rfc ? normalizeRfc(*f.rfc) : std::nullopt,
               f.rfc ? normalizeRfc(*f.rfc) : std::nullopt, f.website, foldName(f.legalName), folded(f.tradeName), now,
               now)
      .run();
}

void updateOrganization(db::Connection& conn, const std::string& id, const OrganizationFields& f, int64_t now) {
  // Derives the same values as insertOrganization and also increments version.
  conn.prepare(
          "UPDATE crm_organizations SET legal_name = ?, trade_name = ?, rfc = ?, rfc_normalized = ?, website = ?, "
          "name_folded = ?, trade_folded = ?, updated_at = ?, version = version + 1 WHERE id = ?")
      .bindAll(f.legalName, f.tradeName, f.rfc ? normalizeRfc(*f.rfc) : std::nullopt,
               f.rfc ? normalizeRfc(*f.rfc) : std::nullopt, f.website, foldName(f.legalName), folded(f.tradeName), now,
               id)
      .run();
}

void insertChannel(db::Connection& conn, const Channel& c, int64_t now) {
  // valueNormalized is stored as passed, so callers must fill it; normalizeChannel gives the form
  // matchingContacts compares.
  conn.prepare(
          "INSERT INTO crm_contact_channels (id, contact_id, type, value, value_normalized, label, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(c.id, c.contactId, c.type, c.value, c.valueNormalized, c.label, now)
      .run();
}

void deleteChannel(db::Connection& conn, const std::string& id) {
  conn.prepare("DELETE FROM crm_contact_channels WHERE id = ?").bind(1, id).run();
}

std::vector<Organization> organizations(db::Connection& conn, const std::vector<std::string>& companies,
                                        const std::optional<std::string>& q, int limit) {
  if (companies.empty()) return {};
  // Lists non-merged organizations that have a non-merged relation with any of the given
  // companies.
  std::string sql = "SELECT " + organizationColumns().list() +
                    " FROM crm_organizations o WHERE o.merged_into_id IS NULL AND o.id IN (SELECT r.organization_id "
                    "FROM crm_company_contacts r WHERE r.merged_into_id IS NULL AND r.company_id IN (" +
                    http::placeholders(companies.size()) + "))";
  // With a query, the text is matched as a substring of the folded legal and trade names and of
  // the normalised RFC.
  if (q)
    sql += " AND (o.name_folded LIKE ? ESCAPE '\\' OR o.trade_folded LIKE ? ESCAPE '\\' OR o.rfc_normalized LIKE ? "
           "ESCAPE '\\')";
  // Sorted by the trade name when there is one, else the legal name, then by id for stability.
  sql += " ORDER BY COALESCE(o.trade_folded, o.name_folded), o.id LIMIT ?";
  auto st = conn.prepare(sql);
  // Placeholders are bound in SQL order: companies, the three patterns, then the limit. Two
  // companies and q "Innova" fill positions 1–2, then 3–5 with "%innova%" twice and "%INNOVA%",
  // then 6.
  int i = 0;
  for (const auto& c : companies) st.bind(++i, c);
  if (q) {
    const auto name = containsPattern(foldName(*q));
    st.bind(++i, name);
    st.bind(++i, name);
    st.bind(++i, containsPattern(normalizeRfc(*q).value_or("")));
  }
  st.bind(++i, limit);
  return readAll(st, organizationColumns());
}

bool linkedIn(db::Connection& conn, const std::string& identityId, const std::vector<std::string>& companies) {
  if (companies.empty()) return false;
  auto st = conn.prepare(
      "SELECT 1 FROM crm_company_contacts WHERE (contact_id = ? OR organization_id = ?) AND merged_into_id IS NULL "
      "AND company_id IN (" +
      http::placeholders(companies.size()) + ")");
  // The one id is compared with both contact_id and organization_id, so this works for either kind
  // of identity. It fills positions 1 and 2, and the companies start at 3.
  st.bind(1, identityId).bind(2, identityId);
  int i = 2;
  for (const auto& c : companies) st.bind(++i, c);
  return st.step();
}

// ---- duplicates

std::vector<Found> matchingContacts(db::Connection& conn, const std::optional<std::string>& email,
                                    const std::optional<std::string>& phoneE164, const std::optional<std::string>& name) {
  std::vector<Found> out;
  // add keeps one Found per id; a second hit on the same identity only raises its match through
  // stronger.
  auto add = [&](const std::string& id, const std::string& display, const std::optional<std::string>& em,
                 const std::optional<std::string>& ph, int64_t createdAt, Match m) {
    for (auto& f : out)
      if (f.id == id) return void(f.match = stronger(f.match, m));
    out.push_back({id, "contact", display, em, ph, m, createdAt});
  };
  // One query serves all three criteria. A criterion bound as NULL matches nothing, because '=
  // NULL' is never true in SQL. At most the 50 oldest hits are read.
  auto st = conn.cached(
      "SELECT x.id, x.first_name, x.last_name, x.email_normalized, x.phone_e164, x.name_folded, x.created_at "
      "FROM crm_contacts x WHERE x.merged_into_id IS NULL AND (x.email_normalized = ? OR x.phone_e164 = ? OR "
      "x.name_folded = ?) ORDER BY x.created_at LIMIT 50");
  st->bindAll(email, phoneE164, name);
  while (st->step()) {
    const auto em = st->optionalText(3), ph = st->optionalText(4);
    // The reason is chosen in the order e-mail, phone, name, so a contact sharing both e-mail and
    // phone is reported as an e-mail match.
    Match m = Match::Name;
    if (email && em == email) m = Match::Email;
    else if (phoneE164 && ph == phoneE164) m = Match::Phone;
    add(st->text(0), personName(st->text(1), st->optionalText(2)), em, ph, st->int64(6), m);
  }
  // Further e-mails and phones of a person count as much as the main ones.
  auto ch = conn.cached(
      "SELECT x.id, x.first_name, x.last_name, x.email_normalized, x.phone_e164, ch.type, x.created_at "
      "FROM crm_contact_channels ch JOIN crm_contacts x ON x.id = ch.contact_id "
      "WHERE x.merged_into_id IS NULL AND ((ch.type = 'email' AND ch.value_normalized = ?) OR "
      "(ch.type IN ('phone', 'whatsapp') AND ch.value_normalized = ?)) LIMIT 50");
  // E-mail channels compare with the e-mail, and phone or WhatsApp channels with the E.164 phone.
  // The Found still shows the contact's main e-mail and phone, not the channel value.
  ch->bindAll(email, phoneE164);
  while (ch->step())
    add(ch->text(0), personName(ch->text(1), ch->optionalText(2)), ch->optionalText(3), ch->optionalText(4),
        ch->int64(6), ch->text(5) == "email" ? Match::Email : Match::Phone);
  return out;
}

// Names are compared with name_folded and trade_folded, so they must already be folded. Only the
// first two are used, and a missing one binds as no value.
std::vector<Found> matchingOrganizations(db::Connection& conn, const std::optional<std::string>& rfc,
                                         const std::vector<std::string>& names) {
  const std::optional<std::string> n1 = names.size() > 0 ? std::optional(names[0]) : std::nullopt;
  const std::optional<std::string> n2 = names.size() > 1 ? std::optional(names[1]) : std::nullopt;
  auto st = conn.cached(
      "SELECT o.id, o.legal_name, o.trade_name, o.rfc_normalized, o.created_at FROM crm_organizations o "
      "WHERE o.merged_into_id IS NULL AND (o.rfc_normalized = ? OR o.name_folded IN (?, ?) OR o.trade_folded IN (?, ?)) "
      "ORDER BY o.created_at LIMIT 50");
  st->bindAll(rfc, n1, n2, n1, n2);
  std::vector<Found> out;
  while (st->step()) {
    Organization o{.id = st->text(0), .legalName = st->text(1), .tradeName = st->optionalText(2)};
    // When the RFC matches, that wins over a name hit on the same row.
    const Match m = rfc && st->optionalText(3) == rfc ? Match::Rfc : Match::Name;
    out.push_back({o.id, "organization", o.displayName(), std::nullopt, std::nullopt, m, st->int64(4)});
  }
  return out;
}

void grantLink(db::Connection& conn, const std::string& userId, const std::string& companyId,
               const std::string& identityId, int64_t now, int64_t expiresAt) {
  // The person's expired grants go as new ones come, so the table holds only live ones.
  conn.cached("DELETE FROM crm_link_grants WHERE user_id = ? AND expires_at <= ?")->bindAll(userId, now).run();
  // Granting again for the same user, company and identity only moves the expiry, so the table
  // keeps one row per triple.
  conn.cached(
          "INSERT INTO crm_link_grants (user_id, company_id, identity_id, expires_at) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (user_id, company_id, identity_id) DO UPDATE SET expires_at = excluded.expires_at")
      ->bindAll(userId, companyId, identityId, expiresAt)
      .run();
}

bool hasLinkGrant(db::Connection& conn, const std::string& userId, const std::string& companyId,
                  const std::string& identityId, int64_t now) {
  // expires_at must be strictly later than now, which fits the DELETE in grantLink that removes
  // grants with expires_at <= now.
  auto st = conn.cached(
      "SELECT 1 FROM crm_link_grants WHERE user_id = ? AND company_id = ? AND identity_id = ? AND expires_at > ?");
  st->bindAll(userId, companyId, identityId, now);
  return st->step();
}

// Finds non-merged pairs of one record type, both visible to the companies, that share a
// normalised e-mail, E.164 phone or folded name. For organizations the shared value is an RFC,
// legal name or trade name.
std::vector<Pair> pairs(db::Connection& conn, const std::string& subjectType, const std::vector<std::string>& companies) {
  if (companies.empty()) return {};
  const bool people = subjectType == "contact";
  // This subquery appears twice in the SQL, once per side, which is why the companies are bound
  // twice below.
  const std::string visible = std::string("SELECT ") + (people ? "contact_id" : "organization_id") +
                              " FROM crm_company_contacts WHERE merged_into_id IS NULL AND company_id IN (" +
                              http::placeholders(companies.size()) + ")";
  // a.id < b.id lists each pair once and never pairs a record with itself. NULL derived values
  // never compare equal, so records without an e-mail do not pair on e-mail. Columns 0–5 and 6–11
  // hold the two sides, and the reason is at 12.
  const std::string sql =
      people ? "SELECT a.id, a.first_name, a.last_name, a.email, a.phone_e164, a.created_at, "
               "b.id, b.first_name, b.last_name, b.email, b.phone_e164, b.created_at, "
               "CASE WHEN a.email_normalized = b.email_normalized THEN 'email' "
               "WHEN a.phone_e164 = b.phone_e164 THEN 'phone' ELSE 'name' END "
               "FROM crm_contacts a JOIN crm_contacts b ON a.id < b.id AND (a.email_normalized = b.email_normalized "
               "OR a.phone_e164 = b.phone_e164 OR a.name_folded = b.name_folded) "
               "WHERE a.merged_into_id IS NULL AND b.merged_into_id IS NULL AND a.id IN (" + visible +
               ") AND b.id IN (" + visible + ") ORDER BY a.name_folded, a.id, b.id LIMIT 200"
             : "SELECT a.id, a.legal_name, a.trade_name, NULL, NULL, a.created_at, "
               "b.id, b.legal_name, b.trade_name, NULL, NULL, b.created_at, "
               "CASE WHEN a.rfc_normalized = b.rfc_normalized THEN 'rfc' ELSE 'name' END "
               "FROM crm_organizations a JOIN crm_organizations b ON a.id < b.id AND (a.rfc_normalized = "
               "b.rfc_normalized OR a.name_folded = b.name_folded OR a.trade_folded = b.trade_folded) "
               "WHERE a.merged_into_id IS NULL AND b.merged_into_id IS NULL AND a.id IN (" + visible +
               ") AND b.id IN (" + visible + ") ORDER BY a.name_folded, a.id, b.id LIMIT 200";
  auto st = conn.prepare(sql);
  int i = 0;
  // The first round fills the a side and the second the b side; with three companies that is
  // positions 1–3, then 4–6.
  for (int round = 0; round < 2; ++round)
    for (const auto& c : companies) st.bind(++i, c);
  std::vector<Pair> out;
  while (st.step()) {
    // For organizations the query selects NULL as e-mail and phone, so their Found has neither.
    auto side = [&](int at) {
      Found f{.id = st.text(at), .subjectType = subjectType};
      f.displayName = people ? personName(st.text(at + 1), st.optionalText(at + 2))
                             : Organization{.legalName = st.text(at + 1), .tradeName = st.optionalText(at + 2)}.displayName();
      f.email = st.optionalText(at + 3);
      f.phoneE164 = st.optionalText(at + 4);
      f.createdAt = st.int64(at + 5);
      return f;
    };
    Pair p{side(0), side(6)};
    const std::string reason = st.text(12);
    // Both sides carry the same reason.
    p.a.match = p.b.match = reason == "email" ? Match::Email : reason == "phone" ? Match::Phone
                                              : reason == "rfc"   ? Match::Rfc
                                                                  : Match::Name;
    // The older record is the one kept.
    if (p.b.createdAt < p.a.createdAt) std::swap(p.a, p.b);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace tesela::modules::crm::store
