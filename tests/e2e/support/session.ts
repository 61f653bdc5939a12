import type { Page } from 'playwright-core';
import { DEMO_PASSWORD } from './demo.ts';

/** Signs in through the sign-in view with the demo password and waits to leave it. */
export async function signIn(page: Page, baseURL: string, email: string, path = '/'): Promise<void> {
  await page.goto(`${baseURL}${path}`);
  await page.getByLabel('Correo').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/login'));
}
