import type { APIRequestContext, Page } from 'playwright-core';
import { DEMO_PASSWORD } from './demo.ts';

/** Signs in through the sign-in view with the demo password and waits to leave it. */
export async function signIn(page: Page, baseURL: string, email: string, path = '/'): Promise<void> {
  await page.goto(`${baseURL}${path}`);
  await page.getByLabel('Correo').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/login'));
}

/** Headers of a new desktop (bearer) session of a password-only demo account, for direct API calls. */
export async function desktopHeaders(request: APIRequestContext, baseURL: string, email: string): Promise<Record<string, string>> {
  const response = await request.post(`${baseURL}/api/v1/auth/login`, { data: { email, password: DEMO_PASSWORD, clientType: 'desktop' } });
  return { Authorization: `Bearer ${(await response.json()).token}` };
}
