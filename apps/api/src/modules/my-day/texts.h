/*
 * The error answers of My Day. Each ErrorText pairs an HTTP status with a code and the Spanish
 * message shown. The plain strings below are field messages recorded against one input.
 */
#pragma once
#include "http/api.h"

// The refusals of My Day, with the Spanish message each one shows.
namespace tesela::modules::my_day::texts {

using http::ErrorText;

// The number 20 is written into the message text itself.
inline constexpr ErrorText kLimitReached{422, "PRIORITY_LIMIT_REACHED",
                                         "Ya hay 20 prioridades abiertas para este día: termina o descarta alguna."};
// Shares the INVALID_TRANSITION code with kClosureTransition, so only the message tells a priority
// apart from a closure.
inline constexpr ErrorText kInvalidTransition{409, "INVALID_TRANSITION", "Esta prioridad ya cambió de estado."};
inline constexpr ErrorText kOwnerInvalid{422, "OWNER_INVALID", "Esa persona no tiene Mi día en esta empresa."};
inline constexpr ErrorText kOrderStale{409, "ORDER_STALE", "La lista cambió mientras la ordenabas."};

inline constexpr ErrorText kClosureTransition{409, "INVALID_TRANSITION", "Este cierre ya cambió de estado."};
inline constexpr ErrorText kCompanyForbidden{403, "COMPANY_FORBIDDEN",
                                             "No puedes crear cierres en alguna de las empresas elegidas."};

// Bare messages carry no status or code; wire.cpp hands them to Fields or failValidation under the
// field's name.
inline constexpr const char* kTitleMissing = "Escribe la prioridad.";
inline constexpr const char* kReasonMissing = "Escribe el motivo.";
inline constexpr const char* kBadDate = "La fecha no es válida.";
inline constexpr const char* kReopenReasonMissing = "Escribe el motivo para reabrir.";
inline constexpr const char* kBadStatus = "Debe ser draft, submitted o reviewed.";
inline constexpr const char* kBadRange = "La fecha inicial debe ser anterior a la final, con un año como máximo entre ellas.";
inline constexpr const char* kCompaniesMissing = "Elige al menos una empresa.";

}  // namespace tesela::modules::my_day::texts
