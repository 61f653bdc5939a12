// Receivables, payables and payments in a real browser against the real server: partial payment and
// void with their totals, the assistant's payment waiting for the director's step-up authorisation,
// a payment whose answer was lost retried once, currencies kept apart and My Day's finance card.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS, DEMO_TOTP_SECRET } from '../support/demo.ts';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../support/server.ts';
import { signIn } from '../support/session.ts';
import { nextTotp } from '../support/totp.ts';

const TESELA = '/c/tesela-producciones';
const STEP_UP_SECONDS = 4;

let database: TestDatabase;
let server: RunningServer;
let direction: Browser;
let assistance: Browser;
let d: Page;
let a: Page;

beforeAll(async () => {
  database = freshDatabase();
  server = await startServer(['--step-up-seconds', String(STEP_UP_SECONDS)], 0, {}, database);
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
  database?.drop();
});

async function api(page: Page, method: string, path: string, data?: unknown) {
  const csrf = (await page.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': DEMO_IDS.tslp, 'X-CSRF-Token': csrf }, data });
  const text = await response.text();
  return { status: response.status(), body: text ? JSON.parse(text) : null };
}

/** The demo obligation of that concept in Tesela Producciones. */
async function obligation(page: Page, kind: 'receivables' | 'payables', concept: string) {
  const { body } = await api(page, 'GET', `/api/v1/finance/${kind}?status=open,partially_paid,paid&q=${encodeURIComponent(concept)}`);
  return body.items[0];
}

async function openDetail(page: Page, kind: 'receivables' | 'payables', concept: string) {
  const o = await obligation(page, kind, concept);
  await page.goto(`${server.baseURL}${TESELA}/cobros-y-pagos/${kind === 'receivables' ? 'por-cobrar' : 'por-pagar'}/${o.id}`);
  await page.getByRole('heading', { name: `${o.folio} · ${concept}` }).waitFor();
  return o;
}

async function recordPayment(page: Page, amount: string) {
  await page.getByRole('button', { name: 'Registrar pago' }).click();
  const dialog = page.getByRole('dialog', { name: /^Registrar pago · / });
  await dialog.getByLabel('Monto').fill(amount);
  return dialog;
}

describe('receivables', () => {
  it('reads "Pago parcial" with its totals line after a partial payment, and a void restores the balance', async () => {
    await openDetail(a, 'receivables', 'Anticipo de gira de verano');
    const dialog = await recordPayment(a, '1000');
    await dialog.getByText('Saldo después del pago: 84,000.00 MXN (vista previa)').waitFor();
    await dialog.getByRole('button', { name: 'Registrar pago' }).click();
    await a.getByRole('status').getByText('Pago registrado').waitFor();
    await a.getByText('Pago parcial', { exact: true }).first().waitFor();
    await a.getByText('Total 85,000.00 MXN · Pagado 1,000.00 MXN · Saldo 84,000.00 MXN').waitFor();

    await a.getByRole('button', { name: 'Anular' }).click();
    const voiding = a.getByRole('dialog', { name: 'Anular pago' });
    await voiding.getByLabel('Motivo de la anulación').fill('  ab ');
    await voiding.getByRole('button', { name: 'Anular pago' }).click();
    await voiding.getByText('Escribe el motivo (mínimo 3 caracteres).').waitFor();
    await voiding.getByLabel('Motivo de la anulación').fill('Depósito rebotado');
    await voiding.getByRole('button', { name: 'Anular pago' }).click();
    await a.getByRole('status').getByText('Pago anulado; el saldo se recalculó.').waitFor();
    await a.getByText('Total 85,000.00 MXN · Pagado 0.00 MXN · Saldo 85,000.00 MXN').waitFor();
    const row = a.locator('tr.finance-voided');
    await row.getByText('Anulado').waitFor();
    expect(Number(await row.locator('td').first().evaluate((el) => getComputedStyle(el).opacity))).toBeLessThan(1);
  });

  it('shows two currencies apart in "Total pendiente:", never summed', async () => {
    await a.goto(`${server.baseURL}${TESELA}/cobros-y-pagos/por-cobrar`);
    const total = a.locator('.finance-total');
    await total.waitFor();
    const text = (await total.textContent()) ?? '';
    expect(text).toMatch(/^Total pendiente: [\d,]+\.\d{2} MXN · [\d,]+\.\d{2} USD$/);
    expect(text).toContain('14,300.00 USD');
  });
});

describe('payables', () => {
  it('keeps the assistant payment pending, reserves it in the next preview and lets the director authorise it after confirming', async () => {
    const o = await openDetail(a, 'payables', 'Hospedaje del equipo técnico');
    const dialog = await recordPayment(a, '10000');
    await dialog.getByRole('button', { name: 'Registrar pago' }).click();
    await a.getByRole('status').getByText('Pago registrado — pendiente de autorización de Dirección').waitFor();
    await a.getByText('Pendiente de autorización', { exact: true }).waitFor();
    await a.getByText(' · Pendiente de autorización 10,000.00 MXN', { exact: false }).waitFor();

    const next = await recordPayment(a, '100');
    await next.getByText('Hay 10,000.00 MXN pendientes de autorización que ya reservan saldo.').waitFor();
    await next.getByText('Saldo después del pago: 38,600.00 MXN (vista previa)').waitFor();
    await next.getByRole('button', { name: 'Cancelar' }).click();

    // The director's sign-in no longer covers the authorisation: the step-up dialog asks for a code.
    await new Promise((r) => setTimeout(r, STEP_UP_SECONDS * 1000 + 500));
    await openDetail(d, 'payables', 'Hospedaje del equipo técnico');
    await d.getByRole('button', { name: 'Autorizar', exact: true }).click();
    const authorize = d.getByRole('dialog', { name: 'Autorizar pago' });
    await authorize.getByRole('button', { name: 'Autorizar', exact: true }).click();
    const confirm = d.getByRole('dialog', { name: 'Confirma que eres tú' });
    await confirm.waitFor();
    await confirm.getByLabel('Código de tu app de autenticación').fill(await nextTotp(DEMO_TOTP_SECRET, `${server.baseURL} ${DEMO_ACCOUNTS.direccion}`));
    await d.getByRole('status').getByText('Pago autorizado; el saldo se actualizó.').waitFor();
    await d.getByText('Total 48,700.00 MXN · Pagado 10,000.00 MXN · Saldo 38,700.00 MXN').waitFor();
    const after = await api(d, 'GET', `/api/v1/finance/payables/${o.id}`);
    expect(after.body).toMatchObject({ pendingAmount: '0.00', balance: '38700.00' });
  }, 90_000);

  it('locks the dialog while the outcome is unknown and records exactly one payment on "Reintentar"', async () => {
    const o = await openDetail(a, 'payables', 'Servicios contables externos');
    const dialog = await recordPayment(a, '500');
    const port = server.port;
    await server.stop();
    await dialog.getByRole('button', { name: 'Registrar pago' }).click();
    await dialog.getByText('No sabemos si el pago quedó registrado (sin respuesta del servidor). Reintenta: con la misma llave no se duplica.').waitFor();
    expect(await dialog.getByLabel('Monto').isDisabled()).toBe(true);
    await a.keyboard.press('Escape');
    expect(await dialog.isVisible()).toBe(true);

    server = await startServer(['--step-up-seconds', String(STEP_UP_SECONDS)], port, {}, database);
    await dialog.getByRole('button', { name: 'Reintentar' }).click();
    await a.getByRole('status').getByText('Pago registrado').waitFor();
    const { body } = await api(a, 'GET', `/api/v1/finance/payables/${o.id}`);
    expect(body.payments.filter((p: { amount: string }) => p.amount === '500.00')).toHaveLength(1);
  }, 90_000);
});

describe('my day', () => {
  it('lists a payable due tomorrow on the finance card', async () => {
    await a.goto(`${server.baseURL}${TESELA}/mi-dia`);
    const card = a.getByRole('region', { name: /Cobros y pagos próximos/ });
    await card.getByText('Hospedaje del equipo técnico').waitFor();
    await card.getByText('Totales por moneda, sin convertir.').waitFor();
  });
});
