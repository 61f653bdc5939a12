/*
 * Constants for each refusal the client-records module can send. Each one pairs an HTTP status
 * with a machine code and the Spanish message shown to the user. The statuses follow one pattern:
 * 409 means the record's state or a duplicate blocks the change, 403 means the caller's reach is
 * too small, 422 means the input names something unusable, and 429 means too many match searches.
 * The three plain strings at the end are not refusals on their own. They are the messages attached
 * to individual fields when a website, phone or email fails its check.
 */
#pragma once
#include "http/api.h"

// The refusals of clients, with the Spanish message each one shows.
namespace tesela::modules::crm::texts {

using http::ErrorText;

// Both duplicate refusals carry the same message and differ only in their code. The caller can
// confirm the record is not a duplicate and retry.
inline constexpr ErrorText kDuplicateContact{409, "DUPLICATE_CONTACT", "Encontramos registros parecidos."};
inline constexpr ErrorText kDuplicateOrganization{409, "DUPLICATE_ORGANIZATION", "Encontramos registros parecidos."};
// This shares the DUPLICATE_CONTACT code with kDuplicateContact, but its message says the exact
// email belongs to someone else. Clients that need to tell the two apart must read the message,
// not the code.
inline constexpr ErrorText kEmailTaken{409, "DUPLICATE_CONTACT", "Ese correo ya pertenece a otro contacto."};
// Same pattern as kEmailTaken: the code is DUPLICATE_ORGANIZATION, with a message specific to a
// taken RFC.
inline constexpr ErrorText kRfcTaken{409, "DUPLICATE_ORGANIZATION", "Ese RFC ya pertenece a otra organización."};
inline constexpr ErrorText kAlreadyLinked{409, "ALREADY_LINKED", "Ya hay otro registro activo de este cliente en esta empresa."};
inline constexpr ErrorText kLinkNotAllowed{403, "LINK_FORBIDDEN",
                                           "Solo puedes vincular un cliente que ya ves en tus empresas o que apareció "
                                           "como coincidencia de los datos que escribiste."};
inline constexpr ErrorText kInTrash{409, "CLIENT_IN_TRASH", "Este cliente está en la papelera de esta empresa."};
inline constexpr ErrorText kNotInTrash{409, "CLIENT_NOT_IN_TRASH", "Este cliente no está en la papelera."};
inline constexpr ErrorText kMerged{409, "CLIENT_MERGED", "Este registro se fusionó con otro y ya no se puede cambiar."};
inline constexpr ErrorText kSystemEntry{409, "INTERACTION_NOT_EDITABLE", "Las entradas del sistema no se editan."};
inline constexpr ErrorText kMergeScope{403, "MERGE_SCOPE_INSUFFICIENT",
                                       "No puedes fusionar estos registros: uno de ellos está vinculado en una "
                                       "empresa donde no administras Clientes."};
inline constexpr ErrorText kMergeSame{422, "MERGE_SAME_RECORD", "Elige dos registros distintos para fusionar."};
inline constexpr ErrorText kOrganizationInvalid{422, "ORGANIZATION_INVALID", "Esa organización no existe."};
inline constexpr ErrorText kOwnerInvalid{422, "OWNER_INVALID", "Esa persona no puede ser responsable en esta empresa."};
inline constexpr ErrorText kCheckLimited{429, "RATE_LIMITED",
                                         "Hiciste demasiadas búsquedas de coincidencias. Espera un momento y vuelve a intentarlo."};

// These are plain strings rather than ErrorText, because they are passed to Fields::issue as
// messages for one field, not sent as a whole-request refusal.
inline constexpr const char* kWebsiteInvalid = "Escribe una dirección que empiece con http:// o https://.";
inline constexpr const char* kPhoneInvalid = "Escribe 10 dígitos o un número internacional (+52…).";
inline constexpr const char* kEmailInvalid = "Escribe un correo válido.";

}  // namespace tesela::modules::crm::texts
