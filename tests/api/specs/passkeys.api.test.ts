import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer } from '../../e2e/support/server.ts';
import { call, cookiesOf, DEMO_ACCOUNTS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';
import { FLAG_UP, SoftAuthenticator } from '../support/webauthn.ts';

let server: RunningServer;
let baseURL: string;
let origin: string;

beforeAll(async () => {
  server = await startServer(['--web-origins', 'https://otra.tesela.test']);
  baseURL = server.baseURL;
  origin = baseURL; // http://localhost:PORT, so the relying party is localhost
});
afterAll(() => server.stop());

const withOrigin = (o = origin) => ({ Origin: o });

/** The sign-in attempt cookie of the last passkey sign-in options, as the browser would keep it. */
let attempt = '';

async function options(path: string, auth?: SessionAuth, o = origin) {
  const response = await call(baseURL, path, { method: 'POST', auth, headers: withOrigin(o) });
  expect(response.status, await response.clone().text()).toBe(200);
  if (path.endsWith('/login/options')) attempt = cookiesOf(response).tsl_passkey;
  return (await expectMatchesContract('post', path, response)).options;
}

async function register(auth: SessionAuth, authenticator: SoftAuthenticator, deviceName = 'Portátil de pruebas') {
  const opts = await options('/api/v1/auth/passkeys/registration/options', auth);
  expect(opts.rp.id).toBe('localhost');
  return call(baseURL, '/api/v1/auth/passkeys/registration', {
    auth,
    headers: withOrigin(),
    body: { response: authenticator.register(opts, origin), deviceName },
  });
}

function passkeyLogin(credential: unknown, extra: Record<string, unknown> = {}, attemptCookie = attempt) {
  return call(baseURL, '/api/v1/auth/passkeys/login', {
    headers: { ...withOrigin(), Cookie: `tsl_passkey=${attemptCookie}` },
    body: { response: credential, clientType: 'web', deviceLabel: 'Linux · Chrome', ...extra },
  });
}

describe('passkeys', () => {
  let direccion: SessionAuth;
  const es256 = new SoftAuthenticator('ES256');

  beforeAll(async () => {
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion, { clientType: 'web' });
  });

  it('registers a passkey, lists it and refuses a second registration of the same credential', async () => {
    const created = await register(direccion, es256);
    expect(created.status).toBe(201);
    const passkey = await expectMatchesContract('post', '/api/v1/auth/passkeys/registration', created);
    expect(passkey).toMatchObject({ deviceName: 'Portátil de pruebas', backedUp: true, lastUsedAt: null, version: 1 });
    const list = await expectMatchesContract('get', '/api/v1/auth/passkeys', await call(baseURL, '/api/v1/auth/passkeys', { auth: direccion }));
    expect(list.items.map((p: { id: string }) => p.id)).toEqual([passkey.id]);

    const again = await register(direccion, es256);
    expect(again.status).toBe(409);
    expect((await expectMatchesContract('post', '/api/v1/auth/passkeys/registration', again)).code).toBe('PASSKEY_ALREADY_REGISTERED');
  });

  it('signs in with the passkey and never twice with one challenge', async () => {
    const opts = await options('/api/v1/auth/passkeys/login/options');
    expect(opts).toMatchObject({ rpId: 'localhost', userVerification: 'required' });
    const assertion = es256.assert(opts, origin);
    const response = await passkeyLogin(assertion, { email: DEMO_ACCOUNTS.direccion });
    expect(response.status).toBe(200);
    const body = await expectMatchesContract('post', '/api/v1/auth/passkeys/login', response);
    expect(body.clientType).toBe('web');
    expect(response.headers.getSetCookie().some((l) => l.startsWith('tsl_session='))).toBe(true);

    const replay = await passkeyLogin(assertion);
    expect(replay.status).toBe(400);
    expect((await expectMatchesContract('post', '/api/v1/auth/passkeys/login', replay)).code).toBe('PASSKEY_INVALID');

    const list = await (await call(baseURL, '/api/v1/auth/passkeys', { auth: direccion })).json();
    expect(list.items[0].lastUsedAt).not.toBeNull();
  });

  it('accepts the answer only from the browser that asked for the options', async () => {
    const opts = await options('/api/v1/auth/passkeys/login/options');
    const mine = attempt;
    await options('/api/v1/auth/passkeys/login/options'); // another browser's attempt
    const saved = es256.counter;
    const assertion = es256.assert(opts, origin);
    for (const cookie of ['', attempt]) {
      const response = await passkeyLogin(assertion, {}, cookie);
      expect(response.status).toBe(400);
      expect((await response.json()).code).toBe('PASSKEY_INVALID');
    }
    es256.counter = saved;
    const ok = await passkeyLogin(es256.assert(opts, origin), {}, mine);
    expect(ok.status).toBe(200);
    expect(ok.headers.getSetCookie().some((l) => l.startsWith('tsl_passkey=;'))).toBe(true);
  });

  it.each([
    ['another origin in the client data', { origin: 'https://otra.tesela.test' }],
    ['another relying party', { rpId: 'evil.example' }],
    ['no user verification', { flags: FLAG_UP }],
    ['a counter that went back', { counter: 0 }],
    ['a challenge the server never made', { challenge: 'aW52ZW50YWRv' }],
    ['a registration instead of an assertion', { type: 'webauthn.create' }],
  ])('refuses an assertion with %s and opens no session', async (_name, override) => {
    const opts = await options('/api/v1/auth/passkeys/login/options');
    const saved = es256.counter;
    const response = await passkeyLogin(es256.assert(opts, origin, override));
    es256.counter = saved;
    expect(response.status).toBe(400);
    const body = await expectMatchesContract('post', '/api/v1/auth/passkeys/login', response);
    expect(body.code).toBe('PASSKEY_INVALID');
    expect(response.headers.getSetCookie()).toEqual([]);
  });

  it('refuses a passkey for another account’s e-mail and a tampered signature', async () => {
    let opts = await options('/api/v1/auth/passkeys/login/options');
    const other = await passkeyLogin(es256.assert(opts, origin), { email: DEMO_ACCOUNTS.equipo });
    expect(other.status).toBe(400);
    opts = await options('/api/v1/auth/passkeys/login/options');
    const assertion = es256.assert(opts, origin);
    const sig = Buffer.from(assertion.response.signature, 'base64url');
    sig[sig.length - 1] ^= 1;
    assertion.response.signature = sig.toString('base64url');
    expect((await passkeyLogin(assertion)).status).toBe(400);
  });

  it('offers passkeys only to web origins and refuses unknown origins outright', async () => {
    const desktop = await call(baseURL, '/api/v1/auth/passkeys/login/options', { method: 'POST', headers: withOrigin('tesela://app') });
    expect(desktop.status).toBe(400);
    expect((await expectMatchesContract('post', '/api/v1/auth/passkeys/login/options', desktop)).code).toBe('PASSKEYS_UNAVAILABLE');
    const foreign = await call(baseURL, '/api/v1/auth/passkeys/login/options', { method: 'POST', headers: withOrigin('https://evil.example') });
    expect(foreign.status).toBe(403);
    expect((await foreign.json()).code).toBe('ORIGIN_FORBIDDEN');
    const configured = await options('/api/v1/auth/passkeys/login/options', undefined, 'https://otra.tesela.test');
    expect(configured.rpId).toBe('otra.tesela.test');
  });

  it('confirms identity with a passkey bound to this session', async () => {
    const opts = await options('/api/v1/auth/passkeys/step-up/options', direccion);
    expect(opts.allowCredentials).toHaveLength(1);
    const other = await login(baseURL, DEMO_ACCOUNTS.direccion, { clientType: 'web' });
    // The challenge of one session cannot confirm another.
    const stolen = await call(baseURL, '/api/v1/auth/passkeys/step-up', {
      auth: other,
      headers: withOrigin(),
      body: { response: es256.assert(opts, origin) },
    });
    expect(stolen.status).toBe(400);
    const opts2 = await options('/api/v1/auth/passkeys/step-up/options', direccion);
    const ok = await call(baseURL, '/api/v1/auth/passkeys/step-up', {
      auth: direccion,
      headers: withOrigin(),
      body: { response: es256.assert(opts2, origin) },
    });
    expect(ok.status).toBe(200);
    await expectMatchesContract('post', '/api/v1/auth/passkeys/step-up', ok);

    const none = await call(baseURL, '/api/v1/auth/passkeys/step-up/options', {
      method: 'POST',
      auth: await login(baseURL, DEMO_ACCOUNTS.equipo, { clientType: 'web' }),
      headers: withOrigin(),
    });
    expect(none.status).toBe(400);
    expect((await none.json()).code).toBe('NO_PASSKEYS');
  });

  it('registers and signs in with an RS256 passkey too', async () => {
    const rsa = new SoftAuthenticator('RS256');
    const auth = await login(baseURL, DEMO_ACCOUNTS.equipo, { clientType: 'web' });
    expect((await register(auth, rsa, 'Llave RSA')).status).toBe(201);
    const opts = await options('/api/v1/auth/passkeys/login/options');
    const response = await passkeyLogin(rsa.assert(opts, origin), { clientType: 'desktop' });
    expect(response.status).toBe(200);
    expect((await response.json()).token).toEqual(expect.any(String));
  });

  it('renames with the current version only and revokes only the owner’s passkeys', async () => {
    const [passkey] = (await (await call(baseURL, '/api/v1/auth/passkeys', { auth: direccion })).json()).items;
    const renamed = await call(baseURL, `/api/v1/auth/passkeys/${passkey.id}`, {
      method: 'PATCH',
      auth: direccion,
      body: { deviceName: '  Mac de Mariana ', version: passkey.version },
    });
    expect(renamed.status).toBe(200);
    const after = await expectMatchesContract('patch', '/api/v1/auth/passkeys/{id}', renamed);
    expect(after).toMatchObject({ deviceName: 'Mac de Mariana', version: passkey.version + 1 });

    const stale = await call(baseURL, `/api/v1/auth/passkeys/${passkey.id}`, {
      method: 'PATCH',
      auth: direccion,
      body: { deviceName: 'Otro nombre', version: passkey.version },
    });
    expect(stale.status).toBe(409);
    const conflict = await expectMatchesContract('patch', '/api/v1/auth/passkeys/{id}', stale);
    expect(conflict).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: after.version, current: { deviceName: 'Mac de Mariana' } });

    const intruder = await login(baseURL, DEMO_ACCOUNTS.temporal, { clientType: 'web' });
    const foreign = await call(baseURL, `/api/v1/auth/passkeys/${passkey.id}/revoke`, { method: 'POST', auth: intruder });
    expect(foreign.status).toBe(403); // a temporary password is changed before anything else
    const equipo = await login(baseURL, DEMO_ACCOUNTS.equipo, { clientType: 'web' });
    const notTheirs = await call(baseURL, `/api/v1/auth/passkeys/${passkey.id}/revoke`, { method: 'POST', auth: equipo });
    expect(notTheirs.status).toBe(404);
    await expectMatchesContract('post', '/api/v1/auth/passkeys/{id}/revoke', notTheirs);

    const revoked = await call(baseURL, `/api/v1/auth/passkeys/${passkey.id}/revoke`, { method: 'POST', auth: direccion });
    expect(revoked.status).toBe(204);
    const opts = await options('/api/v1/auth/passkeys/login/options');
    expect((await passkeyLogin(es256.assert(opts, origin))).status).toBe(400);
  });
});

it('refuses an assertion whose challenge outlived its five minutes', async () => {
  const db = freshDatabase();
  const first = await startServer([], 0, {}, db);
  const authenticator = new SoftAuthenticator();
  let stale: ReturnType<SoftAuthenticator['assert']>;
  let staleAttempt = '';
  let port: number;
  try {
    const auth = await login(first.baseURL, DEMO_ACCOUNTS.direccion, { clientType: 'web' });
    const headers = { Origin: first.baseURL };
    const reg = await (await call(first.baseURL, '/api/v1/auth/passkeys/registration/options', { method: 'POST', auth, headers })).json();
    const created = await call(first.baseURL, '/api/v1/auth/passkeys/registration', {
      auth,
      headers,
      body: { response: authenticator.register(reg.options, first.baseURL), deviceName: 'Equipo' },
    });
    expect(created.status).toBe(201);
    const optionsResponse = await call(first.baseURL, '/api/v1/auth/passkeys/login/options', { method: 'POST', headers });
    staleAttempt = cookiesOf(optionsResponse).tsl_passkey;
    stale = authenticator.assert((await optionsResponse.json()).options, first.baseURL);
    port = first.port;
  } finally {
    await first.stop();
  }
  // The same database and port six minutes later.
  const later = await startServer(['--clock-offset-seconds', '360'], port, {}, db);
  try {
    const response = await call(later.baseURL, '/api/v1/auth/passkeys/login', {
      headers: { Origin: later.baseURL, Cookie: `tsl_passkey=${staleAttempt}` },
      body: { response: stale, clientType: 'web' },
    });
    expect(response.status).toBe(400);
    expect(await expectMatchesContract('post', '/api/v1/auth/passkeys/login', response)).toMatchObject({
      code: 'PASSKEY_INVALID',
      message: 'La verificación de la llave de acceso caducó. Inténtalo de nuevo.',
    });
  } finally {
    await later.stop();
    db.drop();
  }
});
