/*
 * Fills the database and the file store with a demo library: four brands, then fourteen documents
 * over kTslp, kAcme and kCazl, each with one or two file versions, plus one share and one trashed
 * document. Brands go in first because documents refer to them by id. Each document row is written
 * through store::insertDocument. Then each version's bytes are made by the demo builders, hashed,
 * written to the storage key's path and recorded through store::insertVersion, which numbers the
 * version and refreshes the search text. Every timestamp is derived from the `nowMs` passed in, so
 * ages stay the same relative to the day the seed runs.
 */
#include <filesystem>
#include <fstream>

#include "core/crypto.h"
#include "core/settings.h"
#include "db/database.h"
#include "modules/documents/files.h"
#include "modules/documents/module.h"
#include "modules/documents/rules.h"
#include "modules/documents/seed_files.h"
#include "modules/documents/store.h"
#include "seed/people.h"

namespace tesela::modules::documents {

namespace {

constexpr int64_t kHourMs = 3600 * 1000;
// 24 hours of 3,600,000 ms each, that is 86,400,000 ms.
constexpr int64_t kDayMs = 24 * kHourMs;

// One file of a demo document. `author` becomes the version's creator, and versions are inserted
// in the order they are listed.
struct DemoVersion {
  std::string fileName, bytes, note;
  const char* author;
};

// `n` drives every derived value: the document id, its versions' ids and storage keys, and its
// age. `brand` is a short code resolved in seed(), and a null `keywords` stores no keywords.
struct DemoDocument {
  int n;
  const char *company, *title, *category, *confidentiality, *owner;
  std::vector<DemoVersion> versions;
  const char* brand = nullptr;
  const char* keywords = nullptr;
};

}  // namespace

void seed(db::Connection& conn, const Settings& settings, int64_t nowMs) {
  using namespace tesela::seed;
  // Only tslpBrand and acmeBrand are ever attached to documents below; the other two brands exist
  // as rows only.
  const std::string tslpBrand = demoId("5", 1), liveBrand = demoId("5", 2), acmeBrand = demoId("5", 3),
                    cazlBrand = demoId("5", 4);
  auto brand = conn.prepare("INSERT INTO brands (id, company_id, name, created_at) VALUES (?, ?, ?, ?)");
  for (const auto& [id, company, name] : std::vector<std::tuple<std::string, const char*, const char*>>{
           {tslpBrand, kTslp, "Tesela Producciones"},
           {liveBrand, kTslp, "Tesela Live"},
           {acmeBrand, kAcme, "Acme Bodas"},
           {cazlBrand, kCazl, "Costa Azul Viajes"}}) {
    brand.bindAll(id, company, name, nowMs).run();
    // Resetting after each run lets the one prepared statement insert all four rows.
    brand.reset();
  }

  // Listed by `n`, which must stay unique because ids derive from it. Confidentiality covers
  // normal, restricted (7 and 14) and director_private (6). Only 10 and 13 carry the template
  // category and a brand code.
  const std::vector<DemoDocument> docs = {
      {1, kAcme, "Menú firmado por los novios", "deliverable", "normal", kAsistente,
       {{"Menú de la boda.pdf", demo::pdf("Menu de la boda - propuesta"), "", kAsistente},
        {"Menú firmado por los novios.pdf", demo::pdf("Menu firmado por los novios"), "Versión firmada", kAsistente}}},
      {2, kTslp, "Contrato de renta de audio — Foro Sol", "contract", "normal", kDireccion,
       {{"contrato-audio-foro-sol.pdf", demo::pdf("Contrato de renta de audio - borrador"), "", kDireccion},
        {"contrato-audio-foro-sol-firmado.pdf", demo::pdf("Contrato de renta de audio - firmado"),
         "Versión firmada por el proveedor", kAsistente}},
       nullptr, "audio, renta, foro sol"},
      {3, kTslp, "Cotización Festival Primavera", "quote_pdf", "normal", kAsistente,
       {{"cotizacion-festival-primavera.pdf", demo::pdf("Cotizacion Festival Primavera"), "", kAsistente}}},
      {4, kTslp, "Plano del escenario principal", "deliverable", "normal", kAsistente,
       {{"plano-escenario.png", demo::png(64, 40, 0x1e3a8a, 0xf59e0b), "", kAsistente}}},
      {5, kTslp, "Lista de proveedores de iluminación", "other", "normal", kAsistente,
       {{"proveedores-iluminacion.csv",
         "proveedor,contacto,telefono\nLuz y Sonido MX,Carla Núñez,5551234567\nEscenarios del Centro,Raúl Díaz,5559876543\n",
         "", kAsistente}},
       nullptr, "iluminación, proveedores"},
      {6, kTslp, "Nómina de producción de marzo", "fiscal", "director_private", kDireccion,
       {{"nomina-produccion-marzo.csv", "nombre,puesto,monto\nEquipo técnico,Técnicos,85000.00\n", "", kDireccion}}},
      {7, kTslp, "Acuerdo de confidencialidad con patrocinador", "contract", "restricted", kDireccion,
       {{"acuerdo-confidencialidad.docx",
         demo::docx({"Acuerdo de confidencialidad", "Las partes acuerdan no divulgar la información del evento."}), "",
         kDireccion}}},
      {8, kTslp, "Comprobante de anticipo a proveedor de audio", "receipt", "normal", kAsistente,
       {{"comprobante-anticipo.pdf", demo::pdf("Comprobante de anticipo 50%"), "", kAsistente}}},
      {9, kTslp, "Minuta de arranque (borrador)", "other", "normal", kAsistente,
       {{"minuta-arranque.docx", demo::docx({"Minuta de arranque", "Asistentes: equipo de producción."}), "",
         kAsistente}}},
      {10, kTslp, "Plantilla Contrato de servicios", "template", "normal", kDireccion,
       {{"plantilla-contrato-servicios.docx",
         demo::docx({"Contrato de prestación de servicios", "Entre Tesela Producciones y {cliente}."}), "", kDireccion}},
       "tslp"},
      {11, kAcme, "Logotipo Acme Bodas", "deliverable", "normal", kAsistente,
       {{"logo-acme-bodas.png", demo::png(48, 48, 0x16a34a, 0xffffff), "", kAsistente}}},
      {12, kCazl, "Itinerario Cancún", "deliverable", "normal", kDireccion,
       {{"itinerario-cancun.pdf", demo::pdf("Itinerario Cancun - 3 dias"), "", kDireccion}}},
      {13, kAcme, "Plantilla Cotización de boda", "template", "normal", kDireccion,
       {{"plantilla-cotizacion-boda.docx", demo::docx({"Cotización de boda", "Paquete, invitados y extras."}), "",
         kDireccion}},
       "acme"},
      {14, kTslp, "Constancia de situación fiscal", "fiscal", "restricted", kAsistente,
       {{"constancia-situacion-fiscal.pdf", demo::pdf("Constancia de situacion fiscal"), "", kAsistente}}},
  };

  // std::ofstream does not create folders, so the storage folder, taken from the path of one demo
  // key, must exist before any version is written.
  std::filesystem::create_directories(std::filesystem::path(files::pathOf(settings, demoId("d", 1))).parent_path());
  for (const auto& d : docs) {
    const std::string id = demoId("d", d.n);
    // Older by number: document 1 is created 29 days before now and document 14 is created 16 days
    // before now.
    const int64_t created = nowMs - (30 - d.n) * kDayMs;
    std::optional<std::string> brandId;
    // A code of "tslp" picks tslpBrand, and any other non-null code picks acmeBrand.
    if (d.brand) brandId = std::string(d.brand) == "tslp" ? tslpBrand : acmeBrand;
    store::insertDocument(conn,
                          {.id = id, .companyId = d.company, .title = d.title, .category = d.category,
                           .confidentiality = d.confidentiality, .ownerUserId = d.owner, .brandId = brandId,
                           .keywords = d.keywords ? std::optional<std::string>(d.keywords) : std::nullopt,
                           .isTemplate = std::string(d.category) == "template"},
                          created);
    for (size_t i = 0; i < d.versions.size(); ++i) {
      const auto& v = d.versions[i];
      store::Version row;
      // Version ids use n*100+i+1 and storage keys use n*1000+i+1, so document 2's two versions
      // get 201/202 and 2001/2002 without colliding with document ids 1–14.
      row.id = demoId("d", d.n * 100 + static_cast<int>(i) + 1);
      row.storageKey = demoId("d", d.n * 1000 + static_cast<int>(i) + 1);
      row.originalFilename = v.fileName;
      // The served type comes from the file name's extension, the same way an accepted upload
      // would get it.
      row.mimeType = mimeFor(extensionOf(v.fileName));
      row.sizeBytes = static_cast<int64_t>(v.bytes.size());
      // The hash is taken over exactly the bytes written to disk, so a stored file matches its
      // recorded sha256 and sizeBytes.
      row.sha256 = crypto::hex(crypto::sha256(v.bytes));
      // An empty note leaves changeNote unset rather than storing an empty string.
      if (!v.note.empty()) row.changeNote = v.note;
      // Binary mode keeps the generated bytes unchanged, and trunc replaces any file left by an
      // earlier seed with the same key.
      std::ofstream(files::pathOf(settings, row.storageKey), std::ios::binary | std::ios::trunc) << v.bytes;
      // Versions are spaced two days apart: document 1's signed menu is dated 27 days before now,
      // after its first version at 29.
      store::insertVersion(conn, id, row, v.author, created + static_cast<int64_t>(i) * 2 * kDayMs);
    }
  }
  // The private payroll is shared with the assistant; the draft minutes wait in the trash.
  store::putShare(conn, demoId("d", 9001), demoId("d", 6), kAsistente, "read", std::nullopt, kDireccion, nowMs);
  // Deleted two days ago with purge set 28 days ahead, so it stays in the trash 30 days in all and
  // expiredInTrash skips it until then.
  store::moveToTrash(conn, demoId("d", 9), nowMs - 2 * kDayMs, nowMs + 28 * kDayMs);
}

}  // namespace tesela::modules::documents
