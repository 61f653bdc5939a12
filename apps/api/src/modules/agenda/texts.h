/*
 * Keeps the agenda's refusals and field messages as compile-time constants, in Spanish. Each
 * ErrorText carries an HTTP status, a code for clients and a sentence, and is used when a whole
 * request is refused. The plain strings are messages attached to one named field while a request
 * body is read. Codes may repeat: DUPLICATE answers both a taken calendar name and a person who
 * already holds the delegation, so only the message tells them apart.
 */
#pragma once
#include "http/api.h"

// The agenda's refusals and field messages, in Spanish.
namespace tesela::modules::agenda::texts {

using http::ErrorText;

inline constexpr ErrorText kDuplicate{409, "DUPLICATE", "Ya existe un calendario con ese nombre."};
inline constexpr ErrorText kNotOwnCalendar{403, "FORBIDDEN", "Solo el dueño de una agenda personal la delega."};
inline constexpr ErrorText kRevoked{409, "DELEGATION_REVOKED", "Esta delegación ya fue revocada."};
inline constexpr ErrorText kAlreadyDelegated{409, "DUPLICATE", "Esa persona ya tiene tu agenda delegada."};
inline constexpr ErrorText kNotAttendee{403, "NOT_ATTENDEE", "Solo los asistentes responden a una invitación."};
inline constexpr ErrorText kEventCancelled{409, "EVENT_CANCELLED", "El evento está cancelado."};
inline constexpr ErrorText kNotCancelled{409, "EVENT_NOT_CANCELLED", "El evento no está cancelado."};
inline constexpr ErrorText kTrashed{409, "EVENT_DELETED", "El evento está en la papelera."};
inline constexpr ErrorText kNotTrashed{409, "EVENT_NOT_DELETED", "El evento no está en la papelera."};
// The code states the 30-day limit only in its message; the check that chooses this refusal sits
// with the caller.
inline constexpr ErrorText kRestoreExpired{409, "RESTORE_EXPIRED",
                                           "El evento lleva más de 30 días en la papelera y ya no se puede restaurar."};

inline constexpr const char* kRequired = "Es obligatorio.";
inline constexpr const char* kTitleMissing = "Escribe un título.";
// Shown when a required instant is missing its offset or does not parse.
inline constexpr const char* kBadInstant = "Debe ser una fecha y hora con zona, como 2026-03-09T10:00:00-06:00.";
inline constexpr const char* kBadDate = "Debe ser una fecha válida (AAAA-MM-DD).";
inline constexpr const char* kEndBeforeStart = "El fin debe ser posterior al inicio.";
inline constexpr const char* kEndDateBefore = "La fecha de fin no puede ser anterior a la de inicio.";
// readEvent uses this one message for every offset problem: not a list, more than three entries,
// or any entry that is not an integer isOffered accepts.
inline constexpr const char* kBadOffsets = "Elige hasta 3 recordatorios entre 10, 30, 60 y 1440 minutos.";
inline constexpr const char* kBadUrl = "El enlace debe empezar con http:// o https://.";
inline constexpr const char* kBadColor = "Debe ser un color #RRGGBB.";
inline constexpr const char* kBadId = "Debe ser un identificador válido.";
inline constexpr const char* kCalendarUnknown = "Ese calendario no existe o no puedes escribir en él.";
inline constexpr const char* kCalendarOtherCompany = "Un calendario de empresa solo admite eventos de esa empresa.";
// Same wording as kAttendeeUnknown, so the field name is what tells a client which person failed.
inline constexpr const char* kResponsibleUnknown = "Esa persona no puede ver la agenda de esta empresa.";
inline constexpr const char* kAttendeeUnknown = "Esa persona no puede ver la agenda de esta empresa.";
inline constexpr const char* kContactUnknown = "Ese contacto no es cliente de la empresa del evento.";
inline constexpr const char* kPrivacyNotAllowed =
    "Solo el dueño de la agenda, el responsable o quien puede ver sus privados marca un evento como privado.";
inline constexpr const char* kRelatedUnknown = "Ese evento no existe en esta empresa.";
inline constexpr const char* kCompanyUnknown = "No puedes crear eventos en esa empresa.";
// readRange grants one hour beyond the 62 days before choosing this message.
inline constexpr const char* kRangeTooLong = "El rango puede abarcar como máximo 62 días.";
inline constexpr const char* kRangeOrder = "`to` debe ser posterior a `from`.";
inline constexpr const char* kDelegateUnknown = "Esa persona no está en tus empresas.";

}  // namespace tesela::modules::agenda::texts
