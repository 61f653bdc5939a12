import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_PASSWORD, DEMO_TOTP_SECRET } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';
import { nextTotp } from '../support/totp.ts';
import type { Page } from 'playwright-core';

const baseURL = inject('baseURL');
let browser: Browser;

beforeAll(async () => {
  browser = await openBrowser();
});
afterAll(() => browser.close());

async function fresh(): Promise<Page> {
  await browser.context.clearCookies();
  return browser.context.newPage();
}

async function typeCredentials(page: Page, email: string, password = DEMO_PASSWORD) {
  await page.getByLabel('Correo').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
}

describe('sign-in', () => {
  it('signs direction in with the password and the app code, lands on the default scope and signs out', async () => {
    const page = await fresh();
    await signIn(page, baseURL, DEMO_ACCOUNTS.direccion, '/login');
    expect(new URL(page.url()).pathname).toBe('/c/corporativo/mi-dia');
    await page.getByRole('button', { name: /^Menú de / }).click();
    await page.getByRole('menuitem', { name: 'Cerrar sesión' }).click();
    await page.waitForURL(/\/login\?reason=logout/);
    await expect.poll(() => page.getByRole('status').first().textContent()).toBe('Cerraste sesión en este navegador.');
    // The session really ended: the server no longer knows it.
    expect((await page.request.get(`${baseURL}/api/v1/auth/me`)).status()).toBe(401);
    await page.close();
  });

  it('keeps the e-mail after a wrong password', async () => {
    const page = await fresh();
    await page.goto(`${baseURL}/login`);
    await typeCredentials(page, DEMO_ACCOUNTS.equipo, 'no-es-la-clave');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Correo o contraseña incorrectos.');
    expect(await page.getByLabel('Correo').inputValue()).toBe(DEMO_ACCOUNTS.equipo);
    expect(new URL(page.url()).pathname).toBe('/login');
    await page.close();
  });

  it('asks for the app code and accepts one made by oathtool', async () => {
    const page = await fresh();
    await page.goto(`${baseURL}/login`);
    await typeCredentials(page, DEMO_ACCOUNTS.asistente);
    const code = page.getByLabel('Código de verificación');
    await expect.poll(() => code.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await page.getByRole('alert').count()).toBe(0);
    await code.fill(await nextTotp(DEMO_TOTP_SECRET, `${baseURL} ${DEMO_ACCOUNTS.asistente}`));
    await page.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
    await page.waitForURL(/\/c\/[a-z-]+\/mi-dia$/);
    await page.close();
  });

  it('accepts a recovery code typed in lower case with its hyphen, once', async () => {
    // Fresh recovery codes for the enrolled account, through the API as a desktop client.
    const api = browser.context.request;
    const login = await api.post(`${baseURL}/api/v1/auth/login`, {
      data: { email: DEMO_ACCOUNTS.asistente, password: DEMO_PASSWORD, clientType: 'desktop', totpCode: await nextTotp(DEMO_TOTP_SECRET, `${baseURL} ${DEMO_ACCOUNTS.asistente}`) },
    });
    expect(login.status()).toBe(200);
    // Signing in with the second factor counts as a recent confirmation.
    const headers = { Authorization: `Bearer ${(await login.json()).token}` };
    const codes = (await (await api.post(`${baseURL}/api/v1/auth/mfa/recovery-codes`, { headers })).json()).recoveryCodes as string[];

    const page = await fresh();
    await page.goto(`${baseURL}/login`);
    await typeCredentials(page, DEMO_ACCOUNTS.asistente);
    await page.getByRole('button', { name: '¿Perdiste tu teléfono?' }).click();
    const field = page.getByLabel('Código de recuperación');
    await field.pressSequentially(codes[0]!.toLowerCase());
    expect(await field.inputValue()).toBe(codes[0]);
    await page.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
    await page.waitForURL(/\/c\/[a-z-]+\/mi-dia$/);

    const again = await fresh();
    await again.goto(`${baseURL}/login`);
    await typeCredentials(again, DEMO_ACCOUNTS.asistente);
    await again.getByRole('button', { name: '¿Perdiste tu teléfono?' }).click();
    await again.getByLabel('Código de recuperación').fill(codes[0]!);
    await again.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
    await expect.poll(() => again.getByRole('alert').textContent()).toBe('Ese código de recuperación no es válido o ya se usó.');
    await page.close();
    await again.close();
  });

  it('signs in with a passkey made by the virtual authenticator', async () => {
    const page = await fresh();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('WebAuthn.enable');
    const { authenticatorId } = await cdp.send('WebAuthn.addVirtualAuthenticator', {
      options: { protocol: 'ctap2', transport: 'internal', hasResidentKey: true, hasUserVerification: true, isUserVerified: true },
    });
    await page.goto(`${baseURL}/login`);
    await typeCredentials(page, DEMO_ACCOUNTS.asistente);
    await page.getByLabel('Código de verificación').fill(await nextTotp(DEMO_TOTP_SECRET, `${baseURL} ${DEMO_ACCOUNTS.asistente}`));
    await page.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
    await page.waitForURL(/\/mi-dia$/);

    const registered = await page.evaluate(async () => {
      const csrf = decodeURIComponent(/(?:^|; )tsl_csrf=([^;]*)/.exec(document.cookie)?.[1] ?? '');
      const post = (path: string, body?: unknown) =>
        fetch(path, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrf },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
      const { options } = await (await post('/api/v1/auth/passkeys/registration/options')).json();
      const credential = (await navigator.credentials.create({
        publicKey: PublicKeyCredential.parseCreationOptionsFromJSON(options),
      })) as PublicKeyCredential;
      return (await post('/api/v1/auth/passkeys/registration', { response: credential.toJSON(), deviceName: 'Equipo de pruebas' })).status;
    });
    expect(registered).toBe(201);

    await browser.context.clearCookies();
    await page.goto(`${baseURL}/login`);
    await page.getByRole('button', { name: 'Entrar con rostro o huella (llave de acceso)' }).click();
    await page.waitForURL(/\/mi-dia$/);
    await cdp.send('WebAuthn.removeVirtualAuthenticator', { authenticatorId });
    await page.close();
  });
});

describe('passkeys at another address', () => {
  it('names the address where they work when the page is opened at the server’s IP address', async () => {
    const page = await fresh();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('WebAuthn.enable');
    const { authenticatorId } = await cdp.send('WebAuthn.addVirtualAuthenticator', {
      options: { protocol: 'ctap2', transport: 'internal', hasResidentKey: true, hasUserVerification: true, isUserVerified: true },
    });
    const atAddress = baseURL.replace('//localhost:', '//127.0.0.1:');
    await page.goto(`${atAddress}/login`);
    await page.getByRole('button', { name: 'Entrar con rostro o huella (llave de acceso)' }).click();
    await expect
      .poll(() => page.getByRole('alert').textContent())
      .toBe(`Las llaves de acceso solo se pueden usar desde la dirección web de Tesela: ${baseURL}. Ábrela ahí para usarlas.`);
    await cdp.send('WebAuthn.removeVirtualAuthenticator', { authenticatorId });
    await page.close();
  });
});

describe('rate limit', () => {
  let server: RunningServer;
  beforeAll(async () => {
    server = await startServer([], 0, { TESELA_LOGIN_MAX_FAILURES: '2' });
  });
  afterAll(() => server.stop());

  it('tells how many minutes to wait', async () => {
    const page = await fresh();
    await page.goto(`${server.baseURL}/login`);
    for (let i = 0; i < 3; i++) {
      await typeCredentials(page, DEMO_ACCOUNTS.equipo, `mala-${i}`);
      await page.getByRole('alert').waitFor();
    }
    await expect.poll(() => page.getByRole('alert').textContent()).toMatch(/^Demasiados intentos\. Espera \d+ min e inténtalo de nuevo\.$/);
    await page.close();
  });
});
