/*
 * Holds the finance module's refusals as http::ErrorText constants, each pairing an HTTP status, a
 * machine code and the Spanish text shown to the user, followed by bare message strings for
 * field-level validation issues. The code strings and the messages are kept apart, so a message
 * can be reworded without touching its code.
 */
#pragma once
#include "http/api.h"

// The refusals of finance, with the Spanish message each one shows.
namespace tesela::modules::finance::texts {

using http::ErrorText;

// Every refusal here carries status 422: the request was readable, but the obligation's or
// payment's current state or amounts forbid it.
inline constexpr ErrorText kExceedsBalance{422, "PAYMENT_EXCEEDS_BALANCE",
                                           "El monto es mayor que el saldo disponible de la cuenta (descontando los "
                                           "pagos pendientes de autorización)."};
inline constexpr ErrorText kCurrencyMismatch{422, "PAYMENT_CURRENCY_MISMATCH",
                                             "El pago debe ser en la moneda de la cuenta."};
inline constexpr ErrorText kCancelled{422, "OBLIGATION_CANCELLED", "La cuenta está cancelada; ya no admite cambios."};
inline constexpr ErrorText kAlreadyPaid{422, "OBLIGATION_PAID", "La cuenta ya está pagada; no admite más pagos."};
inline constexpr ErrorText kNotOpen{422, "OBLIGATION_NOT_OPEN", "Solo se cancela una cuenta pendiente o con pago parcial."};
inline constexpr ErrorText kHasPayments{422, "OBLIGATION_HAS_PAYMENTS",
                                        "No se puede eliminar: la cuenta tiene pagos registrados. Cancélala con un "
                                        "motivo."};
inline constexpr ErrorText kCurrencyLocked{422, "CURRENCY_LOCKED",
                                           "La moneda ya no se puede cambiar: la cuenta tiene pagos registrados."};
inline constexpr ErrorText kAmountBelowPaid{422, "AMOUNT_BELOW_PAID",
                                            "El monto no puede ser menor que lo pagado más lo pendiente de "
                                            "autorización."};
// From here the refusals concern a single payment rather than the obligation as a whole.
inline constexpr ErrorText kAlreadyVoided{422, "PAYMENT_ALREADY_VOIDED", "Este pago ya estaba anulado."};
inline constexpr ErrorText kNotPending{422, "PAYMENT_NOT_PENDING", "Este pago ya no está pendiente de autorización."};
inline constexpr ErrorText kReceiptSet{422, "RECEIPT_ALREADY_SET", "Este pago ya tiene comprobante."};
inline constexpr ErrorText kApprovalNotRequired{422, "APPROVAL_NOT_REQUIRED",
                                                "Esta cuenta no requiere autorización de Dirección."};
// Meant for an approval action aimed at a stage the obligation has already left, which is why the
// message asks the user to reload.
inline constexpr ErrorText kApprovalStage{422, "APPROVAL_STAGE_INVALID",
                                          "La autorización de esta cuenta ya no está en esa etapa. Recarga la "
                                          "información."};
inline constexpr ErrorText kTooLarge{422, "AMOUNT_TOO_LARGE", "Los montos de esta cuenta son demasiado grandes."};

// The bare strings below have no code or status of their own; wire.cpp hands them to
// http::failValidation or Fields::issue under the name of the offending field.
inline constexpr const char* kAmountInvalid = "Monto inválido (usa punto decimal, máximo 2 decimales).";
inline constexpr const char* kCurrencyInvalid = "Moneda inválida.";
inline constexpr const char* kDateInvalid = "Fecha inválida (aaaa-mm-dd).";
inline constexpr const char* kConceptMissing = "Escribe el concepto.";
inline constexpr const char* kContactMissing = "Elige la contraparte.";
inline constexpr const char* kContactUnknown = "Esa contraparte no existe en el directorio de esta empresa.";
inline constexpr const char* kProjectUnknown = "Ese proyecto no existe en esta empresa.";
inline constexpr const char* kQuoteUnknown = "Esa cotización no existe en esta empresa o no está aceptada.";
inline constexpr const char* kSupplierUnknown = "Ese proveedor no existe en esta empresa.";
// The minimum of 3 stated in this text must stay equal to the minLength passed along with it to
// readCommand, which is where the length is actually checked.
inline constexpr const char* kReasonShort = "Escribe el motivo (mínimo 3 caracteres).";
inline constexpr const char* kRejectMissing = "Escribe el motivo del rechazo.";
inline constexpr const char* kDocumentUnknown = "Ese documento no existe en esta empresa.";
inline constexpr const char* kFilterInvalid = "Filtro no válido.";
inline constexpr const char* kPageInvalid = "Página no válida.";

}  // namespace tesela::modules::finance::texts
