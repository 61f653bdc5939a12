/*
 * Fills the CRM with demo data through the store functions. It writes eight organizations, ninety
 * generated contacts, two near-duplicates and one extra WhatsApp channel. Three demo companies
 * then get relations to a range of contacts and a set of organizations. relationWithHistory
 * derives each relation's type, owner, status, tags, notes, trash state and up to four history
 * entries from its number n by modular arithmetic, so a given now always yields the same data.
 * Identities are inserted before any relation naming them, and the shared seq counter must pass
 * through every relation call in order.
 */
#include <string>
#include <vector>

#include "db/database.h"
#include "modules/crm/module.h"
#include "modules/crm/store.h"
#include "seed/people.h"

namespace tesela::modules::crm {
namespace {

using namespace tesela::seed;

// One day in milliseconds, the unit of now and of every timestamp derived from it.
constexpr int64_t kDay = 86400000;
// Demo ids of clients: one range per kind of record.
std::string contactId(int n) { return demoId("4", 10000 + n); }
// Contacts use 10000 plus n, organizations 20000 plus their index, the extra channel 30001,
// relations 40000 plus seq, and history entries 100000 onward, so these ranges do not collide for
// this data.
std::string organizationId(int n) { return demoId("4", 20000 + n); }

struct DemoOrganization {
  const char *legal, *trade, *rfc, *website;
};
// Entries without a trade name or website carry nullptr, which seed turns into empty optionals.
const DemoOrganization kOrganizations[] = {
    {"Grupo Hotelero del Pacífico, S.A. de C.V.", "Hoteles Pacífico", "GHP980312AB1", "https://hotelespacifico.mx"},
    {"Audio y Escenarios Profesionales, S.A. de C.V.", "AEP Audio", "AEP050617QX3", "https://aepaudio.com.mx"},
    {"Banquetes La Hacienda, S. de R.L.", nullptr, "BHA110923KL8", nullptr},
    {"Transportes Turísticos del Bajío, S.A.", "TurisBajío", "TTB070130RT2", "https://turisbajio.mx"},
    {"Corporativo Innova Farma, S.A. de C.V.", "Innova Farma", "CIF150204MN7", "https://innovafarma.com"},
    {"Universidad del Valle Central, A.C.", "UVC", "UVC890714A56", "https://uvc.edu.mx"},
    {"Florería Jardín de Luz", nullptr, "FJL120505UY9", nullptr},
    {"Agencia Creativa Marea, S.C.", "Marea", "ACM180801HG4", "https://marea.studio"},
};
// There are 20 first names and 5 last names. Contact n takes kFirst[n % 20] and kLast[n / 20], so
// n up to 89 stays inside kLast.
const char* kFirst[] = {"Ana",      "Luis",     "Carmen",  "Jorge",   "Patricia", "Miguel", "Gabriela",
                        "Fernando", "Daniela",  "Ricardo", "Verónica", "Alejandro", "Mónica", "Eduardo",
                        "Claudia",  "Héctor",   "Adriana", "Raúl",    "Elena",    "Sergio"};
const char* kLast[] = {"García López", "Martínez Ruiz", "Hernández Díaz", "Rodríguez Peña", "Flores Castro"};
const char* kDomains[] = {"gmail.com", "outlook.com", "hotmail.com", "yahoo.com.mx"};
const char* kJobs[] = {"Gerente de eventos", "Director general", "Compras", "Coordinadora de logística"};
// Indexed by n % 8, so three of every eight relations are clients.
const char* kTypes[] = {"client", "client", "prospect", "supplier", "client", "collaborator", "artist", "talent"};
constexpr int kPeople = 90;

// The company is related to contacts firstContact through lastContact inclusive and to the listed
// organization indexes. secondOwner owns each relation whose n is a multiple of 3.
struct DemoCompany {
  const char *id, *name;
  int firstContact, lastContact;
  std::vector<int> organizations;
  const char* secondOwner;
};

// Example: n = 21 takes kFirst[1], the first word of kLast[1] and kDomains[1], with each name
// folded to lower-case ASCII and joined as first.last@domain.
std::string emailOf(int n) {
  std::string last = kLast[n / 20];
  return foldName(kFirst[n % 20]) + "." + foldName(last.substr(0, last.find(' '))) + "@" + kDomains[n % 4];
}

// n = 1 gives 5510001373, split as "55 1000 1373". Every n used here stays at ten digits, so
// normalizePhone turns it into a +52 number.
std::string phoneOf(int n) {
  const std::string digits = std::to_string(5510000000LL + n * 1373LL);
  return digits.substr(0, 2) + " " + digits.substr(2, 4) + " " + digits.substr(6);
}

void relationWithHistory(db::Connection& conn, int& seq, const DemoCompany& c, const std::string& type,
                         const std::string& identity, int n, int64_t now) {
  const auto id = demoId("4", 40000 + seq);
  // Creation lands 11 to 200 days before now: n = 63 gives 189 % 190 = 189, so 11 days.
  const int64_t created = now - (200 - (n * 3) % 190) * kDay;
  store::RelationFields f;
  f.relationshipType = kTypes[n % 8];
  // n % 9 == 4 (n = 4, 13, 22, …) marks the relation inactive.
  f.status = n % 9 == 4 ? "inactive" : "active";
  f.ownerUserId = std::optional<std::string>(n % 3 == 0 ? c.secondOwner : kDireccion);
  if (n % 4 == 0) f.source = std::optional<std::string>("Recomendación");
  f.tags = n % 5 == 0 ? std::vector<std::string>{"boda", "2027"} : std::vector<std::string>{};
  // Shared clients keep separate notes in each company.
  f.notes = std::optional<std::string>(std::string("Notas de ") + c.name + ": " +
            (n % 2 ? "prefiere que le llamen por la mañana." : "pide cotizaciones con anticipo del 30 %."));
  store::insertRelation(conn, id, c.id, type, identity, f, kDireccion, created);
  // Relations with n % 13 == 6 (n = 6, 19, 32, …) are trashed three days before now, after being
  // inserted.
  if (n % 13 == 6) store::setTrashed(conn, id, now - 3 * kDay, now - 3 * kDay);
  // Entry ids start at seq * 10 and a relation adds at most four entries, so consecutive relations
  // never share an id.
  int entry = seq * 10;
  auto add = [&](const char* kind, const std::string& summary, int64_t at, const char* author) {
    store::insertInteraction(conn,
                             {.id = demoId("4", 100000 + entry++), .relationId = id, .kind = kind, .summary = summary,
                              .authorId = std::string(author), .occurredAt = at},
                             at);
  };
  // Every relation gets a system entry at its creation time. Calls, notes and meetings follow for
  // n divisible by 2, 3 and 5.
  add("system", "Se registró en esta empresa.", created, kDireccion);
  if (n % 2 == 0) add("call", std::string("Llamada de seguimiento desde ") + c.name, now - (n % 20 + 1) * kDay, c.secondOwner);
  if (n % 3 == 0) add("note", std::string("Acordamos enviar propuesta de ") + c.name, now - (n % 7 + 1) * kDay - 3600000, kDireccion);
  if (n % 5 == 0) add("meeting", "Reunión para revisar fechas del evento", now - (n % 11 + 2) * kDay, kDireccion);
  // seq advances only after the entries, since both the relation id and the entry base derive from
  // it.
  ++seq;
}

}  // namespace

// Organizations go in first, backdated 300 days, because contacts linked to one carry its id.
void seed(db::Connection& conn, int64_t now) {
  for (int i = 0; i < 8; ++i) {
    const auto& o = kOrganizations[i];
    store::OrganizationFields f{o.legal, o.trade ? std::optional<std::string>(o.trade) : std::nullopt, o.rfc,
                                o.website ? std::optional<std::string>(o.website) : std::nullopt};
    store::insertOrganization(conn, organizationId(i), f, now - 300 * kDay);
  }
  auto person = [&](int n, const std::string& first, const std::string& last, const std::string& email,
                    const std::string& phone) {
    store::PersonFields f{first, last, std::nullopt, std::nullopt, email, phone};
    // Only contacts with n % 4 == 1 join an organization, chosen by (n / 4) % 8. Since n % 4 is
    // then always 1, all of them get kJobs[1].
    if (n % 4 == 1) {
      f.organizationId = organizationId((n / 4) % 8);
      f.jobTitle = kJobs[n % 4];
    }
    // Contact n is created 300 - n days before now, so higher numbers are newer.
    store::insertContact(conn, contactId(n), f, now - (300 - n) * kDay);
  };
  for (int n = 0; n < kPeople; ++n) {
    const std::string last = kLast[n / 20];
    person(n, kFirst[n % 20], last, emailOf(n), phoneOf(n));
  }
  // Two suspected duplicates: the same phone under another name, and the same name with other data.
  person(kPeople, "Beto", "Rodríguez Peña", "beto.rp@gmail.com", phoneOf(63));
  // Same first and last names as contact 7 (kFirst[7], kLast[7 / 20]), so only the folded name
  // matches. The person above reuses contact 63's phone to give a phone match.
  person(kPeople + 1, kFirst[7], kLast[0], "fer.garcia@empresa.mx", "33 2000 4455");
  // insertChannel stores valueNormalized as given, so it is written here already in the form
  // normalizePhone gives for the value.
  store::insertChannel(conn,
                       {.id = demoId("4", 30001), .contactId = contactId(0), .type = "whatsapp", .value = "55 9000 1122",
                        .valueNormalized = "+525590001122", .label = std::string("Personal")},
                       now - 100 * kDay);

  // Contact ranges overlap at 26–31 and 56–59, and organizations 0, 1, 2, 4, 5 and 7 recur, so
  // some identities are shared by two companies.
  const std::vector<DemoCompany> companies = {
      {kTslp, "Tesela Producciones", 0, 31, {0, 1, 2, 4, 5, 6}, kAsistente},
      {kAcme, "Acme Eventos", 26, 59, {3, 4, 5, 7}, kAsistente},
      {kCazl, "Costa Azul Viajes", 56, 89, {0, 1, 2, 7}, kDireccion},
  };
  int seq = 1;
  for (const auto& c : companies) {
    for (int n = c.firstContact; n <= c.lastContact; ++n) relationWithHistory(conn, seq, c, "contact", contactId(n), n, now);
    // Organization relations use o + 3 as n, so their attributes differ from those of contact o;
    // organization 3 gets n = 6 and is trashed.
    for (int o : c.organizations) relationWithHistory(conn, seq, c, "organization", organizationId(o), o + 3, now);
  }
  // Both suspected pairs are clients of Tesela Producciones, beside the records they resemble.
  relationWithHistory(conn, seq, companies[0], "contact", contactId(63), 63, now);
  // Contacts 90 and 91 reuse n = 1 and 2 for their attributes. Contact 63, otherwise only in the
  // third company's range, joins the first company with n = 63.
  relationWithHistory(conn, seq, companies[0], "contact", contactId(kPeople), 1, now);
  relationWithHistory(conn, seq, companies[0], "contact", contactId(kPeople + 1), 2, now);
}

}  // namespace tesela::modules::crm
