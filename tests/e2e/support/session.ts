import type { APIRequestContext, Page } from 'playwright-core';
import { DEMO_PASSWORD, DEMO_TOTP_ACCOUNTS, DEMO_TOTP_SECRET } from './demo.ts';
import { nextTotp } from './totp.ts';

/** A few tries: a code can miss only when the clock moves on or another file spent its step. */
const CODE_TRIES = 3;

/**
 * Signs in through the sign-in view with the demo password, and the app code for accounts that
 * have one, and waits to leave it.
 */
export async function signIn(page: Page, baseURL: string, email: string, path = '/'): Promise<void> {
  await page.goto(`${baseURL}${path}`);
  await page.getByLabel('Correo').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  if (DEMO_TOTP_ACCOUNTS.includes(email)) {
    for (let tries = 1; ; tries++) {
      await page.getByLabel('Código de verificación').fill(await nextTotp(DEMO_TOTP_SECRET, `${baseURL} ${email}`));
      const answer = page.waitForResponse((r) => r.url().endsWith('/api/v1/auth/login') && r.request().method() === 'POST');
      await page.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
      if ((await answer).ok()) break;
      if (tries === CODE_TRIES) throw new Error(`el código de ${email} se rechazó ${tries} veces`);
    }
  }
  await page.waitForURL((url) => !url.pathname.startsWith('/login'));
}

/** Headers of a new desktop (bearer) session of a demo account, for direct API calls. */
export async function desktopHeaders(request: APIRequestContext, baseURL: string, email: string): Promise<Record<string, string>> {
  for (let tries = 1; ; tries++) {
    const totpCode = DEMO_TOTP_ACCOUNTS.includes(email) ? await nextTotp(DEMO_TOTP_SECRET, `${baseURL} ${email}`) : undefined;
    const response = await request.post(`${baseURL}/api/v1/auth/login`, { data: { email, password: DEMO_PASSWORD, clientType: 'desktop', totpCode } });
    if (response.ok()) return { Authorization: `Bearer ${(await response.json()).token}` };
    if (!totpCode || tries === CODE_TRIES) throw new Error(`sign-in of ${email} answered ${response.status()}: ${await response.text()}`);
  }
}
