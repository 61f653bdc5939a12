/*
 * Gives each refusal of sign-in and the account an ErrorText made of an HTTP status, a stable
 * machine code and the Spanish message the person sees. The bare strings further down carry only a
 * message, which per their own comment goes out under 400 PASSKEY_INVALID. The two functions build
 * that kind of message with the address the key belongs to spliced in.
 */
#pragma once
#include <string>

#include "http/api.h"

// The refusals of sign-in and the account, with the Spanish message each one shows.
namespace tesela::modules::auth::texts {

using http::ErrorText;

// One message covers both a wrong e-mail and a wrong password, so the reply never tells which of
// the two failed.
inline constexpr ErrorText kInvalidCredentials{401, "INVALID_CREDENTIALS", "Correo o contraseña incorrectos."};
inline constexpr ErrorText kMfaRequired{401, "MFA_REQUIRED", "Escribe el código de tu aplicación de autenticación."};
inline constexpr ErrorText kSessionEnded{401, "UNAUTHENTICATED", "Tu sesión terminó. Vuelve a iniciar sesión."};
// These three share the code MFA_INVALID, so a client branching on the code sees one case; only
// the message tells a bad sign-in code, a bad or used recovery code, or a likely clock skew apart.
inline constexpr ErrorText kLoginCodeInvalid{400, "MFA_INVALID", "El código de verificación no es válido."};
inline constexpr ErrorText kRecoveryCodeInvalid{400, "MFA_INVALID", "Ese código de recuperación no es válido o ya se usó."};
inline constexpr ErrorText kCodeInvalid{400, "MFA_INVALID", "El código no es válido. Revisa la hora de tu dispositivo."};
// Same code and message as kNotEnrolled below; the pair differ only in status, 400 here and 409
// there.
inline constexpr ErrorText kNotEnrolledToVerify{400, "MFA_NOT_ENROLLED",
                                                "La verificación en dos pasos no está activa en tu cuenta."};
inline constexpr ErrorText kNotEnrolled{409, "MFA_NOT_ENROLLED", "La verificación en dos pasos no está activa en tu cuenta."};
inline constexpr ErrorText kAlreadyEnrolled{409, "MFA_ALREADY_ENROLLED",
                                            "La verificación en dos pasos ya está activa en tu cuenta."};
// 409 when a TOTP confirmation arrives before any pending secret was stored; the message points to
// the password step that generates one.
inline constexpr ErrorText kEnrollmentNotStarted{409, "MFA_ENROLLMENT_NOT_STARTED",
                                                 "Primero confirma tu contraseña para generar la clave."};
inline constexpr ErrorText kCurrentPasswordInvalid{403, "CURRENT_PASSWORD_INVALID", "La contraseña actual no es correcta."};
// 403 for changes that need a recent second-factor or passkey confirmation.
inline constexpr ErrorText kRecentConfirmationRequired{
    403, "MFA_RECENT_REQUIRED", "Este cambio pide confirmar que eres tú con tu código o tu llave de acceso."};
inline constexpr ErrorText kNoPasskeys{400, "NO_PASSKEYS", "Aún no tienes llaves de acceso registradas."};
inline constexpr ErrorText kPasskeysUnavailable{400, "PASSKEYS_UNAVAILABLE",
                                                "Las llaves de acceso solo se pueden usar desde la dirección web de Tesela."};
inline constexpr ErrorText kPasskeyAlreadyRegistered{409, "PASSKEY_ALREADY_REGISTERED",
                                                     "Esta llave de acceso ya está registrada."};

// 400 PASSKEY_INVALID messages.
inline constexpr const char* kPasskeyUnverified = "No se pudo verificar la llave de acceso.";
// Plain messages, not ErrorText, so the caller supplies the status and code itself.
inline constexpr const char* kPasskeyExpired = "La verificación de la llave de acceso caducó. Inténtalo de nuevo.";
inline constexpr const char* kPasskeyOtherAddress = "La llave de acceso se usó desde otra dirección.";
// The same, naming where the key works.
inline std::string passkeyOnlyAt(const std::string& address) {
  // The address is concatenated as given, without escaping or checks.
  return "Esta llave de acceso se creó en " + address + ". Entra desde esa dirección para usarla.";
}
// Like passkeyOnlyAt, but for passkeys as a whole rather than one key.
inline std::string passkeysOnlyAt(const std::string& address) {
  return "Las llaves de acceso solo se pueden usar desde la dirección web de Tesela: " + address +
         ". Ábrela ahí para usarlas.";
}
inline constexpr const char* kPasskeyCreatedElsewhere = "La llave de acceso se creó desde otra dirección.";
inline constexpr const char* kPasskeyNotMine = "Esta llave de acceso no es de esta cuenta.";
inline constexpr const char* kPasskeyUnknown = "Esta llave de acceso no está registrada en Tesela.";
inline constexpr const char* kPasskeyCopied = "Esta llave de acceso parece duplicada; quítala y regístrala de nuevo.";
inline constexpr const char* kPasskeyNoUser = "Tu equipo no confirmó que eres tú (rostro, huella o PIN).";
inline constexpr const char* kPasskeyUnsupported = "Este tipo de llave de acceso no es compatible.";

}  // namespace tesela::modules::auth::texts
