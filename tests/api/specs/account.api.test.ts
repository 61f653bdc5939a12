import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer } from '../../e2e/support/server.ts';
import { call, DEMO_ACCOUNTS, DEMO_PASSWORD, login, loginRequest, sleep, totp } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

describe('forced set-up and account security', () => {
  let server: RunningServer;
  let baseURL: string;
  beforeAll(async () => {
    server = await startServer();
    baseURL = server.baseURL;
  });
  afterAll(() => server.stop());

  it('keeps a session that must enrol to Me, sign-out and the enrolment itself', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.nuevo);
    const blocked = await call(baseURL, '/api/v1/auth/sessions', { auth });
    expect(blocked.status).toBe(403);
    expect(await expectMatchesContract('get', '/api/v1/auth/sessions', blocked)).toMatchObject({
      code: 'MFA_ENROLLMENT_REQUIRED',
      message: 'Configura la verificación en dos pasos para continuar.',
    });

    const badPassword = await call(baseURL, '/api/v1/auth/mfa/totp/enroll', { auth, body: { currentPassword: 'otra' } });
    expect(badPassword.status).toBe(403);
    expect((await expectMatchesContract('post', '/api/v1/auth/mfa/totp/enroll', badPassword)).code).toBe('CURRENT_PASSWORD_INVALID');

    const enrolled = await call(baseURL, '/api/v1/auth/mfa/totp/enroll', { auth, body: { currentPassword: DEMO_PASSWORD } });
    expect(enrolled.status).toBe(200);
    const { secret, otpauthUrl } = await expectMatchesContract('post', '/api/v1/auth/mfa/totp/enroll', enrolled);
    expect(otpauthUrl).toBe(`otpauth://totp/Tesela:nuevo@demo.tesela.mx?secret=${secret}&issuer=Tesela&algorithm=SHA1&digits=6&period=30`);

    const wrong = await call(baseURL, '/api/v1/auth/mfa/totp/confirm', { auth, body: { code: '12345' } });
    expect(wrong.status).toBe(400);
    expect((await expectMatchesContract('post', '/api/v1/auth/mfa/totp/confirm', wrong)).code).toBe('MFA_INVALID');

    const confirmed = await call(baseURL, '/api/v1/auth/mfa/totp/confirm', { auth, body: { code: totp(secret) } });
    expect(confirmed.status).toBe(200);
    const { recoveryCodes } = await expectMatchesContract('post', '/api/v1/auth/mfa/totp/confirm', confirmed);
    expect(recoveryCodes).toHaveLength(10);

    expect((await call(baseURL, '/api/v1/auth/sessions', { auth })).status).toBe(200);
    const twice = await call(baseURL, '/api/v1/auth/mfa/totp/enroll', { auth, body: { currentPassword: DEMO_PASSWORD } });
    expect(twice.status).toBe(409);
    expect((await twice.json()).code).toBe('MFA_ALREADY_ENROLLED');
    expect((await loginRequest(baseURL, DEMO_ACCOUNTS.nuevo)).status).toBe(401); // now asks for the code
    await login(baseURL, DEMO_ACCOUNTS.nuevo, { totpCode: totp(secret, 1) });
  });

  it('makes a temporary password be changed first and closes the other sessions', async () => {
    const here = await login(baseURL, DEMO_ACCOUNTS.temporal, { clientType: 'web' });
    const elsewhere = await login(baseURL, DEMO_ACCOUNTS.temporal);
    const blocked = await call(baseURL, '/api/v1/auth/passkeys', { auth: here });
    expect(blocked.status).toBe(403);
    expect((await expectMatchesContract('get', '/api/v1/auth/passkeys', blocked)).code).toBe('PASSWORD_CHANGE_REQUIRED');

    const short = await call(baseURL, '/api/v1/auth/password', { auth: here, body: { currentPassword: DEMO_PASSWORD, newPassword: '12345' } });
    expect(short.status).toBe(400);
    const shortBody = await expectMatchesContract('post', '/api/v1/auth/password', short);
    expect(shortBody.issues).toEqual([{ path: 'newPassword', message: 'La contraseña nueva debe tener al menos 6 caracteres.' }]);

    const wrong = await call(baseURL, '/api/v1/auth/password', { auth: here, body: { currentPassword: 'no', newPassword: 'nueva-clave-1' } });
    expect(wrong.status).toBe(403);
    expect((await wrong.json()).code).toBe('CURRENT_PASSWORD_INVALID');

    const changed = await call(baseURL, '/api/v1/auth/password', { auth: here, body: { currentPassword: DEMO_PASSWORD, newPassword: 'nueva-clave-1' } });
    expect(changed.status).toBe(204);
    const person = await expectMatchesContract('get', '/api/v1/auth/me', await call(baseURL, '/api/v1/auth/me', { auth: here }));
    expect(person.session.passwordChangeRequired).toBe(false);
    expect((await call(baseURL, '/api/v1/auth/me', { auth: elsewhere })).status).toBe(401);
    expect((await loginRequest(baseURL, DEMO_ACCOUNTS.temporal)).status).toBe(401);
    await login(baseURL, DEMO_ACCOUNTS.temporal, { password: 'nueva-clave-1' });
  });

  it('lists the person’s sessions page by page and closes only their own', async () => {
    const mine = [];
    for (let i = 0; i < 3; i++) mine.push(await login(baseURL, DEMO_ACCOUNTS.equipo, { deviceLabel: `Equipo ${i}` }));
    const current = mine[2];
    const first = await call(baseURL, '/api/v1/auth/sessions?limit=2', { auth: current });
    const page1 = await expectMatchesContract('get', '/api/v1/auth/sessions', first);
    expect(page1.items).toHaveLength(2);
    expect(page1.items[0]).toMatchObject({ id: current.sessionId, current: true, deviceLabel: 'Equipo 2', clientType: 'desktop' });
    expect(page1.nextCursor).toEqual(expect.any(String));
    const page2 = await expectMatchesContract(
      'get',
      '/api/v1/auth/sessions',
      await call(baseURL, `/api/v1/auth/sessions?limit=2&cursor=${page1.nextCursor}`, { auth: current }),
    );
    const seen = [...page1.items, ...page2.items].map((s: { id: string }) => s.id);
    expect(new Set(seen).size).toBe(seen.length);
    expect(seen).toEqual(expect.arrayContaining(mine.map((m) => m.sessionId)));

    for (const query of ['limit=0', 'limit=abc', 'limit=101', 'cursor=%%%', 'cursor=bm9wZQ']) {
      const bad = await call(baseURL, `/api/v1/auth/sessions?${query}`, { auth: current });
      expect(bad.status, query).toBe(400);
      const body = await expectMatchesContract('get', '/api/v1/auth/sessions', bad);
      expect(body.issues[0].path).toBe(query.split('=')[0]);
    }

    const someoneElse = await login(baseURL, DEMO_ACCOUNTS.direccion);
    const foreign = await call(baseURL, `/api/v1/auth/sessions/${someoneElse.sessionId}/revoke`, { method: 'POST', auth: current });
    expect(foreign.status).toBe(404);
    await expectMatchesContract('post', '/api/v1/auth/sessions/{id}/revoke', foreign);
    expect((await call(baseURL, '/api/v1/auth/me', { auth: someoneElse })).status).toBe(200);

    const revoked = await call(baseURL, `/api/v1/auth/sessions/${mine[0].sessionId}/revoke`, { method: 'POST', auth: current });
    expect(revoked.status).toBe(204);
    expect((await call(baseURL, '/api/v1/auth/me', { auth: mine[0] })).status).toBe(401);
    expect((await call(baseURL, '/api/v1/auth/me', { auth: mine[1] })).status).toBe(200);
  });
});

describe('expired sessions, step-up window and rate limits', () => {
  let server: RunningServer;
  let baseURL: string;
  beforeAll(async () => {
    server = await startServer(['--step-up-seconds', '1', '--login-max-failures', '3']);
    baseURL = server.baseURL;
  });
  afterAll(() => server.stop());

  it('asks for a recent confirmation once the window has passed, and a code renews it', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: totp() });
    expect((await call(baseURL, '/api/v1/auth/mfa/recovery-codes', { method: 'POST', auth })).status).toBe(200);
    await sleep(1200);
    const stale = await call(baseURL, '/api/v1/auth/mfa/recovery-codes', { method: 'POST', auth });
    expect(stale.status).toBe(403);
    expect((await expectMatchesContract('post', '/api/v1/auth/mfa/recovery-codes', stale)).code).toBe('MFA_RECENT_REQUIRED');
    // Removing a way into the account needs it too.
    const revoke = await call(baseURL, '/api/v1/auth/passkeys/00000000-0000-4000-8000-000000000000/revoke', { method: 'POST', auth });
    expect(revoke.status).toBe(403);
    expect((await expectMatchesContract('post', '/api/v1/auth/passkeys/{id}/revoke', revoke)).code).toBe('MFA_RECENT_REQUIRED');
    const person = await expectMatchesContract('get', '/api/v1/auth/me', await call(baseURL, '/api/v1/auth/me', { auth }));
    expect(person.session.stepUpValidUntil).toBeNull();

    const wrong = await call(baseURL, '/api/v1/auth/mfa/verify', { auth, body: { code: 'abcdef' } });
    expect(wrong.status).toBe(400);
    expect((await expectMatchesContract('post', '/api/v1/auth/mfa/verify', wrong)).code).toBe('MFA_INVALID');
    const verified = await call(baseURL, '/api/v1/auth/mfa/verify', { auth, body: { code: totp(undefined, 1) } });
    expect(verified.status).toBe(200);
    const { stepUpValidUntil } = await expectMatchesContract('post', '/api/v1/auth/mfa/verify', verified);
    expect(Date.parse(stepUpValidUntil)).toBeGreaterThan(Date.now());
    expect((await call(baseURL, '/api/v1/auth/mfa/recovery-codes', { method: 'POST', auth })).status).toBe(200);
  });

  it('blocks an account after repeated failures, even with the right password, and leaves others alone', async () => {
    for (let i = 0; i < 3; i++) expect((await loginRequest(baseURL, DEMO_ACCOUNTS.equipo, { password: `mal-${i}` })).status).toBe(401);
    const blocked = await loginRequest(baseURL, DEMO_ACCOUNTS.equipo);
    expect(blocked.status).toBe(429);
    const body = await expectMatchesContract('post', '/api/v1/auth/login', blocked);
    expect(body.code).toBe('RATE_LIMITED');
    expect(body.retryAfterSeconds).toBeGreaterThan(0);
    expect(Number(blocked.headers.get('Retry-After'))).toBe(body.retryAfterSeconds);
    await login(baseURL, DEMO_ACCOUNTS.temporal);
  });

  it('limits code checks per person', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.direccion);
    const nuevo = await login(baseURL, DEMO_ACCOUNTS.nuevo);
    const { secret } = await (await call(baseURL, '/api/v1/auth/mfa/totp/enroll', { auth: nuevo, body: { currentPassword: DEMO_PASSWORD } })).json();
    const wrongCode = totp(secret) === '000000' ? '111111' : '000000';
    for (let i = 0; i < 3; i++)
      expect((await call(baseURL, '/api/v1/auth/mfa/totp/confirm', { auth: nuevo, body: { code: wrongCode } })).status).toBe(400);
    const limited = await call(baseURL, '/api/v1/auth/mfa/totp/confirm', { auth: nuevo, body: { code: totp(secret) } });
    expect(limited.status).toBe(429);
    expect((await expectMatchesContract('post', '/api/v1/auth/mfa/totp/confirm', limited)).retryAfterSeconds).toBeGreaterThan(0);
    expect((await call(baseURL, '/api/v1/auth/me', { auth })).status).toBe(200);
  });
});

it('answers 401 for a session past its expiry', async () => {
  const db = freshDatabase();
  const before = await startServer([], 0, {}, db);
  const auth = await login(before.baseURL, DEMO_ACCOUNTS.direccion);
  expect((await call(before.baseURL, '/api/v1/auth/me', { auth })).status).toBe(200);
  await before.stop();
  const later = await startServer(['--clock-offset-seconds', String(31 * 24 * 3600)], 0, {}, db);
  try {
    const expired = await call(later.baseURL, '/api/v1/auth/me', { auth });
    expect(expired.status).toBe(401);
    expect((await expectMatchesContract('get', '/api/v1/auth/me', expired)).code).toBe('UNAUTHENTICATED');
  } finally {
    await later.stop();
    db.drop();
  }
});
