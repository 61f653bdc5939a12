// Notifications in a real browser against the real server: the bell's count and "9+", marking all
// read up to the moment the popover opened, links into the notice's own company, a company the
// person left, preferences saved from two tabs, muted kinds, and no desktop claim ever sent.
import { randomUUID } from 'node:crypto';
import type { APIRequestContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { desktopHeaders, signIn } from '../support/session.ts';

const { tslp: TSLP, asistente: ASISTENTE } = DEMO_IDS;

let server: RunningServer;
let browser: Browser;
let page: Page;
let request: APIRequestContext;
let direction: Record<string, string>;
let assistance: Record<string, string>;
const claims: string[] = [];

beforeAll(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.context.newPage();
  request = browser.context.request;
  browser.context.on('request', (r) => {
    if (r.url().includes('/api/v1/notifications/desktop/claim')) claims.push(r.url());
  });
  direction = await desktopHeaders(request, server.baseURL, DEMO_ACCOUNTS.direccion);
  assistance = await desktopHeaders(request, server.baseURL, DEMO_ACCOUNTS.asistente);
  // Start from nothing unread.
  await request.post(`${server.baseURL}/api/v1/notifications/read`, { headers: assistance, data: { all: true, before: new Date().toISOString() } });
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.asistente, '/c/acme-eventos/mi-dia');
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

/** A task of Tesela Producciones that direction gives to the assistant: one notice for them. */
async function assign(title: string): Promise<string> {
  const response = await request.post(`${server.baseURL}/api/v1/tasks`, {
    headers: { ...direction, 'X-Company-Id': TSLP, 'Idempotency-Key': randomUUID() },
    data: { title, assigneeId: ASISTENTE },
  });
  expect(response.status()).toBe(201);
  return (await response.json()).id;
}

const bell = () => page.getByRole('button', { name: /^Notificaciones/ });

describe('the bell', () => {
  it('counts twelve unread as "9+" and names the count', async () => {
    for (let n = 1; n <= 12; n++) await assign(`Aviso ${n}`);
    await page.reload();
    await expect.poll(() => bell().getAttribute('aria-label')).toBe('Notificaciones, 12 sin leer');
    await expect.poll(() => bell().textContent()).toContain('9+');
    await expect.poll(() => page.getByText('12 notificaciones sin leer').count()).toBe(1);
  });

  it('leaves unread what arrives after the popover opened', async () => {
    await bell().click();
    const panel = page.getByRole('dialog', { name: 'Notificaciones' });
    await panel.getByText('Te asignaron «Aviso 12»').waitFor();
    await assign('Llegó con el aviso abierto');
    await panel.getByRole('button', { name: 'Marcar todas como leídas' }).click();
    await page.reload();
    await expect.poll(() => bell().getAttribute('aria-label')).toBe('Notificaciones, 1 sin leer');
  });

  it('opens a notice of another company in that company', async () => {
    const id = await assign('Revisar luces del foro');
    await page.reload();
    await bell().click();
    await page.getByRole('button', { name: /^(Sin leer: )?Te asignaron «Revisar luces del foro»/ }).click();
    await page.waitForURL((url) => url.pathname === '/c/tesela-producciones/tareas');
    expect(new URL(page.url()).searchParams.get('task')).toBe(id);
  });
});

describe('the centre and preferences', () => {
  it('labels a notice of a company the person left and does not open it', async () => {
    const staff = await openBrowser();
    try {
      const p = await staff.context.newPage();
      await signIn(p, server.baseURL, DEMO_ACCOUNTS.equipo, '/c/acme-eventos/notificaciones');
      const row = p.getByRole('button', { name: /^(Sin leer: )?Te asignaron «Lista de equipo de audio»/ });
      await row.waitFor();
      expect(await row.textContent()).toContain('Empresa sin acceso');
      await row.click();
      await p.waitForTimeout(300);
      expect(new URL(p.url()).pathname).toBe('/c/acme-eventos/notificaciones');
    } finally {
      await staff.close();
    }
  });

  it('shows the conflict panel when two tabs save, and a muted kind stops arriving', async () => {
    const other = await browser.context.newPage();
    await page.goto(`${server.baseURL}/c/acme-eventos/notificaciones/preferencias`);
    await other.goto(`${server.baseURL}/c/acme-eventos/notificaciones/preferencias`);
    await page.getByLabel('Tareas asignadas a mí').uncheck();
    await page.getByRole('button', { name: 'Guardar preferencias' }).click();
    await page.getByText('Preferencias guardadas.').waitFor();
    await other.getByLabel('Menciones en tareas').uncheck();
    await other.getByRole('button', { name: 'Guardar preferencias' }).click();
    await other.getByText('Alguien más modificó este registro mientras editabas.').waitFor();
    expect(await other.getByRole('cell', { name: 'Tareas asignadas a mí' }).count()).toBe(1);
    await other.close();

    // The assignment kind is muted now: a new assignment does not arrive.
    await request.post(`${server.baseURL}/api/v1/notifications/read`, { headers: assistance, data: { all: true, before: new Date().toISOString() } });
    await assign('Silenciada');
    await page.goto(`${server.baseURL}/c/acme-eventos/notificaciones?vista=todas`);
    await page.getByRole('heading', { name: 'Notificaciones' }).waitFor();
    await page.getByText('Te asignaron «Revisar luces del foro»').waitFor();
    expect(await page.getByText('Te asignaron «Silenciada»').count()).toBe(0);
    await expect.poll(() => bell().getAttribute('aria-label')).toBe('Notificaciones, 0 sin leer');
    // The Windows switch is off here, and nothing was ever claimed for the desktop.
    expect(claims).toEqual([]);
  });
});
