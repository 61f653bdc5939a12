/*
 * Error replies and messages that the comment handlers show to users; the two ErrorText entries
 * refuse with 403.
 */
#pragma once
#include "http/api.h"

namespace tesela::modules::comments::texts {

inline constexpr http::ErrorText kOnlyAuthorEdits{403, "FORBIDDEN", "Solo quien escribió el comentario puede editarlo."};
inline constexpr http::ErrorText kCannotDelete{403, "FORBIDDEN", "No tienes permiso para eliminar este comentario."};
inline constexpr const char* kBodyMissing = "Escribe el comentario.";

}  // namespace tesela::modules::comments::texts
