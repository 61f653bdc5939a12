/*
 * Holds the fixed refusals of the direct channel and its items as ErrorText constants, each
 * pairing an HTTP status with a stable machine code and the Spanish text the user sees. It also
 * holds bare field messages for per-field validation issues. The readers in wire.cpp and
 * wire_items.cpp use only the field messages, passing them to Fields as issue text.
 */
#pragma once
#include "http/api.h"

// The refusals of the direct channel, with the Spanish message each one shows.
namespace tesela::modules::channel::texts {

using http::ErrorText;

// In this list, 409 marks a request that clashes with the current state of a channel, message,
// item or reminder, 422 marks input that is well formed but not allowed, and 403 marks a missing
// right.
inline constexpr ErrorText kArchived{409, "CHANNEL_ARCHIVED", "El canal está archivado: nadie puede escribir."};
inline constexpr ErrorText kNotAuthor{403, "NOT_MESSAGE_AUTHOR", "Solo puedes cambiar tus propios mensajes."};
inline constexpr ErrorText kMessageDeleted{409, "MESSAGE_DELETED", "El mensaje fue eliminado."};
// Its code differs from its name: clients see MESSAGE_NOT_EDITABLE.
inline constexpr ErrorText kSystemMessage{409, "MESSAGE_NOT_EDITABLE", "Los avisos del canal no se pueden cambiar."};
inline constexpr ErrorText kMentionInvalid{422, "MENTION_INVALID", "Solo puedes mencionar a quien participa en el canal."};
// kCompanyInvalid and kItemCompanyInvalid carry the same code and text, so the answer alone does
// not show whether a message or an item was refused.
inline constexpr ErrorText kCompanyInvalid{422, "COMPANY_INVALID", "Elige una de tus empresas o General."};
inline constexpr ErrorText kReplyInvalid{422, "REPLY_INVALID", "El mensaje al que respondes no es de este canal."};
inline constexpr ErrorText kDocumentsInvalid{422, "DOCUMENT_INVALID", "No tienes acceso a alguno de los documentos adjuntos."};
// kOtherUserInvalid and kSameUser share the USER_INVALID code; only the message tells the two
// cases apart.
inline constexpr ErrorText kOtherUserInvalid{422, "USER_INVALID", "Esa persona no puede participar en un canal directo."};
inline constexpr ErrorText kSameUser{422, "USER_INVALID", "Elige a otra persona para el canal."};
// COMPANY_MISMATCH is shared with kItemTaskCompany; the message says whether the task follows the
// message's company or the item's.
inline constexpr ErrorText kTaskCompany{422, "COMPANY_MISMATCH",
                                        "La tarea se crea en la empresa del mensaje."};
// Its code is the generic FORBIDDEN rather than one of the channel's own codes.
inline constexpr ErrorText kTaskForbidden{403, "FORBIDDEN",
                                          "No tienes permiso para crear tareas en esa empresa."};
inline constexpr ErrorText kTasksOff{409, "FEATURE_DISABLED", "Este canal no crea tareas."};
// The only 400 here; its text asks the client to reconnect without the saved channel position.
inline constexpr ErrorText kBadCursor{400, "INVALID_CURSOR",
                                      "La posición del canal no es válida; vuelve a conectar sin ella."};

// Refusals for pending items start here; the first two guard the trash state in both directions.
inline constexpr ErrorText kItemInTrash{409, "ITEM_IN_TRASH", "El pendiente está en la papelera."};
inline constexpr ErrorText kItemNotInTrash{409, "ITEM_NOT_IN_TRASH", "El pendiente no está en la papelera."};
// For a requested status change that is not among the moves offered for the item's current status.
inline constexpr ErrorText kInvalidTransition{409, "INVALID_TRANSITION",
                                              "Ese cambio de estado no está disponible para este pendiente."};
inline constexpr ErrorText kReasonRequired{422, "REASON_REQUIRED", "Escribe el motivo del cambio."};
// Same wording as the field message kWaitingOnMissing, which readItem records for the same missing
// value.
inline constexpr ErrorText kWaitingOnRequired{422, "WAITING_ON_REQUIRED", "Indica de quién se espera la respuesta."};
inline constexpr ErrorText kAssigneeInvalid{422, "ASSIGNEE_INVALID",
                                            "Solo quien participa en el canal puede ser responsable."};
inline constexpr ErrorText kWaitingOnInvalid{422, "WAITING_ON_INVALID",
                                             "Solo puedes esperar la respuesta de quien participa en el canal."};
inline constexpr ErrorText kItemCompanyInvalid{422, "COMPANY_INVALID", "Elige una de tus empresas o General."};
inline constexpr ErrorText kLinkKindUnavailable{422, "LINK_KIND_UNAVAILABLE",
                                                "Por ahora un pendiente solo se puede vincular con tareas."};
inline constexpr ErrorText kLinkInvalid{422, "LINK_INVALID",
                                        "El vínculo no existe en la empresa del pendiente o no tienes acceso."};
inline constexpr ErrorText kPlacementInvalid{422, "PLACEMENT_INVALID",
                                             "El pendiente de referencia no está en la lista del canal."};
// For a clientRequestId that was already used by a different request.
inline constexpr ErrorText kRequestReused{422, "REQUEST_REUSED", "Ese identificador de solicitud ya se usó para otra cosa."};

// Refusals for making a task from an item; ASSIGNEE_INVALID is shared with kAssigneeInvalid and
// told apart only by the message.
inline constexpr ErrorText kItemHasTask{409, "ITEM_HAS_TASK", "Este pendiente ya tiene una tarea vinculada."};
inline constexpr ErrorText kItemWithoutCompany{422, "COMPANY_REQUIRED",
                                               "Elige la empresa del pendiente antes de crear su tarea."};
inline constexpr ErrorText kItemTaskCompany{422, "COMPANY_MISMATCH", "La tarea se crea en la empresa del pendiente."};
inline constexpr ErrorText kTaskAssigneeInvalid{422, "ASSIGNEE_INVALID",
                                                "Esa persona no puede tener tareas en la empresa del pendiente."};

// readReminder parses remindAt but does not compare it with the clock.
inline constexpr ErrorText kReminderPast{422, "REMINDER_IN_PAST", "Elige una fecha y hora que aún no pasen."};
inline constexpr ErrorText kItemNotOpen{409, "ITEM_NOT_OPEN", "Solo los pendientes abiertos llevan recordatorios."};
inline constexpr ErrorText kRecipientInvalid{422, "RECIPIENT_INVALID",
                                             "Solo puedes recordarle a quien participa en el canal."};
inline constexpr ErrorText kReminderNotScheduled{409, "REMINDER_NOT_SCHEDULED",
                                                 "El recordatorio ya se envió o se canceló."};

// Refusals for a review sent for a period other than the one shown, and for focus ids outside the
// channel's open items.
inline constexpr ErrorText kPeriodInvalid{422, "PERIOD_INVALID",
                                          "La revisión es de otro periodo; ábrela de nuevo."};
inline constexpr ErrorText kFocusInvalid{422, "FOCUS_INVALID",
                                         "Solo puedes marcar como foco pendientes abiertos de este canal."};

// Field messages.
inline constexpr const char* kBodyMissing = "Escribe el mensaje.";
// Used by readConvert and readItemTask both through Fields::text and again when the title trims to
// empty.
inline constexpr const char* kTitleMissing = "Escribe el título de la tarea.";
// Recorded when readReview gets more focus ids than kFocusMax.
inline constexpr const char* kFocusLimit = "Marca hasta 10 pendientes como foco de la semana.";
inline constexpr const char* kCommentMissing = "Escribe el comentario.";
inline constexpr const char* kItemTitleMissing = "Escribe el título del pendiente.";
// Recorded by assignees() when the assignee list comes out empty.
inline constexpr const char* kAssigneesMissing = "Elige al menos un responsable.";
inline constexpr const char* kWaitingOnMissing = "Indica de quién se espera la respuesta.";
inline constexpr const char* kBlockedReasonMissing = "Escribe el motivo del bloqueo.";
// Matches the 1 to 168 check on settings.noReplyHours in readSettings.
inline constexpr const char* kHoursRange = "Entre 1 y 168 horas.";

}  // namespace tesela::modules::channel::texts
