import createClient, { type ClientOptions, type Middleware } from 'openapi-fetch';
import type { components, paths } from './generated/schema.ts';

export type { components, paths } from './generated/schema.ts';

type Schemas = components['schemas'];
export type HealthResponse = Schemas['HealthResponse'];
export type ApiErrorBody = Schemas['ApiErrorBody'];
export type ApiIssue = Schemas['ApiIssue'];
export type LoginRequest = Schemas['LoginRequest'];
export type LoginResponse = Schemas['LoginResponse'];
export type MeResponse = Schemas['MeResponse'];
export type Session = Schemas['Session'];
export type SessionPage = Schemas['SessionPage'];
export type Passkey = Schemas['Passkey'];
export type PasskeyList = Schemas['PasskeyList'];
export type Company = Schemas['Company'];
export type User = Schemas['User'];
export type PermissionKey = Schemas['PermissionKey'];
export type ClientType = Schemas['ClientType'];
export type PasskeyLoginRequest = Schemas['PasskeyLoginRequest'];
export type PasskeyOptionsResponse = Schemas['PasskeyOptionsResponse'];
export type PasskeyRegistrationRequest = Schemas['PasskeyRegistrationRequest'];
export type TotpEnrollResponse = Schemas['TotpEnrollResponse'];
export type RecoveryCodesResponse = Schemas['RecoveryCodesResponse'];
export type RecoveryCodesStatus = Schemas['RecoveryCodesStatus'];
export type StepUpResponse = Schemas['StepUpResponse'];
export type PasswordChangeRequest = Schemas['PasswordChangeRequest'];

export const COMPANY_HEADER = 'X-Company-Id';
export const CSRF_HEADER = 'X-CSRF-Token';
export const CSRF_COOKIE = 'tsl_csrf';

export type ApiClient = ReturnType<typeof createApiClient>;

/**
 * The typed client of the API. Cookies travel unless the caller says otherwise, and the global
 * `fetch` is looked up on every call so that it can be replaced (openapi-fetch captures it at creation).
 */
export function createApiClient(options: ClientOptions = {}) {
  return createClient<paths>({
    credentials: 'include',
    redirect: 'follow',
    fetch: (request: Request) => globalThis.fetch(request),
    ...options,
  });
}

/** Value of one cookie from a `document.cookie` string; the value may itself contain `=`. */
export function readCookie(cookies: string, name: string): string | null {
  for (const part of cookies.split(';')) {
    const trimmed = part.trim();
    const eq = trimmed.indexOf('=');
    const key = eq === -1 ? trimmed : trimmed.slice(0, eq);
    if (key !== name) continue;
    const value = eq === -1 ? '' : trimmed.slice(eq + 1);
    try {
      return decodeURIComponent(value);
    } catch {
      return value;
    }
  }
  return null;
}

const SAFE_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);

function documentCsrfToken(): string | null {
  return typeof document === 'undefined' ? null : readCookie(document.cookie, CSRF_COOKIE);
}

/** Browser sessions: unsafe methods carry the CSRF cookie's value in `X-CSRF-Token`. */
export function csrfMiddleware(getToken: () => string | null | undefined = documentCsrfToken): Middleware {
  return {
    onRequest({ request }) {
      if (SAFE_METHODS.has(request.method.toUpperCase())) return request;
      const token = getToken();
      if (token) request.headers.set(CSRF_HEADER, token);
      return request;
    },
  };
}

/** Names the active company unless the request already names one (a replayed write keeps its own). */
export function companyMiddleware(getCompanyId: () => string | null | undefined): Middleware {
  return {
    onRequest({ request }) {
      const companyId = getCompanyId();
      if (companyId && !request.headers.has(COMPANY_HEADER)) request.headers.set(COMPANY_HEADER, companyId);
      return request;
    },
  };
}

/** Desktop sessions: the stored token as a bearer credential. A failing getter fails the call. */
export function bearerMiddleware(
  getToken: () => Promise<string | null | undefined> | string | null | undefined,
): Middleware {
  return {
    async onRequest({ request }) {
      const token = await getToken();
      if (token) request.headers.set('Authorization', `Bearer ${token}`);
      return request;
    },
  };
}
