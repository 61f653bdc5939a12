import { rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_TSLP as TSLP } from '../support/demo.ts';
import { savedOffline } from '../support/offline.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { desktopHeaders, signIn } from '../support/session.ts';

let server: RunningServer;
let browser: Browser;
let page: Page;
// A desktop session survives the ends of browser sessions, so one serves the whole file and its
// sign-ins spend no further app code.
let desktop: Record<string, string>;

beforeAll(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
  desktop = await desktopHeaders(page.request, server.baseURL, DEMO_ACCOUNTS.direccion);
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function tasksTitled(prefix: string, auth: Record<string, string> = {}): Promise<string[]> {
  const response = await page.request.get(`${server.baseURL}/api/v1/tasks?q=${encodeURIComponent(prefix)}&limit=100`, {
    headers: { 'X-Company-Id': TSLP, ...auth },
  });
  const body = (await response.json()) as { items: { title: string; createdAt: string }[] };
  return body.items
    .slice()
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt) || a.title.localeCompare(b.title))
    .map((t) => t.title);
}

async function createTask(title: string) {
  await page.getByRole('button', { name: 'Nueva tarea' }).first().click();
  const create = page.getByRole('dialog', { name: 'Nueva tarea' });
  await create.getByLabel('Título').fill(title);
  await create.getByRole('button', { name: 'Crear tarea' }).click();
  await create.waitFor({ state: 'detached' });
}

/** Closes every browser session of direccion@ from the desktop session; answers its headers. */
async function endWebSessions(): Promise<Record<string, string>> {
  const headers = desktop;
  const sessions = (await (await page.request.get(`${server.baseURL}/api/v1/auth/sessions?limit=100`, { headers })).json()) as {
    items: { id: string; clientType: string; revokedAt: string | null }[];
  };
  for (const s of sessions.items.filter((s) => s.clientType === 'web' && !s.revokedAt))
    await page.request.post(`${server.baseURL}/api/v1/auth/sessions/${s.id}/revoke`, { headers });
  return headers;
}

describe('working without a connection', () => {
  it('keeps twenty new tasks through a reload offline and sends each exactly once, in order', async () => {
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas`);
    await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor();
    // The service worker keeps the start page and its files for the offline reload.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await expect.poll(() => page.evaluate(() => !!navigator.serviceWorker.controller)).toBe(true);
    await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor();

    await browser.context.setOffline(true);
    const titles = Array.from({ length: 20 }, (_, i) => `Sin red ${String(i + 1).padStart(2, '0')}`);
    for (const title of titles) await createTask(title);
    await page.getByRole('button', { name: /20 cambios por enviar\. Ver cambios pendientes/ }).waitFor();
    // Let the saved copy of the outbox land before the window goes away.
    await page.waitForTimeout(500);

    await page.reload();
    await page.getByText('Sin conexión: datos guardados en este equipo de').waitFor();
    await page.getByRole('button', { name: /20 cambios por enviar\. Ver cambios pendientes/ }).waitFor();
    expect(await tasksTitled('Sin red')).toEqual([]);

    await browser.context.setOffline(false);
    await expect.poll(() => tasksTitled('Sin red'), { timeout: 30_000 }).toEqual(titles);
    await page.getByText('Sin conexión: datos guardados en este equipo de').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: /Ver cambios pendientes/ }).waitFor({ state: 'detached' });
    // Nothing sent stays on the device to be sent again by the next window.
    await expect.poll(async () => (await savedOffline(page)).outbox, { timeout: 10_000 }).toMatchObject({ entries: [] });
  });

  it('pauses on an ended session and sends the same person’s changes after signing in again', async () => {
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas`);
    await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor();
    await browser.context.setOffline(true);
    const titles = ['Tras la sesión 1', 'Tras la sesión 2', 'Tras la sesión 3'];
    for (const title of titles) await createTask(title);

    // Meanwhile the session of this browser is closed from another device.
    const headers = await endWebSessions();

    await browser.context.setOffline(false);
    await page.waitForURL(/\/login\?reason=expired/, { timeout: 30_000 });
    expect(await tasksTitled('Tras la sesión', headers)).toEqual([]);

    await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion, '/login');
    await page.getByText('Tienes 3 cambios guardados en este equipo de tu sesión anterior.').waitFor();
    await expect.poll(() => tasksTitled('Tras la sesión', headers), { timeout: 30_000 }).toEqual(titles);
  });

  it('drops the changes and the saved data of the previous person when someone else signs in', async () => {
    await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion, '/login');
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas`);
    await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor();
    await browser.context.setOffline(true);
    for (const title of ['Ajena 1', 'Ajena 2']) await createTask(title);
    await expect.poll(async () => JSON.stringify(await savedOffline(page)).includes('Ajena 2')).toBe(true);
    const headers = await endWebSessions();
    await browser.context.setOffline(false);
    await page.waitForURL(/\/login\?reason=expired/, { timeout: 30_000 });

    await signIn(page, server.baseURL, DEMO_ACCOUNTS.equipo, '/login');
    const me = (await (await page.request.get(`${server.baseURL}/api/v1/auth/me`)).json()) as { user: { id: string } };
    await expect
      .poll(async () => {
        const saved = JSON.stringify(await savedOffline(page));
        const owners = [...saved.matchAll(/"userId":"([^"]+)"/g)].map((m) => m[1]);
        return { previousData: saved.includes('Ajena'), otherOwners: owners.filter((id) => id !== me.user.id) };
      })
      .toEqual({ previousData: false, otherOwners: [] });
    expect(await page.getByText(/cambios? guardados? en este equipo de tu sesión anterior/).count()).toBe(0);
    await page.waitForTimeout(2000);
    expect(await tasksTitled('Ajena', headers)).toEqual([]);
  });

  it('loses and repeats nothing when the server dies while the outbox is being sent', async () => {
    await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion, '/login');
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas`);
    await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor();
    await browser.context.setOffline(true);
    const titles = Array.from({ length: 12 }, (_, i) => `Corte ${String(i + 1).padStart(2, '0')}`);
    for (const title of titles) await createTask(title);
    const headers = desktop;

    // Back online; the server is killed as soon as the first changes arrive, then started again.
    await browser.context.setOffline(false);
    await expect.poll(() => tasksTitled('Corte', headers).then((t) => t.length), { interval: 20, timeout: 20_000 }).toBeGreaterThan(0);
    server.process.kill('SIGKILL');
    await new Promise((r) => server.process.once('exit', r));
    const port = server.port;
    const killedDir = server.dataDir;
    server = await startServer(['--db', `${killedDir}/tesela.db`], port);
    await expect.poll(() => tasksTitled('Corte', headers), { timeout: 40_000 }).toEqual(titles);
    rmSync(killedDir, { recursive: true, force: true });
  });
});
