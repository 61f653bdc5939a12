/*
 * Holds the approval refusals and field messages in one place. Each ErrorText pairs an HTTP status
 * with a stable machine code and the Spanish text shown to the user, and is handed to http::fail.
 * The plain strings are field-level messages that wire.cpp attaches as validation issues under a
 * field path. kNotRequiredCode is a bare code with no status or text.
 */
#pragma once
#include "http/api.h"

// The refusals of approvals, with the Spanish message each one shows.
namespace tesela::modules::approvals::texts {

using http::ErrorText;

// 409 because the request already left the pending state, so repeating the action cannot succeed.
inline constexpr ErrorText kNotPending{409, "APPROVAL_NOT_PENDING", "Esta solicitud ya no está pendiente."};
// Also 409: the subject's content no longer matches what the request was raised against, so a new
// request is needed rather than a retry.
inline constexpr ErrorText kStale{409, "APPROVAL_STALE",
                                  "El contenido cambió después de la solicitud. La aprobación ya no tiene validez; "
                                  "se requiere una nueva solicitud."};
// 403 rather than 422: the input is well formed, but this person may not decide this request.
inline constexpr ErrorText kSelfApproval{403, "SELF_APPROVAL_NOT_ALLOWED",
                                         "Quien prepara una solicitud no la decide, salvo que su política permita "
                                         "la autoaprobación."};
inline constexpr ErrorText kDocumentOtherCompany{422, "DOCUMENT_OTHER_COMPANY",
                                                 "Ese documento es de otra empresa; adjunta uno del expediente de "
                                                 "la empresa de la solicitud."};
// wire::readCreate raises this at once for quote_version and social_post, before any other field
// is checked.
inline constexpr ErrorText kOtherModuleSubject{422, "SUBJECT_TYPE_NOT_DIRECT",
                                               "Las cotizaciones y las publicaciones se envían a aprobación desde "
                                               "su propio módulo."};
inline constexpr ErrorText kNoApprover{422, "APPROVER_ROLE_MISSING",
                                       "No hay un rol que decida esta solicitud. Pide a la Dirección que lo configure."};
// The count 50 is written into the message itself.
inline constexpr ErrorText kEvidenceFull{422, "EVIDENCE_LIMIT", "Una solicitud admite hasta 50 evidencias."};
inline constexpr ErrorText kRoleInvalid{422, "APPROVER_ROLE_INVALID", "Ese rol que decide no existe."};
inline constexpr const char* kNotRequiredCode = "APPROVAL_NOT_REQUIRED";

inline constexpr const char* kTitleMissing = "Escribe un título.";
inline constexpr const char* kSummaryMissing = "Escribe un resumen.";
inline constexpr const char* kBaseInvalid = "Monto base inválido (hasta 2 decimales).";
// Used both when discountPct is missing or out of range and when computeDiscount rejects an
// otherwise parsed base and percentage.
inline constexpr const char* kPercentRange = "Porcentaje entre 0 y 100.";
inline constexpr const char* kClientMissing = "Indica el cliente.";
inline constexpr const char* kReasonMissing = "Indica el motivo.";
inline constexpr const char* kAmountInvalid = "Monto inválido (hasta 2 decimales).";
inline constexpr const char* kPayeeMissing = "Indica el beneficiario.";
inline constexpr const char* kConceptMissing = "Indica el concepto.";
inline constexpr const char* kDueMissing = "Indica la fecha de vencimiento.";
inline constexpr const char* kDateInvalid = "Fecha inválida (aaaa-mm-dd).";
inline constexpr const char* kCounterpartyMissing = "Indica la contraparte.";
inline constexpr const char* kTermsMissing = "Agrega al menos un término clave.";
inline constexpr const char* kEvidenceEmpty = "Completa o quita la evidencia vacía.";
// Serves as the missing-url message and as the message when validLink rejects a url, so both cases
// read the same.
inline constexpr const char* kLinkHttps = "Los enlaces deben empezar con https://";
inline constexpr const char* kLinkName = "Ponle nombre al enlace.";
inline constexpr const char* kNoteMissing = "Escribe la nota.";
// Shown for an absent comment and for one under 3 characters after trimming.
inline constexpr const char* kCommentShort = "Escribe un comentario de al menos 3 caracteres para rechazar.";
inline constexpr const char* kNameMissing = "Escribe un nombre.";
inline constexpr const char* kMinInvalid = "Monto mínimo inválido.";
inline constexpr const char* kMaxInvalid = "Monto máximo inválido.";
inline constexpr const char* kPercentInvalid = "Porcentaje inválido.";
// Matches the inclusive 1–1000 check in readPolicy.
inline constexpr const char* kPriorityRange = "La prioridad va de 1 a 1000.";
inline constexpr const char* kQuoteRequires = "Una cotización siempre requiere aprobación.";
inline constexpr const char* kRoleMissing = "Elige el rol que decide.";
// Reported on maxAmount when boundsInverted says the pair is out of order.
inline constexpr const char* kBoundsInverted = "«Monto desde» debe ser menor que «Monto menor a».";
inline constexpr const char* kCurrencyMissing = "Elige la moneda de los montos.";
inline constexpr const char* kChoose = "Elige una de las opciones.";
// Used by flag for any absent or non-boolean value, including the strings "true" and "false".
inline constexpr const char* kYesNo = "Debe ser verdadero o falso.";

}  // namespace tesela::modules::approvals::texts
