/*
 * Holds the fixed refusals of the tasks module as compile-time ErrorText values, each pairing an
 * HTTP status, a machine code and the Spanish message shown to the user. Status 422 marks a
 * request that names something unusable, and 409 one that clashes with the task's current state.
 * Several values share one code and differ only in message, so a client that branches on the code
 * treats them alike. The one refusal whose text depends on a number is built at run time and
 * thrown directly.
 */
#pragma once
#include <cstdint>
#include <string>

#include "http/api.h"

// The refusals of the tasks module, with the Spanish message each one shows.
namespace tesela::modules::work::texts {

using http::ErrorText;

inline constexpr ErrorText kParentInvalid{422, "PARENT_INVALID", "La tarea principal no existe en esta empresa."};
inline constexpr ErrorText kNestedSubtask{422, "SUBTASK_NOT_ALLOWED", "Una subtarea no puede tener subtareas."};
inline constexpr ErrorText kParentClosedForSubtasks{422, "SUBTASK_NOT_ALLOWED",
                                                    "No se agregan subtareas a una tarea terminada o cancelada."};
inline constexpr ErrorText kProjectInvalid{422, "PROJECT_INVALID", "El proyecto no existe en esta empresa."};
inline constexpr ErrorText kSubtaskProjectFixed{422, "SUBTASK_PROJECT_FIXED",
                                                "Las subtareas siguen el proyecto de su tarea principal."};
inline constexpr ErrorText kAssigneeInvalid{422, "ASSIGNEE_INVALID", "Esa persona no puede recibir tareas en esta empresa."};
inline constexpr ErrorText kAssigneeRequired{422, "ASSIGNEE_REQUIRED", "Elige quién es responsable para terminar la tarea."};
inline constexpr ErrorText kEvidenceRequired{
    422, "EVIDENCE_REQUIRED", "Este tipo de tarea exige evidencia: escribe una nota de evidencia o vincula un documento."};
inline constexpr ErrorText kNotEditable{409, "TASK_NOT_EDITABLE", "Esta tarea ya no se puede editar."};
// Shares TASK_NOT_EDITABLE with kNotEditable; only the message tells a trashed task apart.
inline constexpr ErrorText kInTrash{409, "TASK_NOT_EDITABLE", "La tarea está en la papelera."};
inline constexpr ErrorText kInvalidTransition{409, "INVALID_TRANSITION", "Ese movimiento no está disponible para esta tarea."};
// This and kNotInTrash both reuse INVALID_TRANSITION, the code of kInvalidTransition.
inline constexpr ErrorText kAlreadyInTrash{409, "INVALID_TRANSITION", "La tarea ya está en la papelera."};
inline constexpr ErrorText kNotInTrash{409, "INVALID_TRANSITION", "La tarea no está en la papelera."};
inline constexpr ErrorText kParentInTrash{409, "PARENT_IN_TRASH", "Restaura primero la tarea principal."};
inline constexpr ErrorText kRestoreExpired{409, "RESTORE_EXPIRED",
                                           "Pasaron más de 30 días: esta tarea ya no se puede restaurar."};
// Carries the same OPEN_SUBTASKS code as failOpenSubtasks, but its message is for cancelling and
// offers cancelling the subtasks too.
inline constexpr ErrorText kOpenSubtasksOnCancel{409, "OPEN_SUBTASKS",
                                                 "La tarea tiene subtareas abiertas: cancélalas también o termínalas primero."};
inline constexpr ErrorText kParentClosed{409, "PARENT_CLOSED", "Reabre primero la tarea principal."};
inline constexpr ErrorText kBoardStale{409, "BOARD_STALE", "El tablero cambió; vuelve a intentarlo con el orden actual."};
inline constexpr ErrorText kDocumentNotLinkable{422, "DOCUMENT_NOT_LINKABLE",
                                               "Ese documento no está en el expediente de la empresa de la tarea o "
                                               "no tienes acceso a él."};

// 409 OPEN_SUBTASKS before completing: the message counts them.
[[noreturn]] inline void failOpenSubtasks(int64_t open) {
  // Takes the singular sentence only for exactly one open subtask; for 3 the text reads "La tarea
  // tiene 3 subtareas abiertas: ...". Zero or negative counts also take the plural form.
  throw http::ApiError(409, "OPEN_SUBTASKS",
                       open == 1 ? "La tarea tiene 1 subtarea abierta: termínala o cancélala primero."
                                 : "La tarea tiene " + std::to_string(open) +
                                       " subtareas abiertas: termínalas o cancélalas primero.");
}

// Field messages.
inline constexpr const char* kTitleMissing = "Escribe el título de la tarea.";
// Used when an edit trims the title to nothing, while kTitleMissing covers a missing or blank
// title at creation.
inline constexpr const char* kTitleEmpty = "El título no puede quedar vacío.";
// Shown when a block, cancel or reopen command has no reason or only blanks.
inline constexpr const char* kReasonMissing = "Escribe el motivo.";

}  // namespace tesela::modules::work::texts
