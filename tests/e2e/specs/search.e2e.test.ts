// Global search in a real browser against the real server: the palette's requests and keyboard, an
// accented match highlighted, what staff may not see, the corporate view's companies, markup shown
// as text, and the results page's address.
import { randomUUID } from 'node:crypto';
import type { APIRequestContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { desktopHeaders, signIn } from '../support/session.ts';

const { tslp: TSLP, acme: ACME } = DEMO_IDS;

let server: RunningServer;
let browser: Browser;
let page: Page;
let request: APIRequestContext;
let direction: Record<string, string>;
const searches: string[] = [];

beforeAll(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.context.newPage();
  request = browser.context.request;
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/api/v1/search') searches.push(new URL(r.url()).searchParams.get('q') ?? '');
  });
  direction = await desktopHeaders(request, server.baseURL, DEMO_ACCOUNTS.direccion);
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function task(title: string, company: string): Promise<string> {
  const response = await request.post(`${server.baseURL}/api/v1/tasks`, {
    headers: { ...direction, 'X-Company-Id': company, 'Idempotency-Key': randomUUID() },
    data: { title },
  });
  expect(response.status()).toBe(201);
  return (await response.json()).id;
}

async function openPalette() {
  await page.getByRole('button', { name: 'Buscar (Ctrl+K)' }).waitFor();
  await page.keyboard.press('Control+k');
  const field = page.getByRole('combobox', { name: 'Buscar en tus empresas' });
  await field.waitFor();
  return field;
}

describe('the palette', () => {
  it('sends nothing for one letter, the trimmed text once, and one request for fast typing', async () => {
    const field = await openPalette();
    searches.length = 0;
    await field.fill('a');
    await page.getByText('Escribe al menos 2 letras.').waitFor();
    await page.waitForTimeout(400);
    expect(searches).toEqual([]);
    await field.fill(' ab ');
    await expect.poll(() => searches).toEqual(['ab']);
    await field.fill('');
    searches.length = 0;
    await field.pressSequentially('camion', { delay: 20 });
    await page.waitForTimeout(600);
    expect(searches).toEqual(['camion']);
    await page.keyboard.press('Escape');
  });

  it('finds "Camión" highlighted, moves with the arrows and opens the page with Enter', async () => {
    await task('Camión para la gira de otoño', TSLP);
    await task('Camión de reserva', TSLP);
    const field = await openPalette();
    await field.fill('camion');
    const options = page.getByRole('option');
    await options.first().waitFor();
    const mark = page.getByRole('listbox', { name: 'Resultados' }).locator('mark', { hasText: 'Camión' });
    expect(await mark.count()).toBeGreaterThan(0);
    const total = await options.count();
    for (let i = 0; i < total + 2; i++) await field.press('ArrowDown');
    expect(await field.getAttribute('aria-activedescendant')).toBe(await options.nth(total - 1).getAttribute('id'));
    for (let i = 0; i < total + 2; i++) await field.press('ArrowUp');
    expect(await field.getAttribute('aria-activedescendant')).toBeNull();
    await field.press('Enter');
    await page.waitForURL((url) => url.pathname === '/c/tesela-producciones/buscar');
    expect(new URL(page.url()).searchParams.get('q')).toBe('camion');
  });
});

describe('the results page', () => {
  it('shows markup as text, both companies in the corporate view, and drops q when cleared', async () => {
    await task('<b>x</b> etiqueta zafiro', TSLP);
    await task('Zafiro del salón', ACME);
    await page.goto(`${server.baseURL}/c/corporativo/buscar?q=zafiro`);
    await page.locator('.search-item__title', { hasText: '<b>x</b> etiqueta zafiro' }).waitFor();
    expect(await page.locator('main b, .search-item b').count()).toBe(0);
    const results = page.locator('.search-item');
    await expect.poll(() => results.count()).toBe(2);
    expect(await page.locator('.search-item .notice__chip').allTextContents()).toEqual(expect.arrayContaining(['Tesela Producciones', 'Acme Eventos']));

    await page.getByLabel('Texto a buscar').fill('');
    await expect.poll(() => new URL(page.url()).searchParams.has('q')).toBe(false);
    await page.getByText('Escribe al menos 2 letras.').waitFor();
  });

  it('shows staff nothing of Tesela Producciones nor of a restricted project', async () => {
    await task('Quetzal de Tesela', TSLP);
    const restricted = await request.post(`${server.baseURL}/api/v1/projects`, {
      headers: { ...direction, 'X-Company-Id': ACME, 'Idempotency-Key': randomUUID() },
      data: { name: 'Quetzal confidencial', confidentiality: 'restricted' },
    });
    expect(restricted.status()).toBe(201);
    await task('Quetzal del salón', ACME);
    const staff = await openBrowser();
    try {
      const p = await staff.context.newPage();
      await signIn(p, server.baseURL, DEMO_ACCOUNTS.equipo, '/c/acme-eventos/buscar?q=quetzal');
      await p.locator('.search-item__title', { hasText: 'Quetzal del salón' }).waitFor();
      expect(await p.locator('.search-item__title').allTextContents()).toEqual(['Quetzal del salón']);
    } finally {
      await staff.close();
    }
  });
});
