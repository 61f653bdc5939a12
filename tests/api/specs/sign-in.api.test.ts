import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { call, DEMO_ACCOUNTS, login, loginRequest, totp } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

let server: RunningServer;
let baseURL: string;

beforeAll(async () => {
  server = await startServer();
  baseURL = server.baseURL;
});
afterAll(() => server.stop());

async function me(auth: Awaited<ReturnType<typeof login>>) {
  const response = await call(baseURL, '/api/v1/auth/me', { auth });
  expect(response.status).toBe(200);
  return expectMatchesContract('get', '/api/v1/auth/me', response);
}

describe('password sign-in and Me', () => {
  it('gives the desktop a bearer token and Me describes direction', async () => {
    const response = await loginRequest(baseURL, DEMO_ACCOUNTS.direccion, { totpCode: totp() });
    expect(response.status).toBe(200);
    const body = await expectMatchesContract('post', '/api/v1/auth/login', response);
    expect(body.token).toMatch(/^[A-Za-z0-9_-]{43,}$/);
    expect(response.headers.getSetCookie()).toEqual([]);
    const person = await me({ kind: 'desktop', token: body.token, sessionId: body.sessionId });
    expect(person.user).toMatchObject({ email: DEMO_ACCOUNTS.direccion, mfaEnrolled: true, mfaRequired: true, timezone: 'America/Mexico_City' });
    expect(person.session).toMatchObject({ id: body.sessionId, clientType: 'desktop', mfaEnrollmentRequired: false });
    expect(person.canUseCorporateView).toBe(true);
    expect(person.companies.map((c: { code: string }) => c.code).sort()).toEqual(['ACME', 'CAZL', 'TSLP']);
    expect(new Set(person.companies.map((c: { uiColor: string }) => c.uiColor)).size).toBe(3);
    for (const company of person.companies) expect(company.permissions).toEqual(expect.arrayContaining(['finance:approve', 'tasks:admin']));
    expect(person.permissions.corporate).toEqual(expect.arrayContaining(['admin_users:admin', 'corporate_view:read', 'direct_channel:read']));
  });

  it('describes each demo account as its role says', async () => {
    const equipo = await me(await login(baseURL, DEMO_ACCOUNTS.equipo));
    expect(equipo.companies).toHaveLength(1);
    const keys: string[] = equipo.companies[0].permissions;
    expect(keys).toContain('tasks:read');
    expect(keys.some((k) => k.startsWith('finance:') || k.startsWith('approvals:'))).toBe(false);
    expect(equipo.permissions.corporate).toEqual([]);
    expect(equipo.canUseCorporateView).toBe(false);

    const nuevo = await me(await login(baseURL, DEMO_ACCOUNTS.nuevo));
    expect(nuevo.user).toMatchObject({ mfaRequired: true, mfaEnrolled: false });
    expect(nuevo.session.mfaEnrollmentRequired).toBe(true);

    const temporal = await me(await login(baseURL, DEMO_ACCOUNTS.temporal));
    expect(temporal.session.passwordChangeRequired).toBe(true);
  });

  it('answers the same refusal for an unknown e-mail and a wrong password', async () => {
    const unknown = await loginRequest(baseURL, 'nadie@demo.tesela.mx');
    const wrong = await loginRequest(baseURL, DEMO_ACCOUNTS.equipo, { password: 'no-es-la-contraseña' });
    expect(unknown.status).toBe(401);
    expect(wrong.status).toBe(401);
    const a = await expectMatchesContract('post', '/api/v1/auth/login', unknown);
    const b = await expectMatchesContract('post', '/api/v1/auth/login', wrong);
    expect(a).toEqual(b);
    expect(a).toMatchObject({ code: 'INVALID_CREDENTIALS', message: 'Correo o contraseña incorrectos.' });
  });

  it.each([
    ['missing fields', {}, ['email', 'password', 'clientType']],
    ['wrong types', { email: 7, password: ['x'], clientType: 'desktop' }, ['email', 'password']],
    ['unknown client type', { email: 'a@b.mx', password: 'x', clientType: 'mobile' }, ['clientType']],
    ['overlong e-mail', { email: `${'a'.repeat(260)}@b.mx`, password: 'x', clientType: 'web' }, ['email']],
  ])('refuses %s with issues naming the fields', async (_name, body, paths) => {
    const response = await call(baseURL, '/api/v1/auth/login', { body });
    expect(response.status).toBe(400);
    const error = await expectMatchesContract('post', '/api/v1/auth/login', response);
    expect(error.code).toBe('VALIDATION_ERROR');
    expect(error.issues.map((i: { path: string }) => i.path).sort()).toEqual([...paths].sort());
  });

  it('refuses malformed JSON, other media types and oversized bodies', async () => {
    const malformed = await call(baseURL, '/api/v1/auth/login', { body: '{"email": ' });
    expect(malformed.status).toBe(400);
    expect((await expectMatchesContract('post', '/api/v1/auth/login', malformed)).issues[0].path).toBe('body');
    const form = await call(baseURL, '/api/v1/auth/login', {
      body: 'email=a&password=b',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    expect(form.status).toBe(415);
    await expectMatchesContract('post', '/api/v1/auth/login', form);
    const huge = await call(baseURL, '/api/v1/auth/login', { body: { email: 'a'.repeat(100_000), password: 'x', clientType: 'web' } });
    expect(huge.status).toBe(413);
    expect((await expectMatchesContract('post', '/api/v1/auth/login', huge)).code).toBe('PAYLOAD_TOO_LARGE');
  });
});

describe('browser sessions', () => {
  it('uses an HTTP-only session cookie and a CSRF cookie that unsafe methods must echo', async () => {
    const response = await loginRequest(baseURL, DEMO_ACCOUNTS.equipo, { clientType: 'web' });
    const body = await expectMatchesContract('post', '/api/v1/auth/login', response);
    expect(body.token).toBeUndefined();
    const lines = response.headers.getSetCookie();
    expect(lines.find((l) => l.startsWith('tsl_session='))).toMatch(/HttpOnly/);
    expect(lines.find((l) => l.startsWith('tsl_csrf='))).not.toMatch(/HttpOnly/);
    const auth = await login(baseURL, DEMO_ACCOUNTS.direccion, { clientType: 'web' });
    expect((await me(auth)).session.clientType).toBe('web');

    const forged = await call(baseURL, '/api/v1/auth/logout', { method: 'POST', auth, withoutCsrf: true });
    expect(forged.status).toBe(403);
    expect((await expectMatchesContract('post', '/api/v1/auth/logout', forged)).code).toBe('CSRF_INVALID');
    const mismatched = await call(baseURL, '/api/v1/auth/logout', {
      method: 'POST',
      auth,
      withoutCsrf: true,
      headers: { 'X-CSRF-Token': 'otro-valor' },
    });
    expect(mismatched.status).toBe(403);
    await me(auth); // the refused sign-out changed nothing

    // The browser's cookie never opens a bearer session.
    const asBearer = await call(baseURL, '/api/v1/auth/me', { auth: { kind: 'desktop', token: auth.cookies!.tsl_session, sessionId: '' } });
    expect(asBearer.status).toBe(401);

    const out = await call(baseURL, '/api/v1/auth/logout', { method: 'POST', auth });
    expect(out.status).toBe(204);
    expect(out.headers.getSetCookie().some((l) => l.startsWith('tsl_session=;') && /Max-Age=0/.test(l))).toBe(true);
    const after = await call(baseURL, '/api/v1/auth/me', { auth });
    expect(after.status).toBe(401);
    expect((await expectMatchesContract('get', '/api/v1/auth/me', after)).code).toBe('UNAUTHENTICATED');
  });

  it('refuses unknown and malformed tokens with 401', async () => {
    for (const token of ['x', 'A'.repeat(43), 'Bearer', '']) {
      const response = await fetch(`${baseURL}/api/v1/auth/me`, { headers: { Authorization: `Bearer ${token}` } });
      expect(response.status).toBe(401);
      await expectMatchesContract('get', '/api/v1/auth/me', response);
    }
  });
});

describe('two-step sign-in', () => {
  it('asks for the app code, accepts oathtool’s code once and refuses its replay', async () => {
    const first = await loginRequest(baseURL, DEMO_ACCOUNTS.asistente);
    expect(first.status).toBe(401);
    expect((await expectMatchesContract('post', '/api/v1/auth/login', first)).code).toBe('MFA_REQUIRED');

    const wrong = await loginRequest(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: '000000' === totp() ? '111111' : '000000' });
    expect(wrong.status).toBe(400);
    expect(await expectMatchesContract('post', '/api/v1/auth/login', wrong)).toMatchObject({
      code: 'MFA_INVALID',
      message: 'El código de verificación no es válido.',
    });

    const code = totp();
    const auth = await login(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: code });
    const person = await me(auth);
    expect(person.user.mfaEnrolled).toBe(true);
    expect(person.companies).toHaveLength(2);
    expect(person.session.stepUpValidUntil).not.toBeNull();

    const replay = await loginRequest(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: code });
    expect(replay.status).toBe(400);
    expect((await replay.json()).code).toBe('MFA_INVALID');
  });

  it('accepts each recovery code once, typed in any case and without the hyphen', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: totp(undefined, 1) });
    const issued = await call(baseURL, '/api/v1/auth/mfa/recovery-codes', { method: 'POST', auth });
    expect(issued.status).toBe(200);
    const { recoveryCodes } = await expectMatchesContract('post', '/api/v1/auth/mfa/recovery-codes', issued);
    expect(new Set(recoveryCodes).size).toBe(10);

    const typed = recoveryCodes[3].toLowerCase().replace('-', ' ');
    await login(baseURL, DEMO_ACCOUNTS.asistente, { recoveryCode: typed });
    const again = await loginRequest(baseURL, DEMO_ACCOUNTS.asistente, { recoveryCode: recoveryCodes[3] });
    expect(again.status).toBe(400);
    expect((await again.json()).message).toBe('Ese código de recuperación no es válido o ya se usó.');

    const status = await call(baseURL, '/api/v1/auth/mfa/recovery-codes', { auth });
    expect(await expectMatchesContract('get', '/api/v1/auth/mfa/recovery-codes', status)).toEqual({ remaining: 9 });
  });
});
