/*
 * Writes demo data for the channel module. The first channel is between kDireccion and kAsistente
 * and holds a scripted conversation, its pending items, comments, a reminder and two message
 * revisions. A second channel is between kDireccion and kNuevo. Every time is placed relative to
 * nowMs through local day numbers, so the data always looks recent. Channels, members and messages
 * are written with direct SQL, and items, comments and the reminder through the store functions.
 */
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/timezone.h"
#include "db/database.h"
#include "modules/channel/module.h"
#include "modules/channel/store.h"
#include "seed/people.h"

namespace tesela::modules::channel {
namespace {

using namespace tesela::seed;

// One scripted message. The seed turns its day and minutes into an instant with tz::instantOf, and
// replyTo 0 means it answers nothing.
struct DemoMessage {
  int day;      // days from today
  int minutes;  // Mexico City time of day
  const char* author;
  const char* company;  // nullptr: General
  const char* body;
  std::vector<const char*> mentions;
  int replyTo = 0;  // the demo number of the message answered
};

// The conversation between direction and assistance, oldest first; numbers are their order.
const std::vector<DemoMessage>& conversation() {
  // Position in this list is the message's seq and id number. Inserting or removing an entry
  // therefore shifts the replyTo numbers, kEdited, kDeleted and the read marks set in seed.
  static const std::vector<DemoMessage> messages = {
      {-20, 9 * 60 + 5, kDireccion, nullptr, "Buenos días, Julián. Esta semana arrancamos con el canal directo para todos los pendientes.", {}},
      {-20, 9 * 60 + 20, kAsistente, nullptr, "Perfecto, aquí iré dejando todo lo que necesite tu visto bueno.", {}},
      {-19, 11 * 60, kDireccion, kTslp, "¿Ya tenemos las medidas del escenario del festival de primavera?", {}},
      {-19, 11 * 60 + 42, kAsistente, kTslp, "Las pidió el proveedor por correo; te aviso en cuanto lleguen.", {}, 3},
      {-18, 16 * 60, kAsistente, kAcme, "Acme pide adelantar la junta de arranque al jueves.", {}},
      {-18, 16 * 60 + 30, kDireccion, kAcme, "Sí, el jueves a las 10 está bien. @Julián agéndala, por favor.", {kAsistente}},
      {-16, 10 * 60, kDireccion, kCazl, "Costa Azul necesita la propuesta de viaje de incentivos antes del viernes.", {}},
      {-16, 13 * 60 + 15, kAsistente, nullptr, "Anotado. ¿La preparo yo o la pido al equipo de Costa Azul?", {}, 7},
      {-16, 13 * 60 + 40, kDireccion, nullptr, "Pídela al equipo; tú revisa que traiga las tres opciones de hotel.", {}, 8},
      {-14, 9 * 60 + 50, kAsistente, kTslp, "Llegaron las medidas: 12 × 8 m, montaje desde las 6:00.", {}},
      {-13, 18 * 60, kDireccion, kTslp, "Gracias. Confirma con el proveedor el horario de montaje.", {}},
      {-11, 12 * 60, kAsistente, kAcme, "Ya quedó la junta del jueves con Acme en la sala grande.", {}},
      {-9, 8 * 60 + 30, kDireccion, nullptr, "@Julián necesito el resumen de pagos pendientes para mañana.", {kAsistente}},
      {-9, 9 * 60 + 10, kAsistente, nullptr, "Te lo mando hoy antes de las 6.", {}, 13},
      {-7, 17 * 60 + 45, kAsistente, kTslp, "Resumen enviado a tu correo, con los anticipos del sonido.", {}},
      {-6, 10 * 60, kDireccion, kTslp, "Revisé el resumen: el anticipo del sonido va primero.", {}},
      {-5, 15 * 60, kAsistente, kAcme, "Acme mandó la orden de compra firmada.", {}},
      {-4, 11 * 60 + 30, kDireccion, kAcme, "Excelente. Que facturación la registre hoy.", {}},
      {-3, 9 * 60, kAsistente, nullptr, "@Mariana ¿me confirmas si el jueves vas a la junta de producción?", {kDireccion}},
      {-3, 9 * 60 + 40, kAsistente, kTslp, "Y otra cosa: el hotel del equipo técnico pide el depósito esta semana.", {}},
      {-2, 8 * 60 + 15, kDireccion, nullptr, "Sí voy a la junta. Sobre el hotel: ¿cuánto es el depósito y hasta cuándo?", {}, 20},
  };
  return messages;
}

void insertChannel(db::Connection& conn, const std::string& id, const std::vector<const char*>& members,
                   int64_t lastSeq, int64_t createdAt, int64_t updatedAt) {
  // The pair key joins the two ids in ascending order, so the same two people give the same key
  // whichever order they are passed in. The first member passed is recorded as creator.
  const std::string pair = std::string(members[0]) < members[1] ? std::string(members[0]) + "|" + members[1]
                                                                 : std::string(members[1]) + "|" + members[0];
  conn.prepare(
          "INSERT INTO channels (id, status, pair_key, last_seq, created_by, created_at, updated_at) "
          "VALUES (?, 'active', ?, ?, ?, ?, ?)")
      .bindAll(id, pair, lastSeq, members[0], createdAt, updatedAt)
      .run();
}

void insertMember(db::Connection& conn, const std::string& channel, const char* user, int64_t lastRead,
                  const char* level, int64_t joinedAt) {
  // Only these five columns are written for a membership.
  conn.prepare(
          "INSERT INTO channel_members (channel_id, user_id, last_read_seq, notify_level, joined_at) "
          "VALUES (?, ?, ?, ?, ?)")
      .bindAll(channel, user, lastRead, level, joinedAt)
      .run();
}

// One scripted item. The positional initializers follow the field order, so each entry lists
// fields only up to its last non-default one.
struct DemoItem {
  const char* title;
  const char* company;  // nullptr: General
  const char* level;
  const char* status;
  std::vector<const char*> assignees;
  std::optional<int> dueDay = std::nullopt;  // days from today
  // -1 marks an all-day due date, which seedItems stores at noon of that day.
  int dueMinutes = -1;        // -1: all day
  const char* waitingOn = nullptr;
  int waitingHours = 0;
  const char* blockedReason = nullptr;
  bool focus = false, trashed = false, unseenByAssistant = false;
};

// The pending items of the direction and assistance channel, in their manual order.
const std::vector<DemoItem>& demoItems() {
  // List position gives each item its number, rank and id, so this order is both the manual order
  // and the numbering.
  static const std::vector<DemoItem> items = {
      {"Confirmar horario de montaje del escenario", kTslp, "urgent", "in_progress", {kAsistente}, 0, 18 * 60, nullptr, 0, nullptr, true},
      {"Depósito del hotel del equipo técnico", kTslp, "high", "waiting_reply", {kAsistente}, 1, -1, kDireccion, 26},
      {"Registrar la orden de compra de Acme", kAcme, "normal", "waiting_reply", {kAsistente}, -1, -1, kAsistente, 5},
      {"Propuesta de viaje de incentivos", kCazl, "high", "in_progress", {kDireccion}, 2, -1, nullptr, 0, nullptr, true},
      {"Resumen de pagos pendientes de la semana", nullptr, "normal", "new", {kDireccion, kAsistente}, 3, -1},
      {"Contrato del proveedor de sonido", kTslp, "urgent", "blocked", {kDireccion}, -2, -1, nullptr, 0,
       "Falta la firma del representante legal."},
      {"Agenda de la junta de arranque con Acme", kAcme, "normal", "done", {kAsistente}, -8, 10 * 60},
      {"Cotizar pantallas para el festival", kTslp, "high", "new", {kAsistente}, 5, -1, nullptr, 0, nullptr, false, false, true},
      {"Revisar las tres opciones de hotel", kCazl, "normal", "waiting_reply", {kDireccion}, 1, -1, kDireccion, 50},
      {"Renovar el seguro de equipo", nullptr, "low", "new", {kAsistente}, 12, -1},
      {"Lista de invitados de la cena de fin de año", nullptr, "high", "in_progress", {kDireccion, kAsistente}, -1, 20 * 60},
      {"Pagar anticipo del catering", kAcme, "urgent", "waiting_reply", {kDireccion}, 0, -1, kDireccion, 3},
      {"Actualizar directorio de proveedores", nullptr, "low", "discarded", {kAsistente}},
      {"Boletos de avión del equipo de producción", kTslp, "normal", "done", {kAsistente}, -3, -1},
      {"Permiso de uso de suelo del evento", kTslp, "high", "waiting_reply", {kAsistente}, 4, -1, kAsistente, 30},
      {"Conciliar facturas de noviembre", kAcme, "normal", "new", {kDireccion}, -4, -1},
      {"Fotos del evento para redes", kAcme, "low", "in_progress", {kAsistente}, 6, -1},
      {"Reunión con el cliente de Costa Azul", kCazl, "normal", "new", {kDireccion}, 0, 13 * 60},
      {"Credenciales para el personal del festival", kTslp, "normal", "new", {kAsistente}, 8, -1, nullptr, 0, nullptr,
       false, false, true},
      {"Entrega de llaves de la bodega", nullptr, "normal", "done", {kDireccion}, -2, -1},
      {"Vales de gasolina de diciembre", nullptr, "low", "new", {kAsistente}, std::nullopt, -1, nullptr, 0, nullptr,
       false, true},
      {"Presupuesto de iluminación", kTslp, "normal", "in_progress", {kDireccion, kAsistente}, 10, -1},
      {"Plan de contingencia por lluvia", kTslp, "high", "waiting_reply", {kDireccion}, 3, -1, kAsistente, 8},
      {"Encuesta de satisfacción de Acme", kAcme, "low", "discarded", {kAsistente}, -10, -1, nullptr, 0, nullptr,
       false, true},
      {"Regalos para clientes", nullptr, "normal", "new", {kDireccion}, 14, -1},
  };
  return items;
}

void seedItems(db::Connection& conn, const std::string& channel, int64_t nowMs) {
  const int64_t today = tz::localDay(nowMs);
  const auto& items = demoItems();
  for (size_t k = 0; k < items.size(); ++k) {
    const auto& d = items[k];
    const int n = static_cast<int>(k) + 1;
    // Creation times step back 20 hours per place below 30: item 1 was made 580 hours ago and item
    // 25 100 hours ago, so later numbers are newer.
    const int64_t created = nowMs - (30 - n) * 20 * kHourMs;
    Item i;
    i.id = demoId("1", n);
    i.channelId = channel;
    i.title = d.title;
    i.status = d.status;
    i.level = d.level;
    // Every third item (3, 6, 9, …) is created by kAsistente; the rest are created by kDireccion.
    i.createdBy = n % 3 ? kDireccion : kAsistente;
    i.number = n;
    i.version = 1;
    // Ranks follow list order, kRankStep apart: 1024, 2048, and so on.
    i.rank = n * kRankStep;
    i.createdAt = i.updatedAt = created;
    if (d.company) i.companyId = std::string(d.company);
    for (const char* a : d.assignees) i.assigneeIds.emplace_back(a);
    if (d.dueDay) {
      i.dueAllDay = d.dueMinutes < 0;
      // All-day dates are stored at noon of the local day and timed ones at their minutes. dueDay
      // 1 with -1 is all-day tomorrow at 12:00.
      i.dueAt = tz::instantOf(today + *d.dueDay, d.dueMinutes < 0 ? 12 * 60 : d.dueMinutes);
    }
    if (d.waitingOn) {
      i.waitingOnUserId = std::string(d.waitingOn);
      // waitingSince is set back by waitingHours, so an entry with 26 shows 26 hours of waiting at
      // seed time.
      i.waitingSince = nowMs - d.waitingHours * kHourMs;
    }
    if (d.blockedReason) i.blockedReason = std::string(d.blockedReason);
    // Focused items are marked with the current ISO week, the value the weekly review's focus
    // group compares against.
    if (d.focus) i.focusWeek = isoWeek(nowMs);
    if (d.trashed) i.deletedAt = nowMs - 2 * kHourMs;
    // Closed items are updated an hour before now. Done ones can then land in the day-end review's
    // done-today group, provided now is at least an hour into the local day.
    if (std::string(d.status) == "done" || std::string(d.status) == "discarded") i.updatedAt = nowMs - kHourMs;
    store::insertItem(conn, i);
    // kDireccion marks every item seen. kAsistente does the same except for the items flagged
    // unseenByAssistant.
    store::markSeen(conn, i.id, kDireccion, 1);
    if (!d.unseenByAssistant) store::markSeen(conn, i.id, kAsistente, 1);
    // The creation activity names the creator by first name, chosen by comparing createdBy with
    // kDireccion.
    store::itemActivity(conn, i.id, i.createdBy, (i.createdBy == kDireccion ? "Mariana" : "Julián") +
                                                     std::string(" creó el pendiente."), created);
  }
  // Sets the channel's item counter to the number of demo items, which is also the highest item
  // number used above.
  conn.prepare("UPDATE channels SET last_item_number = ? WHERE id = ?")
      .bindAll(static_cast<int64_t>(items.size()), channel)
      .run();

  // Each comment names its item by list position and gets an id and a client request id built from
  // its own number. The second one adds 100, so the two numbers differ.
  const struct {
    int n, item;
    const char* author;
    const char* kind;
    bool pinned;
    const char* body;
  } comments[] = {
      {1, 2, kAsistente, "comment", false, "El hotel pide 30 % de depósito antes del viernes."},
      {2, 2, kDireccion, "comment", false, "¿Cuánto es en total? Necesito la cifra para autorizar."},
      {3, 6, kDireccion, "note", true, "El contrato firmado va al expediente de Tesela Producciones."},
      {4, 1, kAsistente, "comment", false, "El proveedor confirma montaje desde las 6:00."},
      {5, 12, kDireccion, "comment", false, "Ya revisé la proforma; se paga el jueves."},
  };
  for (const auto& c : comments) {
    ItemComment k;
    k.id = demoId("2", c.n);
    k.itemId = demoId("1", c.item);
    k.authorId = c.author;
    k.kind = c.kind;
    k.clientRequestId = demoId("2", 100 + c.n);
    k.body = std::string(c.body);
    k.pinned = c.pinned;
    // The comments fall between 9 and 5 hours ago, in list order.
    k.createdAt = nowMs - (10 - c.n) * kHourMs;
    store::insertComment(conn, channel, k);
  }
  // A reminder for tomorrow morning; direction already answered on the two items that waited on her comments.
  const Reminder r{.id = demoId("3", 1), .channelId = channel, .itemId = demoId("1", 2), .recipientUserId = kAsistente,
                   .status = "scheduled", .remindAt = tz::instantOf(today + 1, 9 * 60),
                   .note = std::string("Confirmar el monto del depósito.")};
  // The reminder is for item 2 and is due tomorrow at 09:00 local time. It goes to kAsistente and
  // is created by kDireccion.
  store::insertReminder(conn, r, kDireccion, nowMs);
  // Items 2 and 12 both wait on kDireccion. Marking them answered matches the comments kDireccion
  // left on them above.
  conn.prepare("UPDATE channel_items SET waiting_answered = 1 WHERE id IN (?, ?)")
      .bindAll(demoId("1", 2), demoId("1", 12))
      .run();
}

}  // namespace

void seed(db::Connection& conn, int64_t nowMs) {
  // All instants come from today's local day number plus a day offset and minutes, so seeding on
  // another day moves the whole history with it.
  const int64_t today = tz::localDay(nowMs);
  auto at = [&](int day, int minutes) { return tz::instantOf(today + day, minutes); };
  const auto& messages = conversation();
  const std::string main = demoId("8", 1), other = demoId("8", 2);
  const int64_t count = static_cast<int64_t>(messages.size());

  // The main channel's last seq equals the message count (21), and its update time is that of the
  // last message.
  insertChannel(conn, main, {kDireccion, kAsistente}, count, at(-20, 9 * 60), at(messages.back().day, messages.back().minutes));
  // Unread on both sides: direction has not seen the assistant's last two messages, and the
  // assistant has not seen direction's answer, which now waits for a reply.
  insertMember(conn, main, kDireccion, count - 3, "all", at(-20, 9 * 60));
  // kDireccion's read mark is 18 of 21 and kAsistente's is 20. kAsistente's join time is 1 ms
  // after kDireccion's.
  insertMember(conn, main, kAsistente, count - 1, "mentions_and_assigned", at(-20, 9 * 60) + 1);

  auto insert = conn.prepare(
      "INSERT INTO channel_messages (id, channel_id, seq, kind, author_id, body, company_id, mentions, reply_to_id, "
      "created_at, edited_at, deleted_at, version) VALUES (?, ?, ?, 'text', ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto revision = conn.prepare(
      "INSERT INTO channel_revisions (id, channel_id, entity_type, entity_id, reason, revised_by, revised_at, "
      "previous_body) VALUES (?, ?, 'message', ?, ?, ?, ?, ?)");
  // Message 11 is seeded as edited and message 17 as deleted, each with a revision holding the
  // earlier text.
  constexpr int kEdited = 11, kDeleted = 17;
  for (int64_t i = 0; i < count; ++i) {
    const auto& m = messages[i];
    const int n = static_cast<int>(i) + 1;
    const int64_t created = at(m.day, m.minutes);
    std::optional<std::string> company = m.company ? std::optional<std::string>(m.company) : std::nullopt;
    std::optional<std::string> reply = m.replyTo ? std::optional(demoId("6", m.replyTo)) : std::nullopt;
    std::vector<std::string> mentions(m.mentions.begin(), m.mentions.end());
    std::optional<int64_t> edited, deleted;
    std::optional<std::string> body = std::string(m.body);
    int64_t version = 1;
    if (n == kEdited) {
      // The edit lands six minutes after sending, and version 2 counts that one change. The
      // revision keeps the shorter earlier wording.
      edited = created + 6 * 60 * 1000;
      version = 2;
      revision.bindAll(demoId("5", 1), main, demoId("6", n), "edit", m.author, *edited,
                       "Gracias. Confirma con el proveedor el horario.")
          .run();
      // Resets the statement so the next use can bind and run it again.
      revision.reset();
    }
    if (n == kDeleted) {
      deleted = created + 2 * 60 * 1000;
      version = 2;
      revision.bindAll(demoId("5", 2), main, demoId("6", n), "delete", m.author, *deleted, *body).run();
      revision.reset();
      // A deleted message keeps no body or mentions in its row. Its text survives only in the
      // revision written just above, and its mentions are stored as [].
      body.reset();
      mentions.clear();
    }
    // Mentions are stored as JSON array text. The seq is the message's position in the
    // conversation.
    insert.bindAll(demoId("6", n), main, static_cast<int64_t>(n), m.author, body, company,
                   nlohmann::json(mentions).dump(), reply, created, edited, deleted, version)
        .run();
    insert.reset();
  }

  // The items are seeded in the same main channel, after its messages.
  seedItems(conn, main, nowMs);

  // A channel of direction's that the assistant does not belong to.
  insertChannel(conn, other, {kDireccion, kNuevo}, 3, at(-6, 12 * 60), at(-1, 10 * 60));
  insertMember(conn, other, kDireccion, 3, "all", at(-6, 12 * 60));
  insertMember(conn, other, kNuevo, 2, "all", at(-6, 12 * 60) + 1);
  const struct {
    int n, day, minutes;
    const char* author;
    const char* body;
  } privateMessages[] = {
      {1, -6, 12 * 60, kDireccion, "Andrés, te abro este canal para la coordinación del concierto de junio."},
      {2, -6, 12 * 60 + 25, kNuevo, "Gracias, Mariana. Te comparto aquí el plan de producción en cuanto esté."},
      {3, -1, 10 * 60, kDireccion, "¿Cómo vas con el plan? Lo reviso el lunes."},
  };
  for (const auto& m : privateMessages) {
    // Ids add 100 to the message number so they differ from the main channel's 1 to 21. The seq
    // restarts at 1, matching this channel's own last seq of 3.
    insert.bindAll(demoId("6", 100 + m.n), other, static_cast<int64_t>(m.n), m.author, std::string(m.body),
                   std::string(kTslp), "[]", std::optional<std::string>(), at(m.day, m.minutes),
                   std::optional<int64_t>(), std::optional<int64_t>(), static_cast<int64_t>(1))
        .run();
    insert.reset();
  }
}

}  // namespace tesela::modules::channel
