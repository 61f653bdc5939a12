/*
 * Collects the catalogue's user-facing refusals in Spanish. ErrorText values carry a status and a
 * stable code for failures of the whole request. The plain strings are messages attached to one
 * field of a validation failure.
 */
#pragma once
#include "http/api.h"

// The refusals of the catalogue and tax rates, with the Spanish message each one shows.
namespace tesela::modules::catalog::texts {

using http::ErrorText;

// 409 because the key clashes with another concept of the same company, compared in folded form.
inline constexpr ErrorText kSkuTaken{409, "CATALOG_SKU_TAKEN", "Ya existe un concepto con esa clave en esta empresa."};
// Raised by updateRate when the rate being made default is inactive or is not transferred.
inline constexpr ErrorText kRateInactive{422, "TAX_RATE_INACTIVE",
                                         "Ese impuesto está inactivo o es una retención; elige un impuesto activo."};

inline constexpr const char* kNameMissing = "Escribe un nombre.";
inline constexpr const char* kUnitInvalid = "Elige una unidad del catálogo.";
inline constexpr const char* kPriceInvalid = "Precio inválido (hasta 14 dígitos y 4 decimales).";
inline constexpr const char* kCostInvalid = "Costo inválido (hasta 14 dígitos y 4 decimales).";
inline constexpr const char* kRateInvalid = "Tasa inválida: una fracción de 0 a 1 con hasta 6 decimales (0.160000).";
inline constexpr const char* kTaxUnknown = "Ese impuesto no existe en esta empresa.";
inline constexpr const char* kTaxNotOffered = "Elige un impuesto trasladado activo.";
inline constexpr const char* kNumberNotText = "Escribe la cifra como texto, no como número.";
// Sent when isDefault is false, because the default changes only by choosing another rate.
inline constexpr const char* kOnlyTrue = "Solo se admite true: el impuesto predeterminado se cambia eligiendo otro.";
inline constexpr const char* kChangeMissing = "Indica isActive o isDefault.";
inline constexpr const char* kYesNo = "Debe ser verdadero o falso.";
inline constexpr const char* kDefaultInactive = "Un impuesto inactivo no puede ser el predeterminado.";
inline constexpr const char* kTrueFalse = "Debe ser true o false.";
inline constexpr const char* kCurrencyInvalid = "Moneda no válida (MXN o USD).";

}  // namespace tesela::modules::catalog::texts
