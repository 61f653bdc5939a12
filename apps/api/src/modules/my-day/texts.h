#pragma once
#include "http/api.h"

// The refusals of My Day, with the Spanish message each one shows.
namespace tesela::modules::my_day::texts {

using http::ErrorText;

inline constexpr ErrorText kLimitReached{422, "PRIORITY_LIMIT_REACHED",
                                         "Ya hay 20 prioridades abiertas para este día: termina o descarta alguna."};
inline constexpr ErrorText kInvalidTransition{409, "INVALID_TRANSITION", "Esta prioridad ya cambió de estado."};
inline constexpr ErrorText kOwnerInvalid{422, "OWNER_INVALID", "Esa persona no tiene Mi día en esta empresa."};
inline constexpr ErrorText kOrderStale{409, "ORDER_STALE", "La lista cambió mientras la ordenabas."};

inline constexpr const char* kTitleMissing = "Escribe la prioridad.";
inline constexpr const char* kReasonMissing = "Escribe el motivo.";
inline constexpr const char* kBadDate = "La fecha no es válida.";

}  // namespace tesela::modules::my_day::texts
