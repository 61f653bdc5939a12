// The quote editor in real browsers against the real server: amounts and totals are the server's to the
// cent, a malformed figure sends no calculation, a moved row never shows another row's amount, and the
// assistant sees no cost anywhere.
import type { Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const TESELA = '/c/tesela-producciones';
const CALCULATE = '/api/v1/quotes/calculate';

let server: RunningServer;
let direction: Browser;
let assistance: Browser;
let d: Page;
let a: Page;

beforeAll(async () => {
  server = await startServer();
  direction = await openBrowser();
  assistance = await openBrowser();
  d = await direction.context.newPage();
  a = await assistance.context.newPage();
  await signIn(d, server.baseURL, DEMO_ACCOUNTS.direccion);
  await signIn(a, server.baseURL, DEMO_ACCOUNTS.asistente);
}, 120_000);

afterAll(async () => {
  await direction?.close();
  await assistance?.close();
  await server?.stop();
});

async function api(page: Page, method: string, path: string, data?: unknown) {
  const csrf = (await page.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': DEMO_IDS.tslp, 'X-CSRF-Token': csrf }, data });
  const text = await response.text();
  return { status: response.status(), body: text ? JSON.parse(text) : null };
}

/** Every calculation the page posts, with its body. */
function recordCalculations(page: Page): Request[] {
  const seen: Request[] = [];
  page.on('request', (r) => {
    if (r.url().endsWith(CALCULATE) && r.method() === 'POST') seen.push(r);
  });
  return seen;
}

async function newQuote(page: Page) {
  await page.goto(`${server.baseURL}${TESELA}/cotizaciones/nueva`);
  await page.getByRole('heading', { name: 'Nueva cotización' }).waitFor();
}

async function addFreeLine(page: Page, n: number, quantity: string, price: string, discount = '0') {
  await page.getByRole('button', { name: 'Concepto libre' }).click();
  await page.getByLabel(`Concepto del concepto ${n}`).fill(`Concepto ${n}`);
  await page.getByLabel(`Cant. del concepto ${n}`).fill(quantity);
  await page.getByLabel(`Precio u. del concepto ${n}`).fill(price);
  await page.getByLabel(`% Desc. del concepto ${n}`).fill(discount);
}

const amountOf = (page: Page, n: number) => page.getByTestId(`importe-${n}`).textContent();

describe('amounts are the server’s', () => {
  it('shows a half cent rounded away from zero and totals equal to the server’s answer', async () => {
    await newQuote(d);
    // 3 × 0.335 = 1.005 exactly: a binary float would make it 1.00.
    await addFreeLine(d, 1, '3', '0.335');
    await addFreeLine(d, 2, '1', '1000.005', '10');
    await expect.poll(() => amountOf(d, 1), { timeout: 10_000 }).toBe('1.01');
    const body = {
      currency: 'MXN',
      items: [
        { quantity: '3', unitPrice: '0.335', discountPct: '0', taxRateId: await defaultRate(d) },
        { quantity: '1', unitPrice: '1000.005', discountPct: '10', taxRateId: await defaultRate(d) },
      ],
    };
    const server_ = await api(d, 'POST', CALCULATE, body);
    expect(server_.status).toBe(200);
    const totals = server_.body.totals;
    await expect.poll(() => d.getByTestId('quote-total').textContent()).toBe(`${group(totals.total)} MXN`);
    expect(await d.getByTestId('quote-subtotal').textContent()).toBe(group(totals.subtotal));
    expect(await d.getByTestId('quote-tax').textContent()).toBe(group(totals.taxTotal));
    expect(await d.getByTestId('quote-discount').textContent()).toBe(`-${group(totals.discountTotal)}`);
    expect(await amountOf(d, 2)).toBe(group(server_.body.items[1].lineTotal));
  });

  it('sends no calculation for a malformed quantity, price or discount, and one once it is fixed', async () => {
    await newQuote(d);
    const calls = recordCalculations(d);
    await addFreeLine(d, 1, '2', '50');
    await expect.poll(() => calls.length, { timeout: 10_000 }).toBeGreaterThan(0);
    for (const [field, bad, good] of [
      ['Cant.', '0', '3'],
      ['Precio u.', '1.12345', '60'],
      ['% Desc.', '100.5', '5'],
    ] as const) {
      const before = calls.length;
      await d.getByLabel(`${field} del concepto 1`).fill(bad);
      await d.waitForTimeout(900);
      expect(calls.length, `${field} ${bad}`).toBe(before);
      expect(await amountOf(d, 1)).toBe('—');
      await d.getByLabel(`${field} del concepto 1`).fill(good);
      await expect.poll(() => calls.length, { timeout: 10_000 }).toBe(before + 1);
    }
  });

  it('never shows a moved row another row’s amount while the next answer is on its way', async () => {
    await newQuote(d);
    await addFreeLine(d, 1, '1', '100');
    await addFreeLine(d, 2, '1', '7');
    await expect.poll(() => amountOf(d, 2), { timeout: 10_000 }).toBe('7.00');
    // Later answers are held back, so the screen must cope with the older one still in hand.
    await d.route(`**${CALCULATE}`, async (route) => {
      await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    });
    await d.getByRole('button', { name: 'Bajar el concepto 1' }).click();
    const shown = new Set<string | null>();
    for (let i = 0; i < 15; i++) {
      shown.add(await amountOf(d, 1));
      await d.waitForTimeout(150);
    }
    await expect.poll(() => amountOf(d, 1), { timeout: 10_000 }).toBe('7.00');
    shown.delete('7.00');
    shown.delete('—');
    expect([...shown]).toEqual([]);
    expect(await amountOf(d, 2)).toBe('100.00');
    await d.unroute(`**${CALCULATE}`);
  });
});

describe('costs', () => {
  it('shows the direction its margin and the assistant no cost column and no cost in any answer', async () => {
    await newQuote(d);
    await addFreeLine(d, 1, '1', '300');
    await d.getByLabel('Costo u. (privado) del concepto 1').fill('200');
    // (300 − 200) / 300 = 33.3333 %.
    await expect.poll(() => d.getByTestId('quote-margin').textContent(), { timeout: 10_000 }).toBe('Margen estimado: 100.00 (33.3 %) · privado');

    const answers: string[] = [];
    a.on('response', async (r) => {
      if (r.url().includes('/api/v1/quotes') || r.url().includes('/api/v1/catalog')) answers.push(await r.text().catch(() => ''));
    });
    await newQuote(a);
    expect(await a.getByRole('columnheader', { name: 'Costo u. (privado)' }).count()).toBe(0);
    await addFreeLine(a, 1, '1', '300');
    await expect.poll(() => amountOf(a, 1), { timeout: 10_000 }).toBe('300.00');
    expect(await a.getByTestId('quote-margin').count()).toBe(0);
    expect(answers.length).toBeGreaterThan(0);
    for (const text of answers) expect(text).not.toMatch(/"(unitCost|costs|costTotal)"\s*:\s*[^n]/);
  });
});

describe('saving', () => {
  it('creates a draft from the form, and a second window saving the same draft meets the conflict panel', async () => {
    await newQuote(d);
    await d.getByLabel('Título (uso interno)').fill('Cena de prueba');
    const client = (await api(d, 'GET', '/api/v1/crm/company-contacts?limit=1&deleted=false')).body.items[0];
    await d.getByLabel('Cliente', { exact: true }).selectOption(client.id);
    await addFreeLine(d, 1, '2', '150');
    await expect.poll(() => amountOf(d, 1), { timeout: 10_000 }).toBe('300.00');
    await d.getByRole('button', { name: 'Crear borrador' }).click();
    await d.waitForURL(/\/cotizaciones\/[0-9a-f-]{36}$/);
    const id = d.url().split('/').pop()!;
    const stored = (await api(d, 'GET', `/api/v1/quotes/${id}`)).body;
    expect(stored.title).toBe('Cena de prueba');
    expect(stored.currentVersion.items[0]).toMatchObject({ quantity: '2.0000', discountPct: '0.0000' });

    const other = await direction.context.newPage();
    await other.goto(`${server.baseURL}${TESELA}/cotizaciones/${id}`);
    await other.getByLabel('Título (uso interno)').waitFor();
    await d.getByLabel('Título (uso interno)').fill('Cena primera');
    await d.getByRole('button', { name: 'Guardar', exact: true }).click();
    await expect.poll(async () => (await api(d, 'GET', `/api/v1/quotes/${id}`)).body.title).toBe('Cena primera');

    await other.getByLabel('Título (uso interno)').fill('Cena segunda');
    await other.getByRole('button', { name: 'Guardar', exact: true }).click();
    await other.getByText('Alguien más modificó este registro mientras editabas.').waitFor();
    expect(await other.getByRole('cell', { name: 'Cena primera' }).count()).toBe(1);
    await other.getByRole('button', { name: 'Recargar conservando mi texto' }).click();
    await other.getByRole('button', { name: 'Guardar', exact: true }).click();
    await expect.poll(async () => (await api(d, 'GET', `/api/v1/quotes/${id}`)).body.title).toBe('Cena segunda');
    await other.close();

    // The list leads back to it.
    await d.goto(`${server.baseURL}${TESELA}/cotizaciones`);
    const row = d.getByRole('row').filter({ hasText: 'Cena segunda' });
    await row.getByRole('link').click();
    await d.waitForURL(`${server.baseURL}${TESELA}/cotizaciones/${id}`);
  });
});

describe('read-only state', () => {
  it('shows a quote past its draft with every field disabled and sends no calculation', async () => {
    const client = (await api(d, 'GET', '/api/v1/crm/company-contacts?limit=1&deleted=false')).body.items[0];
    const items = [{ catalogItemId: null, description: 'Escenario', unit: 'servicio', quantity: '1', unitPrice: '2500', discountPct: '0', taxRateId: null }];
    const created = await d.request.fetch(`${server.baseURL}/api/v1/quotes`, {
      method: 'POST',
      headers: {
        'X-Company-Id': DEMO_IDS.tslp,
        'Idempotency-Key': crypto.randomUUID(),
        'X-CSRF-Token': (await d.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '',
      },
      data: { title: 'Enviada', companyContactId: client.id, currency: 'MXN', items },
    });
    const quote = await created.json();
    server.database.sql(`UPDATE quotes SET status = 'sent' WHERE id = '${quote.id}';`);
    // A window of its own, so that no calculation of an earlier page is counted.
    const page = await direction.context.newPage();
    const calls = recordCalculations(page);
    await page.goto(`${server.baseURL}${TESELA}/cotizaciones/${quote.id}`);
    await page.getByText('Esta versión no se puede editar en su estado actual (Enviada).').waitFor();
    expect(await page.getByLabel('Título (uso interno)').isDisabled()).toBe(true);
    expect(await page.getByLabel('Cant. del concepto 1').isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Guardar', exact: true }).count()).toBe(0);
    expect(await amountOf(page, 1)).toBe('2,500.00');
    expect(await page.getByTestId('quote-total').textContent()).toBe('2,500.00 MXN');
    await page.waitForTimeout(700);
    expect(calls).toEqual([]);
    await page.close();
  });
});

describe('presets', () => {
  it('takes a client of the address once the server confirms it, and warns about one it does not know', async () => {
    const client = (await api(d, 'GET', '/api/v1/crm/company-contacts?limit=1&deleted=false')).body.items[0];
    await d.goto(`${server.baseURL}${TESELA}/cotizaciones/nueva?cliente=${client.id.toUpperCase()}`);
    await expect.poll(() => d.getByLabel('Cliente', { exact: true }).inputValue(), { timeout: 10_000 }).toBe(client.id);
    await d.goto(`${server.baseURL}${TESELA}/cotizaciones/nueva?cliente=00000000-0000-4000-8000-00000000abcd`);
    await d.getByText('El cliente indicado no existe en esta empresa; elige uno.').waitFor();
    expect(await d.getByLabel('Cliente', { exact: true }).inputValue()).toBe('');
  });
});

describe('catalogue and tax rates', () => {
  it('turns "Tasa (%)" 0.5 into 0.005000 shown as 0.5 %, and refuses 150', async () => {
    await d.goto(`${server.baseURL}${TESELA}/cotizaciones/catalogo/impuestos`);
    await d.getByRole('table', { name: 'Impuestos de Tesela Producciones' }).waitFor();
    const posts: string[] = [];
    d.on('request', (r) => r.url().endsWith('/api/v1/catalog/tax-rates') && r.method() === 'POST' && posts.push(r.url()));
    await d.getByLabel('Nombre del impuesto').fill('Tasa mínima');
    await d.getByLabel('Tasa (%)').fill('150');
    await d.getByRole('button', { name: 'Agregar impuesto' }).click();
    await d.getByText('Porcentaje inválido').waitFor();
    expect(posts).toEqual([]);
    await d.getByLabel('Tasa (%)').fill('0.5');
    await d.getByRole('button', { name: 'Agregar impuesto' }).click();
    const row = d.getByRole('row').filter({ hasText: 'Tasa mínima' });
    await row.waitFor();
    expect(await row.getByRole('cell').nth(1).textContent()).toBe('0.5 %');
    const stored = (await api(d, 'GET', '/api/v1/catalog/tax-rates')).body.items.find((r: { name: string }) => r.name === 'Tasa mínima');
    expect(stored).toMatchObject({ kind: 'transferred', rate: '0.005000' });
    expect(posts).toHaveLength(1);
    expect(await d.getByLabel('Tasa (%)').inputValue()).toBe('');
  });

  it('shows the direction the private cost column and the assistant none', async () => {
    await d.goto(`${server.baseURL}${TESELA}/cotizaciones/catalogo`);
    await d.getByRole('table', { name: 'Catálogo de Tesela Producciones' }).waitFor();
    expect(await d.getByRole('columnheader', { name: 'Costo (privado)' }).count()).toBe(1);
    await a.goto(`${server.baseURL}${TESELA}/cotizaciones/catalogo`);
    await a.getByRole('table', { name: 'Catálogo de Tesela Producciones' }).waitFor();
    expect(await a.getByRole('columnheader', { name: 'Costo (privado)' }).count()).toBe(0);
  });
});

describe('pricing lists', () => {
  it('adds, edits and deactivates a price rule by its kind, and shows the assistant a read-only view', async () => {
    await d.goto(`${server.baseURL}${TESELA}/cotizaciones/catalogo/precios`);
    await d.getByRole('tab', { name: 'Condiciones' }).focus();
    await d.keyboard.press('ArrowRight');
    await d.keyboard.press('ArrowRight');
    expect(await d.getByRole('tab', { name: 'Reglas' }).getAttribute('aria-selected')).toBe('true');

    const form = d.getByRole('form', { name: 'Agregar regla' });
    await form.getByLabel('Nombre').fill('Navidad en foro');
    await form.getByLabel('Factor').fill('1.25');
    await form.getByLabel('Desde (MM-DD)').fill('12-15');
    await form.getByLabel('Hasta (MM-DD)').fill('01-06');
    await form.getByRole('button', { name: 'Agregar' }).click();
    const row = d.getByRole('row').filter({ hasText: 'Navidad en foro' });
    await row.getByText('Del 12-15 al 01-06 (MM-DD)').waitFor();
    expect(await row.getByText('×1.25').count()).toBe(1);
    expect(await form.getByLabel('Nombre').inputValue()).toBe('');

    // A weekday rule sends only its days; a factor below 1 is marked for the direction.
    await form.getByLabel('Tipo', { exact: true }).selectOption('weekday');
    await form.getByLabel('Nombre').fill('Fin de semana económico');
    await form.getByLabel('Factor').fill('0.9');
    await form.getByLabel('Sáb').check();
    await form.getByLabel('Vie').check();
    await form.getByRole('button', { name: 'Agregar' }).click();
    const weekend = d.getByRole('row').filter({ hasText: 'Fin de semana económico' });
    await weekend.getByText('Vie, Sáb').waitFor();
    expect(await weekend.getByText('Dirección').count()).toBe(1);

    await d.getByRole('button', { name: 'Editar Navidad en foro' }).click();
    const editForm = d.getByRole('form', { name: 'Editar regla' });
    expect(await editForm.getByLabel('Factor').inputValue()).toBe('1.25');
    await editForm.getByLabel('Factor').fill('1.3');
    await editForm.getByRole('button', { name: 'Guardar cambios' }).click();
    await row.getByText('×1.3').waitFor();
    await d.getByRole('form', { name: 'Agregar regla' }).waitFor();

    await d.getByRole('button', { name: 'Desactivar Navidad en foro' }).click();
    await row.getByText('Inactiva').waitFor();
    const stored = (await api(d, 'GET', '/api/v1/quote-builder/config')).body.rules;
    expect(stored.find((r: { name: string }) => r.name === 'Navidad en foro')).toMatchObject({ kind: 'season', startMd: '12-15', endMd: '01-06', weekdays: null, isActive: false });
    expect(stored.find((r: { name: string }) => r.name === 'Fin de semana económico')).toMatchObject({ kind: 'weekday', weekdays: [5, 6], startMd: null });

    await a.goto(`${server.baseURL}${TESELA}/cotizaciones/catalogo/precios`);
    await a.getByText('Solo consulta: administrar las listas requiere permiso de catálogo.').waitFor();
    await a.getByRole('tab', { name: 'Reglas' }).click();
    await a.getByRole('table', { name: 'Reglas de precio' }).getByText('Navidad en foro').waitFor();
    expect(await a.getByRole('form').count()).toBe(0);
    expect(await a.getByRole('button', { name: /^Editar / }).count()).toBe(0);
  });
});

async function defaultRate(page: Page): Promise<string | null> {
  const rates = (await api(page, 'GET', '/api/v1/catalog/tax-rates')).body.items as { id: string; isDefault: boolean; isActive: boolean; kind: string }[];
  return rates.find((r) => r.isDefault && r.isActive && r.kind === 'transferred')?.id ?? null;
}

/** The server's two-decimal string with thousands grouped, as the screen shows it. */
function group(value: string): string {
  const [int = '', frac = ''] = value.split('.');
  return `${int.replace(/\B(?=(\d{3})+(?!\d))/g, ',')}.${frac}`;
}
