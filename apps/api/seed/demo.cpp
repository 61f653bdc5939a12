/*
 * Seeds an empty database once with three demo companies, five demo accounts and each module's
 * demo records. seedDemo returns early when any user exists, then takes the shared password and
 * authenticator secret from settings or generates them. It writes companies, users, memberships,
 * per-company and corporate permission keys, then calls each module's seed, all in one
 * conn.transaction call. Keys take the form module:action, built by every and keys. Generated
 * values are printed to out only after the transaction returns.
 */
#include "seed/demo.h"

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/settings.h"
#include "db/database.h"
#include "modules/agenda/module.h"
#include "modules/approvals/module.h"
#include "modules/notifications/module.h"
#include "modules/catalog/module.h"
#include "modules/channel/module.h"
#include "modules/crm/module.h"
#include "modules/documents/module.h"
#include "modules/my-day/module.h"
#include "modules/quotes/module.h"
#include "modules/finance/module.h"
#include "modules/work/module.h"
#include "modules/work/projects.h"
#include "seed/people.h"

namespace tesela::seed {
namespace {

// Company-level modules; every turns these 29 names into 203 keys, one per action in kActions.
const std::vector<std::string> kCompanyModules = {
    "tasks",   "calendar",  "minutes",   "calls",    "crm",       "prospects", "projects", "initiatives",
    "market",  "quotes",    "documents", "productions", "talent_catalog", "talent", "social", "travel",
    "analytics", "accounting", "hr",     "ai",       "whatsapp",  "finance",   "approvals", "automations",
    "tools",   "notifications", "my_day", "catalog", "quote_costs"};
// Corporate-level modules, stored in corporate_permissions rather than per company; every gives 49
// keys from these 7.
const std::vector<std::string> kCorporateModules = {"corporate_view", "integrations", "admin_org", "admin_users",
                                                    "admin_roles",    "audit",        "direct_channel"};
const std::vector<std::string> kActions = {"read", "create", "update", "approve", "send", "export", "admin"};

// Cross product of modules and all seven actions, module first: every({"crm"}) yields crm:read,
// crm:create and so on up to crm:admin.
std::vector<std::string> every(const std::vector<std::string>& modules) {
  std::vector<std::string> out;
  for (const auto& m : modules)
    for (const auto& a : kActions) out.push_back(m + ":" + a);
  return out;
}

// Flattens a module-to-actions spec in the given order without removing duplicates, e.g.
// {{"approvals", {"read", "approve"}}} yields approvals:read and approvals:approve.
std::vector<std::string> keys(const std::vector<std::pair<std::string, std::vector<std::string>>>& spec) {
  std::vector<std::string> out;
  for (const auto& [module, actions] : spec)
    for (const auto& a : actions) out.push_back(module + ":" + a);
  return out;
}

}  // namespace

void seedDemo(db::Database& db, const Settings& settings, std::ostream& out) {
  auto& conn = db.connection();
  // Any existing user counts as already seeded, so a second run returns before generating or
  // printing anything.
  auto existing = conn.prepare("SELECT COUNT(*) FROM users");
  existing.step();
  if (existing.int64(0) > 0) return;

  // An empty setting means generate; this flag later decides whether the value itself or only the
  // setting's name is printed.
  const bool passwordGenerated = settings.demoPassword.empty();
  const std::string password =
      passwordGenerated ? crypto::randomText(12, "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789")
                        : settings.demoPassword;
  const bool secretGenerated = settings.demoTotpSecret.empty();
  // Twenty random bytes encode to a 32-character Base32 secret.
  const std::string totpBase32 = secretGenerated ? crypto::base32(crypto::randomBytes(20)) : settings.demoTotpSecret;
  // Checked before the transaction opens, so a missing key stops the seed with no rows written.
  if (settings.totpKey.empty()) throw std::runtime_error("falta TESELA_TOTP_KEY para cifrar el secreto de demostración");
  // Only this sealed form is stored, and the same value goes to every enrolled demo user.
  const std::string sealedTotp = crypto::seal(settings.totpKey, *crypto::fromBase32(totpBase32));
  // One millisecond timestamp, shifted by the configured clock offset, serves every created_at and
  // enrolment time below except the fixed company date.
  const int64_t now = SystemClock(settings.clockOffsetSeconds).nowMs();

  struct DemoCompany {
    const char *id, *code, *slug, *name, *color;
  };
  const DemoCompany companies[] = {
      {kTslp, "TSLP", "tesela-producciones", "Tesela Producciones", "#2563eb"},
      {kAcme, "ACME", "acme-eventos", "Acme Eventos", "#16a34a"},
      {kCazl, "CAZL", "costa-azul-viajes", "Costa Azul Viajes", "#d97706"},
  };

  // One demo account: the flags map to users columns, memberships pair a company id with a role,
  // and permissions are inserted again under each membership.
  struct DemoUser {
    const char *id, *email, *name;
    bool temporary, mfaRequired, enrolled, corporateView;
    std::vector<std::string> corporate;
    std::vector<std::pair<const char*, const char*>> memberships;  // company, role
    std::vector<std::string> permissions;                          // the same in each of their companies
  };
  // The assistance set has 44 keys; with two memberships the assistant gets 88
  // membership_permissions rows.
  const auto assistance = keys({{"tasks", {"read", "create", "update", "export"}},
                                {"calendar", {"read", "create", "update"}},
                                {"minutes", {"read", "create", "update"}},
                                {"calls", {"read", "create", "update"}},
                                {"crm", {"read", "create", "update"}},
                                {"prospects", {"read", "create", "update"}},
                                {"projects", {"read", "create", "update"}},
                                {"documents", {"read", "create", "update"}},
                                {"quotes", {"read", "create", "update", "send"}},
                                {"catalog", {"read", "create", "update"}},
                                {"finance", {"read", "create", "update"}},
                                {"approvals", {"read", "create"}},
                                {"whatsapp", {"read", "send"}},
                                {"notifications", {"read"}},
                                {"my_day", {"read", "create", "update", "export"}}});
  const auto staff = keys({{"tasks", {"read", "create", "update"}},
                           {"my_day", {"read", "create"}},
                           {"calendar", {"read"}},
                           {"projects", {"read"}},
                           {"notifications", {"read"}}});
  const auto reviewer = keys({{"tasks", {"read", "create", "update"}},
                              {"my_day", {"read", "create"}},
                              {"approvals", {"read", "approve"}},
                              {"quotes", {"read"}},
                              {"notifications", {"read"}}});
  // Direccion holds every company key in three companies, 609 permission rows, plus all 49
  // corporate keys; only direccion and asistente have enrolled set and so get the sealed secret.
  const std::vector<DemoUser> users = {
      {kDireccion, "direccion@demo.tesela.mx", "Mariana Ortega Ruiz", false, false, true,
       true, every(kCorporateModules), {{kTslp, "direccion"}, {kAcme, "direccion"}, {kCazl, "direccion"}},
       every(kCompanyModules)},
      {kAsistente, "asistente@demo.tesela.mx", "Julián Pérez Soto", false, true, true,
       false, keys({{"direct_channel", {"read", "create", "update"}}}), {{kTslp, "asistencia"}, {kAcme, "asistencia"}},
       assistance},
      {kEquipo, "equipo@demo.tesela.mx", "Sofía Ramírez Luna", false, false, false,
       false, {}, {{kAcme, "equipo"}}, staff},
      {kNuevo, "nuevo@demo.tesela.mx", "Andrés Castillo Vega", false, true, false,
       false, {}, {{kTslp, "coordinacion"}}, reviewer},
      {kTemporal, "temporal@demo.tesela.mx", "Lucía Herrera Campos", true, false, false,
       false, {}, {{kCazl, "equipo"}}, staff},
  };

  // An exception thrown inside this call leaves seedDemo before any summary is printed.
  conn.transaction([&] {
    auto company = conn.prepare(
        "INSERT INTO companies (id, code, slug, name, color, created_at) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT DO NOTHING");
    for (const auto& c : companies) {
      company.bindAll(c.id, c.code, c.slug, c.name, c.color, "2026-01-05T15:00:00Z").run();
      // Each prepared statement is reset after run so it can be rebound for the next row.
      company.reset();
    }
    auto user = conn.prepare(
        "INSERT INTO users (id, email, display_name, password_hash, password_temporary, mfa_required, "
        "totp_secret_enc, mfa_enrolled_at, can_use_corporate_view, webauthn_handle, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto membership = conn.prepare("INSERT INTO memberships (user_id, company_id, role, created_at) VALUES (?, ?, ?, ?)");
    auto permission =
        conn.prepare("INSERT INTO membership_permissions (user_id, company_id, permission) VALUES (?, ?, ?)");
    auto corporate = conn.prepare("INSERT INTO corporate_permissions (user_id, permission) VALUES (?, ?)");
    // Each user gets a fresh random 32-byte webauthn handle; users without enrolled get a null
    // secret and enrolment time.
    for (const auto& u : users) {
      // Each account its own salt: one hash for all would show at a glance that they share a password.
      user.bindAll(u.id, u.email, u.name, crypto::hashPassword(password), u.temporary, u.mfaRequired,
                   u.enrolled ? std::optional<std::string>(sealedTotp) : std::nullopt,
                   u.enrolled ? std::optional<int64_t>(now) : std::nullopt, u.corporateView,
                   crypto::base64url(crypto::randomBytes(32)), now)
          .run();
      user.reset();
      // A user with no memberships gets no membership permissions at all.
      for (const auto& [companyId, role] : u.memberships) {
        membership.bindAll(u.id, companyId, role, now).run();
        membership.reset();
        for (const auto& key : u.permissions) {
          permission.bindAll(u.id, companyId, key).run();
          permission.reset();
        }
      }
      for (const auto& key : u.corporate) {
        corporate.bindAll(u.id, key).run();
        corporate.reset();
      }
    }
    // Each module's own demo data, which refers to these people and companies.
    modules::work::seed(conn, now);
    modules::work::projects::seed(conn, now);
    modules::my_day::seed(conn, now);
    modules::channel::seed(conn, now);
    modules::crm::seed(conn, now);
    modules::approvals::seed(conn, now);
    modules::notifications::seed(conn, now);
    modules::catalog::seed(conn, now);
    modules::quotes::seed(conn, now);
    modules::finance::seed(conn, now);
    modules::agenda::seed(conn, now);
    modules::documents::seed(conn, settings, now);
    // seedClosures runs after every other module seed, within the same transaction.
    modules::my_day::seedClosures(conn, now);
  });

  out << "Datos de demostración creados: direccion@, asistente@, equipo@, nuevo@ y temporal@demo.tesela.mx.\n";
  // A generated password is shown this one time; only its hashes were stored, so it cannot be
  // recovered later.
  if (passwordGenerated)
    out << "  Contraseña de las cuentas de demostración (se muestra solo esta vez): " << password << "\n";
  else
    out << "  Contraseña de las cuentas de demostración: la de TESELA_DEMO_PASSWORD.\n";
  // The Base32 secret printed here is the one sealed for both enrolled accounts.
  if (secretGenerated)
    out << "  Clave TOTP de direccion@ y asistente@demo.tesela.mx (se muestra solo esta vez): " << totpBase32
        << "  (códigos: oathtool --totp -b " << totpBase32 << ")\n";
  else
    out << "  Clave TOTP de direccion@ y asistente@demo.tesela.mx: la de TESELA_DEMO_TOTP_SECRET.\n";
  out.flush();
}

}  // namespace tesela::seed
