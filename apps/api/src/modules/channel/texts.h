#pragma once
#include "http/api.h"

// The refusals of the direct channel, with the Spanish message each one shows.
namespace tesela::modules::channel::texts {

using http::ErrorText;

inline constexpr ErrorText kArchived{409, "CHANNEL_ARCHIVED", "El canal está archivado: nadie puede escribir."};
inline constexpr ErrorText kNotAuthor{403, "NOT_MESSAGE_AUTHOR", "Solo puedes cambiar tus propios mensajes."};
inline constexpr ErrorText kMessageDeleted{409, "MESSAGE_DELETED", "El mensaje fue eliminado."};
inline constexpr ErrorText kSystemMessage{409, "MESSAGE_NOT_EDITABLE", "Los avisos del canal no se pueden cambiar."};
inline constexpr ErrorText kMentionInvalid{422, "MENTION_INVALID", "Solo puedes mencionar a quien participa en el canal."};
inline constexpr ErrorText kCompanyInvalid{422, "COMPANY_INVALID", "Elige una de tus empresas o General."};
inline constexpr ErrorText kReplyInvalid{422, "REPLY_INVALID", "El mensaje al que respondes no es de este canal."};
inline constexpr ErrorText kDocumentsInvalid{422, "DOCUMENT_INVALID", "No tienes acceso a alguno de los documentos adjuntos."};
inline constexpr ErrorText kOtherUserInvalid{422, "USER_INVALID", "Esa persona no puede participar en un canal directo."};
inline constexpr ErrorText kSameUser{422, "USER_INVALID", "Elige a otra persona para el canal."};
inline constexpr ErrorText kTaskCompany{422, "COMPANY_MISMATCH",
                                        "La tarea se crea en la empresa del mensaje."};
inline constexpr ErrorText kTaskForbidden{403, "FORBIDDEN",
                                          "No tienes permiso para crear tareas en esa empresa."};
inline constexpr ErrorText kTasksOff{409, "FEATURE_DISABLED", "Este canal no crea tareas."};
inline constexpr ErrorText kBadCursor{400, "INVALID_CURSOR",
                                      "La posición del canal no es válida; vuelve a conectar sin ella."};

// Field messages.
inline constexpr const char* kBodyMissing = "Escribe el mensaje.";
inline constexpr const char* kTitleMissing = "Escribe el título de la tarea.";
inline constexpr const char* kHoursRange = "Entre 1 y 168 horas.";

}  // namespace tesela::modules::channel::texts
