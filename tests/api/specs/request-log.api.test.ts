import { expect, it } from 'vitest';
import { startServer } from '../../e2e/support/server.ts';
import { call, DEMO_ACCOUNTS, DEMO_PASSWORD, DEMO_TOTP_SECRET, login, totp } from '../support/client.ts';
import { TEST_TOTP_KEY } from '../../e2e/support/demo.ts';

it('logs one structured line per request and never a token, password, code, cookie or secret', async () => {
  const server = await startServer();
  try {
    const desktop = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    const web = await login(server.baseURL, DEMO_ACCOUNTS.temporal, { clientType: 'web' });
    const code = totp();
    const assistant = await login(server.baseURL, DEMO_ACCOUNTS.asistente, { totpCode: code });
    const { recoveryCodes } = await (await call(server.baseURL, '/api/v1/auth/mfa/recovery-codes', { method: 'POST', auth: assistant })).json();
    await call(server.baseURL, '/api/v1/auth/password', {
      auth: web,
      body: { currentPassword: DEMO_PASSWORD, newPassword: 'clave-nueva-secreta' },
    });
    await call(server.baseURL, '/api/v1/auth/me?token=consulta-secreta', { auth: desktop });
    const longPath = `/api/v1/${'x'.repeat(8000)}`;
    expect((await call(server.baseURL, longPath)).status).toBe(404);
    await new Promise((r) => setTimeout(r, 100));

    const lines = server
      .logs()
      .split('\n')
      .filter((l) => l.startsWith('{'));
    const entries = lines.map((l) => JSON.parse(l));
    expect(entries.filter((e) => e.op === 'auth.login')).toHaveLength(3);
    expect(entries.find((e) => e.op === 'auth.me')).toMatchObject({ status: 200, user: expect.any(String), path: '/api/v1/auth/me' });
    // A path is logged only up to a few hundred characters, however long the client made it.
    const long = entries.find((e) => e.path.startsWith('/api/v1/xxx'));
    expect(long.status).toBe(404);
    expect(long.path.length).toBeLessThan(300);

    const text = server.logs();
    const secrets = [
      DEMO_PASSWORD,
      'clave-nueva-secreta',
      DEMO_TOTP_SECRET,
      TEST_TOTP_KEY,
      desktop.token!,
      web.cookies!.tsl_session,
      web.cookies!.tsl_csrf,
      code,
      'consulta-secreta',
      ...recoveryCodes,
    ];
    for (const secret of secrets) expect(text, `el registro contiene ${secret}`).not.toContain(secret);
  } finally {
    await server.stop();
  }
});
