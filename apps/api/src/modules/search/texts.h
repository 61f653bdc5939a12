/*
 * Holds the Spanish texts of search: the timeout refusal, answered with status 504 and code
 * SEARCH_TIMEOUT, and the validation messages that read gives for q, limit and modules.
 */
#pragma once
#include "http/api.h"

// The refusals and labels of search.
namespace tesela::modules::search::texts {

inline constexpr http::ErrorText kTimeout{504, "SEARCH_TIMEOUT",
                                          "La búsqueda tardó demasiado. Intenta con palabras más específicas."};
inline constexpr const char* kQueryLength = "Escribe de 2 a 100 caracteres.";
inline constexpr const char* kModuleUnknown = "Ese módulo no existe en la búsqueda.";
inline constexpr const char* kLimitRange = "Debe ser un número entero entre 1 y 20.";

}  // namespace tesela::modules::search::texts
