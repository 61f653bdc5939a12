/*
 * Holds the quote module's refusals in Spanish, in two forms. The ErrorText constants bundle an
 * HTTP status (422 for input that cannot be processed, 409 for a record whose state conflicts with
 * the request), a stable machine code and a message. The plain C strings are per-field messages
 * that the wire readers attach at a JSON path through Fields::issue. Several messages restate
 * limits that the readers check themselves, so a limit and its message have to change together.
 */
#pragma once
#include "http/api.h"

// The refusals of quotes, with the Spanish message each one shows.
namespace tesela::modules::quotes::texts {

using http::ErrorText;

// Covers both an inactive tax rate and a withholding rate: either kind makes a line's rate
// unusable for a quote.
inline constexpr ErrorText kRateInactive{422, "TAX_RATE_INACTIVE",
                                         "Un concepto lleva un impuesto inactivo o una retención; elige un impuesto "
                                         "activo."};
inline constexpr ErrorText kTooLarge{422, "AMOUNT_TOO_LARGE",
                                     "Los importes de esta cotización son demasiado grandes para calcularse."};
inline constexpr ErrorText kIssuerNotAllowed{422, "ISSUER_NOT_ALLOWED",
                                             "Esa entidad emisora no pertenece a esta empresa."};
inline constexpr ErrorText kValidUntilPast{422, "VALID_UNTIL_PAST", "La vigencia no puede ser anterior a hoy."};
// Refuses edits to a version that has left its editable state; detail() offers "edit" and "trash"
// only while the status is "draft".
inline constexpr ErrorText kNotDraft{409, "QUOTE_NOT_DRAFT",
                                     "Esta versión no se puede editar en su estado actual."};
// Refuses removing a city that the saved conditions still name as their baseCityId.
inline constexpr ErrorText kCityIsBase{409, "CITY_IS_BASE",
                                       "Es la ciudad base de las condiciones; elige otra antes de quitarla."};

// Issued for a quantity that is missing, does not parse, or parses to exactly zero (see
// readCalculation, readLine and readPackage).
inline constexpr const char* kQuantityInvalid = "Cantidad inválida: mayor que 0, hasta 14 dígitos y 4 decimales.";
inline constexpr const char* kPriceInvalid = "Precio inválido (hasta 14 dígitos y 4 decimales).";
inline constexpr const char* kDiscountInvalid = "Descuento inválido: de 0 a 100, hasta 4 decimales.";
inline constexpr const char* kCostInvalid = "Costo inválido (hasta 14 dígitos y 4 decimales).";
inline constexpr const char* kNumberNotText = "Escribe la cifra como texto, no como número.";
inline constexpr const char* kTaxUnknown = "Ese impuesto no existe en esta empresa.";
inline constexpr const char* kTaxNotApplicable = "Impuesto inactivo o retención: elige un impuesto activo.";
inline constexpr const char* kCurrencyInvalid = "Moneda no válida (MXN o USD).";
inline constexpr const char* kItemsInvalid = "Envía los conceptos como una lista.";
// The 1000 here must match wire::kMaxItems.
inline constexpr const char* kTooManyItems = "Una cotización admite hasta 1000 conceptos.";
inline constexpr const char* kTitleMissing = "Escribe un título.";
inline constexpr const char* kClientMissing = "Elige un cliente.";
inline constexpr const char* kClientUnknown = "Ese cliente no existe en esta empresa.";
inline constexpr const char* kBrandUnknown = "Esa marca no es de esta empresa.";
inline constexpr const char* kConceptUnknown = "Ese concepto no está en el catálogo de esta empresa.";
inline constexpr const char* kLineUnknown = "Ese concepto no es de esta cotización.";
inline constexpr const char* kDescriptionMissing = "Escribe la descripción del concepto.";
inline constexpr const char* kUnitInvalid = "Elige una unidad del catálogo.";
inline constexpr const char* kDateInvalid = "Fecha inválida (aaaa-mm-dd).";
inline constexpr const char* kAdvanceInvalid = "Anticipo inválido: de 0 a 100, hasta 4 decimales.";
// The 0 to 200 range must match the bounds readSettings passes to whole().
inline constexpr const char* kCrewInvalid = "Indica de 0 a 200 personas.";
inline constexpr const char* kCityMissing = "Escribe el nombre de la ciudad.";
inline constexpr const char* kCityUnknown = "Esa ciudad no está en las listas de esta empresa.";
inline constexpr const char* kAmountInvalid = "Monto inválido (hasta 14 dígitos y 4 decimales).";
// The 1 to 60 range must match readCity's bounds for defaultDays.
inline constexpr const char* kDaysInvalid = "Indica de 1 a 60 días.";
inline constexpr const char* kNameMissing = "Escribe un nombre.";
inline constexpr const char* kFactorInvalid = "Factor inválido: mayor que 0, hasta 4 decimales.";
inline constexpr const char* kMonthDayInvalid = "Fecha inválida (MM-DD).";
// readRule accepts only integers 1 through 7 in weekdays, which is the numbering this message
// tells the person.
inline constexpr const char* kWeekdaysInvalid = "Elige uno o más días de la semana (1 = lunes … 7 = domingo).";
inline constexpr const char* kAttendeesInvalid = "Indica un número entero de asistentes.";
inline constexpr const char* kAttendeesMissing = "Indica desde o hasta cuántos asistentes.";
inline constexpr const char* kAttendeesOrder = "«Hasta» debe ser mayor o igual que «Desde».";
// readPackage uses this message for a missing, empty or non-array list and for a list of more than
// 200 entries.
inline constexpr const char* kPackageEmpty = "Agrega de 1 a 200 conceptos del catálogo.";
// Issued at the second occurrence of a catalogItemId within one event type.
inline constexpr const char* kConceptTwice = "Ese concepto ya está en este tipo de evento.";
inline constexpr const char* kConceptInactive = "Ese concepto no está activo en el catálogo de esta empresa.";
inline constexpr const char* kProjectUnknown = "Ese proyecto no existe en esta empresa.";
inline constexpr const char* kLineTooLarge = "El importe de este concepto es demasiado grande.";

}  // namespace tesela::modules::quotes::texts
