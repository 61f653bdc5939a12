import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_PASSWORD, DEMO_TOTP_SECRET } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';
import { nextTotp } from '../support/totp.ts';
import { execFileSync } from 'node:child_process';

// A short confirmation window so that tests can watch it run out.
const WINDOW_S = 3;
let server: RunningServer;
let first: Browser;
let second: Browser;

beforeAll(async () => {
  server = await startServer([], 0, { TESELA_STEP_UP_SECONDS: String(WINDOW_S) });
  first = await openBrowser();
  second = await openBrowser();
});
afterAll(async () => {
  await first.close();
  await second.close();
  await server.stop();
});

const windowPasses = () => new Promise((r) => setTimeout(r, WINDOW_S * 1000 + 500));

async function signInWithCode(context: BrowserContext, email: string): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${server.baseURL}/login`);
  await page.getByLabel('Correo').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.getByLabel('Código de verificación').fill(await nextTotp(DEMO_TOTP_SECRET, `${server.baseURL} ${email}`));
  await page.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
  await page.waitForURL(/\/mi-dia$/);
  return page;
}

describe('forced two-step set-up', () => {
  it('takes the new account from sign-in through enrolment to My Day', async () => {
    const context = (await openBrowser()).context;
    const page = await context.newPage();
    await page.goto(`${server.baseURL}/login`);
    await page.getByLabel('Correo').fill(DEMO_ACCOUNTS.nuevo);
    await page.getByLabel('Contraseña', { exact: true }).fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Iniciar sesión' }).click();
    await page.waitForURL(/\/verificacion-en-dos-pasos$/);
    await page.getByLabel('Contraseña actual').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Continuar' }).click();
    // Shown in groups of four to be typed by hand; the key itself has no spaces.
    const shown = (await page.getByTestId('totp-secret').textContent())!.trim();
    expect(shown).toMatch(/^[A-Z2-7]{4}( [A-Z2-7]{4})*( [A-Z2-7]{1,3})?$/);
    const secret = shown.replaceAll(' ', '');
    await page.getByRole('img', { name: 'Código QR para tu aplicación de autenticación' }).waitFor();
    const code = execFileSync('oathtool', ['--totp', '-b', secret], { encoding: 'utf8' }).trim();
    await page.getByLabel('Código de verificación').fill(code);
    await page.getByRole('button', { name: 'Activar verificación en dos pasos' }).click();
    const codes = page.getByRole('list', { name: 'Códigos de recuperación' }).getByRole('listitem');
    // Activation hashes the ten codes on the server: slow on a loaded machine, so wait as for a page.
    await codes.nth(9).waitFor();
    expect(await codes.count()).toBe(10);
    await page.getByRole('button', { name: 'Ya los guardé' }).click();
    await page.waitForURL(/\/c\/[a-z-]+\/mi-dia$/);
    await context.close();
  });
});

describe('forced password change', () => {
  it('takes a temporary password to My Day with the change confirmed, and the new password signs in', async () => {
    const context = (await openBrowser()).context;
    const page = await context.newPage();
    await signIn(page, server.baseURL, DEMO_ACCOUNTS.temporal, '/login');
    await page.waitForURL(/\/cambiar-contrasena$/);
    // Long enough that a second factor would have to be confirmed again; this person has none.
    await new Promise((r) => setTimeout(r, WINDOW_S * 1000 + 500));
    await page.getByLabel('Contraseña temporal').fill(DEMO_PASSWORD);
    await page.getByLabel('Contraseña nueva', { exact: true }).fill('mi-clave-propia');
    await page.getByLabel('Repite la contraseña nueva').fill('mi-clave-propia');
    await page.getByRole('button', { name: 'Cambiar contraseña' }).click();
    await page.waitForURL(/\/c\/[a-z-]+\/mi-dia$/);
    await page.getByText('Contraseña actualizada').waitFor();

    const again = await fetch(`${server.baseURL}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: DEMO_ACCOUNTS.temporal, password: 'mi-clave-propia', clientType: 'desktop' }),
    });
    expect((await again.json()).passwordChangeRequired).toBe(false);
    await context.close();
  });
});

describe('confirming identity in place', () => {
  let page: Page;
  let other: Page;

  beforeAll(async () => {
    page = await signInWithCode(first.context, DEMO_ACCOUNTS.asistente);
    other = await signInWithCode(second.context, DEMO_ACCOUNTS.asistente);
    await page.goto(page.url().replace(/mi-dia$/, 'cuenta'));
    await page.getByRole('heading', { name: 'Mi cuenta' }).waitFor();
  });

  async function regenerate() {
    await page.getByRole('button', { name: 'Generar códigos nuevos' }).click();
    await page.getByRole('button', { name: 'Sí, generar nuevos' }).click();
  }

  it('cancelling leaves the change unsaved and says why', async () => {
    await windowPasses();
    await regenerate();
    const dialog = page.getByRole('dialog', { name: 'Confirma que eres tú' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Cancelar' }).click();
    await page
      .getByText('No se guardó: este cambio pide confirmar que eres tú (código o llave de acceso). Vuelve a intentarlo y confirma.')
      .waitFor();
  });

  it('registers a passkey after a code, then confirms with it', async () => {
    const cdp = await first.context.newCDPSession(page);
    await cdp.send('WebAuthn.enable');
    await cdp.send('WebAuthn.addVirtualAuthenticator', {
      options: { protocol: 'ctap2', transport: 'internal', hasResidentKey: true, hasUserVerification: true, isUserVerified: true },
    });
    await page.reload();
    await page.getByRole('button', { name: 'Agregar llave de acceso en este equipo' }).click();
    const dialog = page.getByRole('dialog', { name: 'Confirma que eres tú' });
    await dialog.getByLabel('Código de tu app de autenticación').fill(await nextTotp(DEMO_TOTP_SECRET, `${server.baseURL} ${DEMO_ACCOUNTS.asistente}`));
    await page.getByText('Listo. La próxima vez toca «Entrar con rostro o huella» en la pantalla de inicio.').waitFor();

    await windowPasses();
    await regenerate();
    await dialog.getByRole('button', { name: 'Confirmar con mi llave de acceso' }).click();
    await expect.poll(() => page.getByRole('list', { name: 'Códigos de recuperación' }).getByRole('listitem').count()).toBe(10);
    await page.getByRole('button', { name: 'Ya los guardé' }).click();
  });

  it('repeats two refused saves after one confirmation, and a new password ends the other sessions', async () => {
    await windowPasses();
    await page.getByLabel('Contraseña actual').fill(DEMO_PASSWORD);
    await page.getByLabel('Contraseña nueva', { exact: true }).fill('otra-clave-segura');
    await page.getByLabel('Repite la contraseña nueva').fill('otra-clave-segura');
    await page.getByRole('button', { name: 'Generar códigos nuevos' }).click();
    // Both saves leave in the same instant, so both are refused together.
    await page.evaluate(() => {
      const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!;
      button('Sí, generar nuevos').click();
      button('Cambiar contraseña').click();
    });
    const dialogs = page.getByRole('dialog', { name: 'Confirma que eres tú' });
    await dialogs.waitFor();
    expect(await dialogs.count()).toBe(1);
    await dialogs.getByRole('button', { name: 'Confirmar con mi llave de acceso' }).click();
    await page.getByText('Contraseña actualizada. Cerramos tus sesiones en otros equipos; esta sigue abierta.').waitFor();
    await expect.poll(() => page.getByRole('list', { name: 'Códigos de recuperación' }).getByRole('listitem').count()).toBe(10);

    await other.getByRole('button', { name: 'Actualizar' }).click();
    await other.waitForURL(/\/login\?reason=expired/);
    await other.getByText('Tu sesión terminó. Vuelve a iniciar sesión.').waitFor();
  });
});
