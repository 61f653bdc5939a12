/*
 * Holds the Spanish messages that wire.cpp attaches to request fields when notification input
 * fails its checks.
 */
#pragma once
#include "http/api.h"

// The Spanish messages of notifications.
namespace tesela::modules::notifications::texts {

// Covers an ids list that is missing, not an array, empty, over 100 entries, or holding a
// non-string or an id over 64 characters.
inline constexpr const char* kIdsInvalid = "Debe ser una lista de 1 a 100 avisos.";
inline constexpr const char* kBeforeRequired = "Indica hasta qué momento marcar (fecha y hora ISO 8601).";
inline constexpr const char* kAllOrIds = "Indica los avisos o «all» con «before».";
inline constexpr const char* kYesNo = "Debe ser verdadero o falso.";
inline constexpr const char* kKindsList = "Debe ser una lista de tipos de aviso.";
inline constexpr const char* kKindUnknown = "Ese tipo de aviso no existe.";
inline constexpr const char* kKindLocked = "Ese tipo de aviso siempre llega; no se puede silenciar.";
inline constexpr const char* kLimitRange = "Debe ser un número entre 1 y 10.";

}  // namespace tesela::modules::notifications::texts
