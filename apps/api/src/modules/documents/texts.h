/*
 * Holds the fixed refusals of the documents module. Each ErrorText pairs an HTTP status, a stable
 * machine code and a Spanish message, while the plain strings are field-level messages handed to
 * validation issues.
 */
#pragma once
#include "http/api.h"

// The refusals of documents, with the Spanish message each one shows.
namespace tesela::modules::documents::texts {

using http::ErrorText;

// Whole-request refusals: status first, then the code clients match on, then the text shown to the
// user.
inline constexpr ErrorText kCompanyRequired{400, "COMPANY_REQUIRED",
                                            "Elige la empresa en la que se guardará el documento."};
inline constexpr ErrorText kTooLarge{413, "FILE_TOO_LARGE", "El archivo supera el máximo de 50 MB."};
inline constexpr ErrorText kTypeNotAllowed{422, "FILE_TYPE_NOT_ALLOWED",
                                           "Este tipo de archivo no está permitido. Usa PDF, imágenes, Office, "
                                           "OpenDocument, texto o CSV."};
inline constexpr ErrorText kMismatch{422, "UPLOAD_MISMATCH",
                                     "El archivo cambió o se dañó durante la subida. Elige el archivo de nuevo."};
// Shares the code and message of kMismatch but answers 413, so clients keyed on the code treat
// both alike while the status differs.
inline constexpr ErrorText kPastDeclared{413, "UPLOAD_MISMATCH",
                                         "El archivo cambió o se dañó durante la subida. Elige el archivo de nuevo."};
// Answers 410: the upload can no longer be used, and the message asks for the file to be chosen
// again.
inline constexpr ErrorText kExpired{410, "UPLOAD_EXPIRED", "La subida caducó. Elige el archivo de nuevo."};
inline constexpr ErrorText kUploadReceived{409, "UPLOAD_ALREADY_RECEIVED", "Este archivo ya se recibió."};
inline constexpr ErrorText kUploadIncomplete{409, "UPLOAD_INCOMPLETE",
                                             "El archivo aún no termina de subirse. Inténtalo de nuevo."};
inline constexpr ErrorText kUploadOtherPurpose{422, "UPLOAD_PURPOSE_MISMATCH",
                                               "Esta subida se pidió para otro documento. Elige el archivo de nuevo."};
// Answers 403 for both a bad and an expired upload address, as its single message covers both.
inline constexpr ErrorText kSignatureInvalid{403, "UPLOAD_SIGNATURE_INVALID",
                                             "La dirección de subida no es válida o caducó."};
inline constexpr ErrorText kRetentionExpired{409, "RETENTION_EXPIRED", "El periodo de recuperación terminó."};
inline constexpr ErrorText kShareTargetNoAccess{422, "SHARE_TARGET_NO_ACCESS",
                                                "Esa persona no tiene acceso a Documentos en esta empresa."};
inline constexpr ErrorText kLinkExpired{410, "FILE_LINK_EXPIRED", "El enlace de descarga caducó."};
inline constexpr ErrorText kInTrash{409, "DOCUMENT_IN_TRASH", "El documento está en la papelera."};
inline constexpr ErrorText kNotInTrash{409, "DOCUMENT_NOT_IN_TRASH", "El documento no está en la papelera."};
inline constexpr ErrorText kNotTemplate{422, "NOT_A_TEMPLATE", "Ese documento no es una plantilla."};
// The only entry with a server status, 500.
inline constexpr ErrorText kFileMissing{500, "FILE_MISSING", "No se encontró el archivo guardado."};

// Field-level messages, passed with a field name rather than carrying a status. kTitleLong and
// kShaInvalid repeat the limits wire.cpp checks: 200 characters and 64 hex characters.
inline constexpr const char* kTitleMissing = "Escribe un título.";
inline constexpr const char* kTitleLong = "Hasta 200 caracteres.";
inline constexpr const char* kChoose = "Elige una de las opciones.";
inline constexpr const char* kBrandMissing = "Elige la marca.";
inline constexpr const char* kBrandUnknown = "Esa marca no es de esta empresa.";
inline constexpr const char* kClientUnknown = "Ese cliente no es de esta empresa.";
inline constexpr const char* kPrivateNeedsAdmin = "Solo la Dirección puede marcar un documento como privado.";
inline constexpr const char* kShaInvalid = "La huella debe ser SHA-256 en hexadecimal (64 caracteres).";
inline constexpr const char* kSizeInvalid = "Indica el tamaño en bytes.";
inline constexpr const char* kDocumentMissing = "Indica el documento.";
inline constexpr const char* kDateInvalid = "Fecha y hora inválidas.";
inline constexpr const char* kDatePast = "La caducidad debe ser futura.";
inline constexpr const char* kUuidInvalid = "Identificador inválido.";
inline constexpr const char* kYesNo = "Debe ser verdadero o falso.";

}  // namespace tesela::modules::documents::texts
