import { useEffect, useState } from 'react';
import type { ApiClient, LoginRequest, LoginResponse, PasskeyLoginRequest } from '@tsl/contracts';
import { unwrap } from './api.ts';
import { ApiError, errorMessage } from './errors.ts';
import type { PlatformAdapter } from './platform.ts';


export interface SecondFactor {
  totpCode?: string;
  recoveryCode?: string;
}

export const PASSKEY_PRIVACY_NOTE =
  'Tu rostro, tu huella o el PIN de tu equipo nunca salen de tu equipo: el sistema solo confirma que eres tú.';

/** A failed WebAuthn ceremony (or a failure to load its client), already worded for the person. */
export class PasskeyCeremonyError extends Error {
  constructor(text: string, options?: { cause?: unknown }) {
    super(text, options);
    this.name = 'PasskeyCeremonyError';
  }
}

function failureName(error: unknown): string | undefined {
  if (!error || typeof error !== 'object') return undefined;
  const { name, cause } = error as { name?: unknown; cause?: unknown };
  if (cause && typeof cause === 'object' && typeof (cause as { name?: unknown }).name === 'string')
    return (cause as { name: string }).name;
  return typeof name === 'string' ? name : undefined;
}

export function ceremonyErrorText(error: unknown): string {
  if ((error as { code?: unknown } | null)?.code === 'ERROR_AUTHENTICATOR_PREVIOUSLY_REGISTERED')
    return 'Este equipo ya tiene una llave de acceso registrada para tu cuenta.';
  switch (failureName(error)) {
    case 'NotAllowedError':
    case 'AbortError':
      return 'Se canceló la verificación o se agotó el tiempo. Inténtalo de nuevo.';
    case 'InvalidStateError':
      return 'Este equipo ya tiene una llave de acceso registrada para tu cuenta.';
    case 'SecurityError':
      return 'Este sitio no puede usar llaves de acceso desde esta dirección.';
    default:
      return 'No se pudo usar la llave de acceso en este equipo.';
  }
}

/** Runs one WebAuthn ceremony; the client library is fetched only now. */
export async function runPasskeyCeremony<T>(
  ceremony: (lib: typeof import('@simplewebauthn/browser')) => Promise<T>,
): Promise<T> {
  try {
    const lib = await import('@simplewebauthn/browser');
    return await ceremony(lib);
  } catch (error) {
    throw new PasskeyCeremonyError(ceremonyErrorText(error), { cause: error });
  }
}

/** Minutes to wait after a 429: at least 1, rounded up, 15 when the answer does not say. */
export function retryMinutes(error: ApiError): number {
  const seconds = typeof error.body.retryAfterSeconds === 'number' ? error.body.retryAfterSeconds : 900;
  return Math.max(1, Math.ceil(seconds / 60));
}

const tooManyAttempts = (error: ApiError) =>
  `Demasiados intentos. Espera ${retryMinutes(error)} min e inténtalo de nuevo.`;

export function signInErrorText(error: unknown, usingRecoveryCode: boolean): string {
  if (error instanceof ApiError) {
    if (error.code === 'INVALID_CREDENTIALS') return 'Correo o contraseña incorrectos.';
    if (error.code === 'MFA_INVALID')
      return usingRecoveryCode
        ? 'Ese código de recuperación no es válido o ya se usó.'
        : 'El código de verificación no es válido.';
    if (error.status === 429) return tooManyAttempts(error);
  }
  return errorMessage(error);
}

export function passkeyError(error: unknown): string {
  if (error instanceof PasskeyCeremonyError) return error.message;
  if (error instanceof ApiError) {
    if (error.code === 'PASSKEY_INVALID' || error.code === 'PASSKEYS_UNAVAILABLE') {
      const message = error.body.message;
      return typeof message === 'string' && message ? message : 'No se pudo verificar la llave de acceso.';
    }
    if (error.code === 'PASSKEY_ALREADY_REGISTERED') return 'Esta llave de acceso ya está registrada.';
    if (error.code === 'NO_PASSKEYS') return 'Aún no tienes llaves de acceso registradas.';
    if (error.status === 429) return tooManyAttempts(error);
  }
  return errorMessage(error);
}

/** An internal scope path, with its search, and nothing else, may be followed after sign-in. */
export function safeRedirect(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  // The path decides where the person goes, so only it is checked; the search only fills the view
  // there (a filter, the board) and may hold anything printable. A fragment is dropped.
  const address = value.split('#', 1)[0] ?? '';
  const at = address.indexOf('?');
  const path = at < 0 ? address : address.slice(0, at);
  const search = at < 0 ? '' : address.slice(at);
  if (!/^\/c\/[a-z0-9-]+(\/[a-z0-9-]+)*\/?$/.test(path)) return null;
  return search && /^\?[\x21-\x7e]*$/.test(search) ? path + search : path;
}

/** Passkeys are bound to the group's web address: never in the desktop host, and only with a user-verifying authenticator. */
export async function passkeysAvailable(platform: Pick<PlatformAdapter, 'kind'>): Promise<boolean> {
  if (platform.kind === 'desktop') return false;
  try {
    const credential = (globalThis as { PublicKeyCredential?: typeof PublicKeyCredential }).PublicKeyCredential;
    if (!credential || typeof credential.isUserVerifyingPlatformAuthenticatorAvailable !== 'function') return false;
    return await credential.isUserVerifyingPlatformAuthenticatorAvailable();
  } catch {
    return false;
  }
}

/** Whether this device can use passkeys; null while the probe has not answered. */
export function usePasskeysAvailable(platform: Pick<PlatformAdapter, 'kind'>): boolean | null {
  const [available, setAvailable] = useState<boolean | null>(null);
  useEffect(() => {
    let alive = true;
    void passkeysAvailable(platform).then((ok) => alive && setAvailable(ok));
    return () => {
      alive = false;
    };
  }, [platform]);
  return available;
}

/** An authenticator-app code as typed: digits only, at most six. */
export const appCodeInput = (value: string) => value.replace(/\D/g, '').slice(0, 6);

export function createAuth(api: ApiClient, platform: PlatformAdapter) {
  async function login(email: string, password: string, factor: SecondFactor = {}): Promise<LoginResponse> {
    const body: LoginRequest = {
      email,
      password,
      clientType: platform.kind,
      deviceLabel: platform.deviceLabel,
    };
    if (factor.totpCode) body.totpCode = factor.totpCode;
    else if (factor.recoveryCode) body.recoveryCode = factor.recoveryCode;
    const answer = await unwrap(api.POST('/api/v1/auth/login', { body }));
    await platform.afterLogin(answer?.token);
    return answer;
  }

  async function loginWithPasskey(email?: string): Promise<LoginResponse> {
    const { options } = await unwrap(api.POST('/api/v1/auth/passkeys/login/options'));
    const response = await runPasskeyCeremony((lib) =>
      lib.startAuthentication({ optionsJSON: options as Parameters<typeof lib.startAuthentication>[0]['optionsJSON'] }),
    );
    const body: PasskeyLoginRequest = {
      response: response as unknown as PasskeyLoginRequest['response'],
      clientType: platform.kind,
      deviceLabel: platform.deviceLabel,
    };
    if (email) body.email = email;
    const answer = await unwrap(api.POST('/api/v1/auth/passkeys/login', { body }));
    await platform.afterLogin(answer?.token);
    return answer;
  }

  async function logout(): Promise<void> {
    try {
      await unwrap(api.POST('/api/v1/auth/logout'));
    } finally {
      try {
        await platform.forgetSession();
      } catch {
        // The session is already forgotten in this window; the vault entry is retried on the next 401.
      }
    }
  }

  return { login, loginWithPasskey, logout };
}
