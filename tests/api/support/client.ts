import { execFileSync } from 'node:child_process';
import { DEMO_PASSWORD, DEMO_TOTP_ACCOUNTS, DEMO_TOTP_SECRET } from '../../e2e/support/demo.ts';
import { nextTotp } from '../../e2e/support/totp.ts';

export { DEMO_ACCOUNTS, DEMO_IDS, DEMO_PASSWORD, DEMO_TOTP_SECRET } from '../../e2e/support/demo.ts';

/** A signed-in session as a client holds it: a desktop bearer token, or browser cookies. */
export interface SessionAuth {
  kind: 'desktop' | 'web';
  token?: string;
  cookies?: Record<string, string>;
  sessionId: string;
}

export interface CallOptions {
  method?: string;
  body?: unknown;
  auth?: SessionAuth;
  headers?: Record<string, string>;
  /** For browser sessions: leave out the X-CSRF-Token header. */
  withoutCsrf?: boolean;
}

export function call(baseURL: string, path: string, options: CallOptions = {}): Promise<Response> {
  const headers: Record<string, string> = { ...options.headers };
  if (options.body !== undefined && !headers['Content-Type']) headers['Content-Type'] = 'application/json';
  const method = options.method ?? (options.body === undefined ? 'GET' : 'POST');
  const auth = options.auth;
  if (auth?.kind === 'desktop') headers.Authorization = `Bearer ${auth.token}`;
  if (auth?.kind === 'web' && auth.cookies) {
    headers.Cookie = Object.entries(auth.cookies)
      .map(([k, v]) => `${k}=${v}`)
      .join('; ');
    if (!options.withoutCsrf && method !== 'GET') headers['X-CSRF-Token'] = auth.cookies.tsl_csrf ?? '';
  }
  return fetch(`${baseURL}${path}`, {
    method,
    headers,
    body: options.body === undefined ? undefined : typeof options.body === 'string' ? options.body : JSON.stringify(options.body),
  });
}

export function cookiesOf(response: Response): Record<string, string> {
  const out: Record<string, string> = {};
  for (const line of response.headers.getSetCookie()) {
    const [pair] = line.split(';');
    const eq = pair.indexOf('=');
    out[pair.slice(0, eq).trim()] = pair.slice(eq + 1).trim();
  }
  return out;
}

export interface LoginOptions {
  clientType?: 'web' | 'desktop';
  password?: string;
  totpCode?: string;
  recoveryCode?: string;
  deviceLabel?: string;
}

export function loginRequest(baseURL: string, email: string, options: LoginOptions = {}) {
  return call(baseURL, '/api/v1/auth/login', {
    body: {
      email,
      password: options.password ?? DEMO_PASSWORD,
      clientType: options.clientType ?? 'desktop',
      deviceLabel: options.deviceLabel ?? 'Pruebas de API',
      ...(options.totpCode ? { totpCode: options.totpCode } : {}),
      ...(options.recoveryCode ? { recoveryCode: options.recoveryCode } : {}),
    },
  });
}

/**
 * Signs in and fails the test unless the server accepts. A demo account with an app code gets the
 * next unused one unless the options bring a code; one the server refused (another file on the same
 * server spent that step) is followed by the next.
 */
export async function login(baseURL: string, email: string, options: LoginOptions = {}): Promise<SessionAuth> {
  const ownCode = DEMO_TOTP_ACCOUNTS.includes(email) && !options.totpCode && !options.recoveryCode;
  let response: Response;
  for (let tries = 1; ; tries++) {
    const totpCode = ownCode ? await nextTotp(DEMO_TOTP_SECRET, `${baseURL} ${email}`) : options.totpCode;
    response = await loginRequest(baseURL, email, { ...options, totpCode });
    if (response.status !== 400 || !ownCode || tries === 3) break;
  }
  const body = await response.json();
  if (response.status !== 200) throw new Error(`sign-in of ${email} answered ${response.status}: ${JSON.stringify(body)}`);
  if (body.token) return { kind: 'desktop', token: body.token, sessionId: body.sessionId };
  return { kind: 'web', cookies: cookiesOf(response), sessionId: body.sessionId };
}

/**
 * A code made by the real oathtool for the step `offsetSteps` away from now. Each code works
 * once, so tests that need several codes of one account take successive steps.
 */
export function totp(secret = DEMO_TOTP_SECRET, offsetSteps = 0): string {
  const args = ['--totp', '-b', secret];
  if (offsetSteps !== 0) args.push('-N', `now ${offsetSteps > 0 ? '+' : '-'} ${Math.abs(offsetSteps) * 30} seconds`);
  return execFileSync('oathtool', args, { encoding: 'utf8' }).trim();
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface ApiOptions {
  method?: string;
  body?: unknown;
  /** Sent as X-Company-Id. */
  company?: string;
  /** Sent as Idempotency-Key. */
  key?: string;
}

/** Calls to the server a suite starts in its set-up, known only once it runs. */
export function apiOf(baseURL: () => string) {
  return (path: string, auth: SessionAuth, options: ApiOptions = {}) =>
    call(baseURL(), path, {
      auth,
      method: options.method,
      body: options.body,
      headers: {
        ...(options.company ? { 'X-Company-Id': options.company } : {}),
        ...(options.key ? { 'Idempotency-Key': options.key } : {}),
      },
    });
}
