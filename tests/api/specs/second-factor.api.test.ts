import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { call, DEMO_ACCOUNTS, DEMO_PASSWORD, login, loginRequest, sleep, totp, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const ACME = 'c0000000-0000-4000-8000-000000000002';
const EQUIPO = 'b0000000-0000-4000-8000-000000000003';
const STEP_UP_SECONDS = 2;

let server: RunningServer;
let baseURL: string;
beforeAll(async () => {
  server = await startServer(['--step-up-seconds', String(STEP_UP_SECONDS)]);
  baseURL = server.baseURL;
});
afterAll(() => server.stop());

/** Changes the running server's data the way an administrator's edit would. */
const sql = (statement: string) => server.database.sql(statement);

const tasks = (auth: SessionAuth) => call(baseURL, '/api/v1/tasks', { auth, headers: { 'X-Company-Id': ACME } });
const me = async (auth: SessionAuth) => expectMatchesContract('get', '/api/v1/auth/me', await call(baseURL, '/api/v1/auth/me', { auth }));
const changePassword = (auth: SessionAuth, currentPassword: string, newPassword: string) =>
  call(baseURL, '/api/v1/auth/password', { auth, body: { currentPassword, newPassword } });

describe('two-step verification required by rights', () => {
  it('refuses the direction account everything but enrolment until it enrols', async () => {
    sql(`UPDATE users SET totp_secret_enc = NULL, mfa_enrolled_at = NULL WHERE email = '${DEMO_ACCOUNTS.direccion}';`);
    const signedIn = await loginRequest(baseURL, DEMO_ACCOUNTS.direccion);
    expect((await expectMatchesContract('post', '/api/v1/auth/login', signedIn)).mfaEnrollmentRequired).toBe(true);
    const auth = await login(baseURL, DEMO_ACCOUNTS.direccion);
    const person = await me(auth);
    expect(person.user).toMatchObject({ mfaRequired: true, mfaEnrolled: false });
    expect(person.session.mfaEnrollmentRequired).toBe(true);

    const refused = await tasks(auth);
    expect(refused.status).toBe(403);
    expect((await expectMatchesContract('get', '/api/v1/tasks', refused)).code).toBe('MFA_ENROLLMENT_REQUIRED');
    const enrol = await call(baseURL, '/api/v1/auth/mfa/totp/enroll', { auth, body: { currentPassword: DEMO_PASSWORD } });
    expect(enrol.status).toBe(200);
  });

  it('asks for enrolment at the next request once a role gains an authorisation right, and not before', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.equipo);
    expect((await tasks(auth)).status).toBe(200);
    expect((await me(auth)).user.mfaRequired).toBe(false);

    sql(`INSERT INTO membership_permissions (user_id, company_id, permission) VALUES ('${EQUIPO}', '${ACME}', 'approvals:approve');`);
    const refused = await tasks(auth);
    expect(refused.status).toBe(403);
    expect((await refused.json()).code).toBe('MFA_ENROLLMENT_REQUIRED');
    expect((await me(auth)).session.mfaEnrollmentRequired).toBe(true);

    sql(`DELETE FROM membership_permissions WHERE user_id = '${EQUIPO}' AND permission = 'approvals:approve';`);
    expect((await tasks(auth)).status).toBe(200);
  });
});

describe('password change after the confirmation window', () => {
  it('takes the current password alone from a person without a second factor', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.temporal);
    await sleep(STEP_UP_SECONDS * 1000 + 500);
    const wrong = await changePassword(auth, 'no-es-la-actual', 'otra-clave-segura');
    expect((await expectMatchesContract('post', '/api/v1/auth/password', wrong)).code).toBe('CURRENT_PASSWORD_INVALID');
    expect((await changePassword(auth, DEMO_PASSWORD, 'otra-clave-segura')).status).toBe(204);
    expect((await me(auth)).session.passwordChangeRequired).toBe(false);
  });

  it('still asks an enrolled person to confirm the second factor first', async () => {
    const auth = await login(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: totp() });
    await sleep(STEP_UP_SECONDS * 1000 + 500);
    const refused = await changePassword(auth, DEMO_PASSWORD, 'otra-clave-segura');
    expect(refused.status).toBe(403);
    expect((await expectMatchesContract('post', '/api/v1/auth/password', refused)).code).toBe('MFA_RECENT_REQUIRED');
    const confirmed = await call(baseURL, '/api/v1/auth/mfa/verify', { auth, body: { code: totp(undefined, 1) } });
    expect(confirmed.status).toBe(200);
    expect((await changePassword(auth, DEMO_PASSWORD, 'otra-clave-segura')).status).toBe(204);
  });
});
