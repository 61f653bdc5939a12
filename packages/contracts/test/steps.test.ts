import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  bearerMiddleware,
  companyMiddleware,
  COMPANY_HEADER,
  createApiClient,
  CSRF_HEADER,
  csrfMiddleware,
  readCookie,
} from '../src/index.ts';

function captureFetch() {
  const requests: Request[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (request: Request) => {
      requests.push(request);
      return new Response(JSON.stringify({ status: 'ok', version: '1', components: {} }), {
        headers: { 'Content-Type': 'application/json' },
      });
    }),
  );
  return requests;
}

afterEach(() => vi.unstubAllGlobals());

describe('readCookie', () => {
  it.each([
    ['tsl_csrf=abc', 'abc'],
    ['a=1; tsl_csrf=x%3Dy%20z ;b=2', 'x=y z'],
    ['tsl_csrf=a=b=c', 'a=b=c'],
    ['  tsl_csrf =nope; tsl_csrf=yes', 'yes'],
    ['xtsl_csrf=1; tsl_csrf_old=2', null],
    ['tsl_csrf=%E0%A4%A', '%E0%A4%A'],
    ['', null],
  ])('%j → %j', (cookies, expected) => {
    expect(readCookie(cookies, 'tsl_csrf')).toBe(expected);
  });
});

describe('request steps', () => {
  it('sends the CSRF header only on unsafe methods, whatever their case', async () => {
    const requests = captureFetch();
    const client = createApiClient({ baseUrl: 'http://api.test' });
    client.use(csrfMiddleware(() => 'tok=en'));
    await client.GET('/health');
    await client.request('post' as 'get', '/health');
    await client.request('patch' as 'get', '/health');
    await client.request('head' as 'get', '/health');
    expect(requests.map((r) => [r.method.toUpperCase(), r.headers.get(CSRF_HEADER)])).toEqual([
      ['GET', null],
      ['POST', 'tok=en'],
      ['PATCH', 'tok=en'],
      ['HEAD', null],
    ]);
  });

  it('keeps a company header the request already carries', async () => {
    const requests = captureFetch();
    let active: string | null = 'acme';
    const client = createApiClient({ baseUrl: 'http://api.test' });
    client.use(companyMiddleware(() => active));
    await client.GET('/health');
    await client.GET('/health', { headers: { [COMPANY_HEADER]: 'other' } });
    active = null;
    await client.GET('/health');
    expect(requests.map((r) => r.headers.get(COMPANY_HEADER))).toEqual(['acme', 'other', null]);
  });

  it('adds the bearer token once there is one, and a failing getter fails the call', async () => {
    const requests = captureFetch();
    let token: string | null = null;
    const client = createApiClient({ baseUrl: 'http://api.test', credentials: 'omit' });
    client.use(bearerMiddleware(async () => token));
    await client.GET('/health');
    token = 's3cret';
    await client.GET('/health');
    expect(requests.map((r) => r.headers.get('Authorization'))).toEqual([null, 'Bearer s3cret']);
    expect(requests[1]?.credentials).toBe('omit');

    const failing = createApiClient({ baseUrl: 'http://api.test' });
    failing.use(bearerMiddleware(() => Promise.reject('no se pudo leer la bóveda')));
    await expect(failing.GET('/health')).rejects.toBe('no se pudo leer la bóveda');
    expect(requests).toHaveLength(2);
  });

  it('looks up the global fetch on every call and includes credentials by default', async () => {
    const client = createApiClient({ baseUrl: 'http://api.test' });
    const first = captureFetch();
    await client.GET('/health');
    const second = captureFetch();
    const { data } = await client.GET('/health');
    expect(first).toHaveLength(1);
    expect(second).toHaveLength(1);
    expect(second[0]?.credentials).toBe('include');
    expect(data?.status).toBe('ok');
  });
});
