import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  activeCompanyStore,
  connectionStore,
  createAppApi,
  createHealthQuery,
  setUnauthorizedHandler,
  shouldRetry,
  unwrap,
} from '../src/lib/api.ts';
import { signInErrorText } from '../src/lib/auth.ts';
import { ApiError, errorMessage, isNetworkError } from '../src/lib/errors.ts';
import {
  createDesktopPlatform,
  createWebPlatform,
  DesktopSessionError,
  SESSION_NOT_KEPT,
  SESSION_NOT_READ,
  type HostInvoke,
} from '../src/lib/platform.ts';

type Answer = { status: number; body?: unknown } | 'network';

function stubFetch(answers: Answer[] | ((req: Request) => Answer)) {
  const requests: Request[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (request: Request) => {
      requests.push(request);
      const answer = typeof answers === 'function' ? answers(request) : (answers.shift() ?? { status: 200, body: {} });
      if (answer === 'network') throw new TypeError('Failed to fetch');
      const text = answer.body === undefined ? '' : typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
      return new Response(answer.status === 204 ? null : text, {
        status: answer.status,
        headers: { 'Content-Type': typeof answer.body === 'string' ? 'text/html' : 'application/json' },
      });
    }),
  );
  return requests;
}

function fakeHost(stored: string | null = null) {
  const calls: [string, Record<string, unknown>][] = [];
  let token = stored;
  const invoke: HostInvoke = async <T,>(command: string, args: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command === 'session_token_get') return token as T;
    if (command === 'session_token_set') token = args.token as string;
    if (command === 'session_token_delete') token = null;
    return null as T;
  };
  return { invoke, calls, stored: () => token };
}

beforeEach(() => {
  activeCompanyStore.set(null);
  connectionStore.set(true);
  document.cookie = 'tsl_csrf=a%3Db; path=/';
});
afterEach(() => {
  vi.unstubAllGlobals();
  setUnauthorizedHandler(null);
});

describe('web pipeline', () => {
  it('sends cookies, the CSRF header on unsafe methods and the active company', async () => {
    const requests = stubFetch([]);
    const api = createAppApi(createWebPlatform(), 'http://api.test');
    activeCompanyStore.set('c-1');
    await api.GET('/health');
    await api.POST('/api/v1/auth/logout');
    await api.POST('/api/v1/auth/logout', { headers: { 'X-Company-Id': 'c-2' } });
    activeCompanyStore.set(null);
    await api.GET('/health');
    expect(
      requests.map((r) => [r.method, r.credentials, r.headers.get('X-CSRF-Token'), r.headers.get('X-Company-Id')]),
    ).toEqual([
      ['GET', 'include', null, 'c-1'],
      ['POST', 'include', 'a=b', 'c-1'],
      ['POST', 'include', 'a=b', 'c-2'],
      ['GET', 'include', null, null],
    ]);
  });

  it('treats 401 on sign-in as wrong credentials and elsewhere as an expired session', async () => {
    stubFetch([{ status: 401, body: { code: 'INVALID_CREDENTIALS' } }, { status: 401, body: {} }, { status: 401, body: {} }]);
    const platform = { ...createWebPlatform(), forgetSession: vi.fn(async () => undefined) };
    const handler = vi.fn();
    setUnauthorizedHandler(handler);
    const api = createAppApi(platform, 'http://api.test');
    await api.POST('/api/v1/auth/login', { body: { email: 'a', password: 'b', clientType: 'web' } });
    expect(platform.forgetSession).not.toHaveBeenCalled();
    expect(handler).not.toHaveBeenCalled();
    await api.GET('/api/v1/auth/me');
    await api.POST('/api/v1/auth/passkeys/login', { body: { response: {} as never, clientType: 'web' } });
    expect(platform.forgetSession).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('keeps the connection flag: false on a network failure, true on any answer', async () => {
    stubFetch(['network', { status: 500, body: { code: 'X' } }]);
    const api = createAppApi(createWebPlatform(), 'http://api.test');
    const failure = await api.GET('/health').catch((e: unknown) => e);
    expect(isNetworkError(failure)).toBe(true);
    expect(connectionStore.get()).toBe(false);
    await api.GET('/health');
    expect(connectionStore.get()).toBe(true);
  });

  it('unwraps data and raises ApiError with the body', async () => {
    stubFetch([{ status: 200, body: { status: 'ok' } }, { status: 403, body: { code: 'COMPANY_FORBIDDEN', message: 'No.' } }]);
    const api = createAppApi(createWebPlatform(), 'http://api.test');
    await expect(unwrap(api.GET('/health'))).resolves.toEqual({ status: 'ok' });
    const error = await unwrap(api.GET('/health')).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 403, code: 'COMPANY_FORBIDDEN', message: 'No.' });
  });
});

describe('desktop pipeline', () => {
  it('omits cookies and CSRF, reads the vault once and sends the bearer token', async () => {
    const requests = stubFetch([]);
    const host = fakeHost('tok-1');
    const api = createAppApi(createDesktopPlatform(host.invoke), 'https://api.test');
    await api.GET('/health');
    await api.POST('/api/v1/auth/logout');
    expect(requests.map((r) => [r.credentials, r.headers.get('Authorization'), r.headers.get('X-CSRF-Token')])).toEqual([
      ['omit', 'Bearer tok-1', null],
      ['omit', 'Bearer tok-1', null],
    ]);
    expect(host.calls.filter(([c]) => c === 'session_token_get')).toHaveLength(1);
  });

  it('goes out without a token on first start, stores the new token before anything else, forgets it on 401', async () => {
    const requests = stubFetch([{ status: 200, body: {} }, { status: 200, body: {} }, { status: 401, body: {} }, { status: 200, body: {} }]);
    const host = fakeHost(null);
    const platform = createDesktopPlatform(host.invoke);
    const api = createAppApi(platform, 'https://api.test');
    await api.GET('/health');
    await platform.afterLogin('tok-2');
    expect(host.stored()).toBe('tok-2');
    await api.GET('/api/v1/auth/me');
    await api.GET('/api/v1/auth/me');
    await api.GET('/health');
    expect(requests.map((r) => r.headers.get('Authorization'))).toEqual([null, 'Bearer tok-2', 'Bearer tok-2', null]);
    expect(host.stored()).toBeNull();
  });

  it('refuses a sign-in answer without a token and keeps what it had', async () => {
    const host = fakeHost('old');
    const platform = createDesktopPlatform(host.invoke);
    await expect(platform.afterLogin(undefined)).rejects.toThrow('El servidor no devolvió el token de la sesión de escritorio.');
    expect(host.calls.map(([c]) => c)).toEqual([]);
  });

  it('names the credential store when it refuses the token at sign-in, and keeps what it had', async () => {
    const host = fakeHost('old');
    const platform = createDesktopPlatform(async <T,>(command: string, args: Record<string, unknown>) => {
      if (command === 'session_token_set') throw 'No se pudo guardar la sesión en el llavero: Cannot create an item in a locked collection';
      return host.invoke<T>(command, args);
    });
    const failure = await platform.afterLogin('tok-new').catch((e: unknown) => e);
    expect(errorMessage(failure)).toBe(SESSION_NOT_KEPT);
    expect(signInErrorText(failure, false)).toBe(SESSION_NOT_KEPT);
    expect(host.stored()).toBe('old');
  });

  it('fails every call before sending when the vault cannot be read, and asks again next time', async () => {
    const requests = stubFetch([]);
    let fail = true;
    const invoke: HostInvoke = async <T,>() => {
      if (fail) throw 'El almacén de credenciales no responde.';
      return 'tok' as T;
    };
    const api = createAppApi(createDesktopPlatform(invoke), 'https://api.test');
    // The person is told the cause in words; the store's own text stays as the cause.
    const failure = await api.GET('/health').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(DesktopSessionError);
    expect(errorMessage(failure)).toBe(SESSION_NOT_READ);
    expect((failure as Error).cause).toBe('El almacén de credenciales no responde.');
    expect(requests).toHaveLength(0);
    fail = false;
    await api.GET('/health');
    expect(requests[0]?.headers.get('Authorization')).toBe('Bearer tok');
  });
});

describe('health probe and retries', () => {
  it('takes the body of a 503 and fails on an empty answer', async () => {
    stubFetch([{ status: 503, body: { status: 'error', component: 'database' } }, { status: 502, body: '<html></html>' }]);
    const api = createAppApi(createWebPlatform(), 'http://api.test');
    const query = createHealthQuery(api);
    const fn = query.queryFn as () => Promise<unknown>;
    await expect(fn()).resolves.toMatchObject({ status: 'error', component: 'database' });
    await expect(fn()).rejects.toThrow('Respuesta vacía de /health');
    const interval = query.refetchInterval as () => number;
    connectionStore.set(false);
    expect(interval()).toBe(5000);
    connectionStore.set(true);
    expect(interval()).toBe(30_000);
  });

  it('never retries a 4xx and retries anything else once', () => {
    expect(shouldRetry(0, new ApiError(404, {}))).toBe(false);
    expect(shouldRetry(0, new ApiError(503, {}))).toBe(true);
    expect(shouldRetry(0, new TypeError('Failed to fetch'))).toBe(true);
    expect(shouldRetry(1, new TypeError('Failed to fetch'))).toBe(false);
  });
});
