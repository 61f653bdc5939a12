// Approvals between direction and assistance in two browsers against the real server: the exact
// discount preview, decisions refused on changed or already decided requests, a fingerprint that no
// longer matches, no decisions offline, and the request in both people's My Day.
import { randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const { tslp: TSLP } = DEMO_IDS;
const TESELA = '/c/tesela-producciones';
const BASE = '/api/v1/approvals';
const DIRECTOR = 'Mariana Ortega Ruiz';

let server: RunningServer;
let direction: Browser;
let assistance: Browser;
let a: Page;
let b: Page;

beforeAll(async () => {
  server = await startServer();
  direction = await openBrowser();
  assistance = await openBrowser();
  a = await direction.context.newPage();
  b = await assistance.context.newPage();
  await signIn(a, server.baseURL, DEMO_ACCOUNTS.direccion);
  await signIn(b, server.baseURL, DEMO_ACCOUNTS.asistente);
}, 120_000);

afterAll(async () => {
  await direction?.close();
  await assistance?.close();
  await server?.stop();
});

/** A call with the session of the browser the page belongs to. */
async function api(page: Page, method: string, path: string, data?: unknown) {
  const csrf = (await page.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': TSLP, 'X-CSRF-Token': csrf }, data });
  const text = await response.text();
  return { status: response.status(), body: text ? JSON.parse(text) : null };
}

/** A payment below every policy's bound: the general director decides it. */
async function newPayment(title: string): Promise<{ id: string; version: number }> {
  const made = await api(b, 'POST', BASE, {
    subjectType: 'payment',
    title,
    summary: 'Anticipo del audio para el evento.',
    amount: '12500.00',
    currency: 'MXN',
    idempotencyKey: randomUUID(),
    proposal: { payee: 'Audio Norte', concept: 'Anticipo', dueOn: '2027-01-15', method: 'transfer' },
  });
  expect(made.status, JSON.stringify(made.body)).toBe(201);
  return made.body;
}

const openDetail = async (page: Page, id: string) => {
  await page.goto(`${server.baseURL}${TESELA}/aprobaciones/${id}`);
  await page.getByRole('heading', { name: 'Propuesta' }).waitFor();
};
const approveButton = (page: Page) => page.getByRole('button', { name: 'Aprobar esta versión' });
const rejectButton = (page: Page) => page.getByRole('button', { name: 'Rechazar' });
const comment = (page: Page) => page.getByLabel('Comentario (obligatorio para rechazar)');

describe('approvals', () => {
  it('previews the discount exactly, even for the largest base, and a double submit creates one request', async () => {
    await b.goto(`${server.baseURL}${TESELA}/aprobaciones`);
    await b.getByRole('button', { name: 'Nueva solicitud' }).first().click();
    const dialog = b.getByRole('dialog', { name: 'Nueva solicitud de aprobación' });
    await dialog.getByLabel('Descuento', { exact: true }).check();
    await dialog.getByText('Escribe el monto base y el porcentaje para ver el descuento.').waitFor();
    await dialog.getByLabel('Monto base').fill('1000.00');
    await dialog.getByLabel('Descuento (%)').fill('15');
    await dialog.getByText('Descuento 150.00 · Monto final 850.00 (cálculo informativo)').waitFor();
    await dialog.getByLabel('Monto base').fill('9999999999999999.99');
    await dialog.getByLabel('Descuento (%)').fill('33.3333');
    await dialog.getByText('Descuento 3333330000000000.00 · Monto final 6666669999999999.99 (cálculo informativo)').waitFor();

    await dialog.getByLabel('Descuento (%)').fill('0');
    await dialog.getByRole('button', { name: 'Solicitar aprobación' }).click();
    const problems = dialog.getByRole('alert').filter({ hasText: 'Revisa la solicitud' });
    await problems.waitFor();
    for (const text of ['Escribe un título.', 'Escribe un resumen.', 'Porcentaje entre 0 y 100.', 'Indica el cliente.', 'Indica el motivo.'])
      expect(await problems.getByText(text, { exact: true }).count()).toBe(1);

    const title = `Descuento de prueba ${randomUUID().slice(0, 8)}`;
    await dialog.getByLabel('Título').fill(title);
    await dialog.getByLabel('Cliente').fill('Grupo Marítimo');
    await dialog.getByLabel('Monto base').fill('1000.00');
    await dialog.getByLabel('Descuento (%)').fill('15');
    await dialog.getByLabel('Motivo').fill('Cliente recurrente.');
    await dialog.getByLabel('Resumen').fill('Descuento por volumen.');
    await dialog.getByRole('button', { name: 'Solicitar aprobación' }).dblclick();
    await b.waitForURL(new RegExp(`${TESELA}/aprobaciones/[0-9a-f-]{36}$`));
    await b.getByRole('heading', { name: title }).waitFor();
    const mine = await api(b, 'GET', `${BASE}?view=mine&limit=50`);
    expect(mine.body.items.filter((i: { title: string }) => i.title === title)).toHaveLength(1);
  });

  it('refuses an approval on a request that gained evidence meanwhile, keeping the comment until it is reloaded', async () => {
    const request = await newPayment('Pago con evidencia nueva');
    await openDetail(a, request.id);
    await comment(a).fill('ok revisado');
    const added = await api(b, 'POST', `${BASE}/${request.id}/evidence`, { kind: 'note', note: 'Cotización del proveedor adjunta.', version: request.version });
    expect(added.status).toBeLessThan(300);

    await approveButton(a).click();
    await a.getByText('La solicitud cambió mientras la revisabas').waitFor();
    await a.getByText('Se agregó o retiró evidencia. Revisa de nuevo antes de decidir.').waitFor();
    expect(await comment(a).inputValue()).toBe('ok revisado');
    expect(await approveButton(a).isDisabled()).toBe(true);
    expect(await rejectButton(a).isDisabled()).toBe(true);

    await a.getByRole('button', { name: 'Recargar y revisar' }).click();
    await a.getByText('Cotización del proveedor adjunta.').waitFor();
    await expect.poll(() => approveButton(a).isDisabled()).toBe(false);
    expect(await comment(a).inputValue()).toBe('ok revisado');
    await approveButton(a).click();
    await a.getByText(`Aprobada por ${DIRECTOR}`).waitFor();
  });

  it('tells the second approver who approved first and when', async () => {
    const request = await newPayment('Pago con dos revisores');
    const second = await direction.context.newPage();
    try {
      await openDetail(a, request.id);
      await openDetail(second, request.id);
      await approveButton(a).click();
      await a.getByText(`Aprobada por ${DIRECTOR}`).waitFor();
      await approveButton(second).click();
      const notice = second.getByText(new RegExp(`^Esta solicitud ya fue aprobada por ${DIRECTOR} el .+, \\d{2}:\\d{2}$`));
      await notice.waitFor();
    } finally {
      await second.close();
    }
  });

  it('leaves a request approved on a wrong fingerprint without validity', async () => {
    const request = await newPayment('Pago con huella ajena');
    const current = (await api(a, 'GET', `${BASE}/${request.id}`)).body;
    const refused = await api(a, 'POST', `${BASE}/${request.id}/approve`, { version: current.version, subjectVersion: current.subjectVersion, subjectHash: 'f'.repeat(64) });
    expect(refused).toMatchObject({ status: 409, body: { code: 'APPROVAL_STALE' } });
    await openDetail(a, request.id);
    await a.getByText('Esta aprobación ya no autoriza nada: la propuesta no coincide con su huella.').waitFor();
    expect(await a.locator('.badge', { hasText: 'Sin validez' }).count()).toBeGreaterThan(0);
    expect(await approveButton(a).count()).toBe(0);
  });

  it('takes no decision offline', async () => {
    const request = await newPayment('Pago sin conexión');
    await openDetail(a, request.id);
    await comment(a).fill('revisado sin red');
    await direction.context.setOffline(true);
    try {
      await a.getByText('Sin conexión: no se puede registrar la decisión.').waitFor();
      expect(await approveButton(a).isDisabled()).toBe(true);
      expect(await rejectButton(a).isDisabled()).toBe(true);
    } finally {
      await direction.context.setOffline(false);
    }
  });

  it('creates one request from the corporate view on a double click and opens it in its company', async () => {
    const title = `Pago corporativo ${randomUUID().slice(0, 8)}`;
    await a.goto(`${server.baseURL}/c/corporativo/aprobaciones`);
    await a.getByRole('button', { name: 'Nueva solicitud' }).first().click();
    const dialog = a.getByRole('dialog', { name: 'Nueva solicitud de aprobación' });
    await dialog.getByLabel('Empresa').selectOption({ label: 'Tesela Producciones' });
    await dialog.getByLabel('Título').fill(title);
    await dialog.getByLabel('Beneficiario').fill('Luces del Bajío');
    await dialog.getByLabel('Concepto').fill('Renta de iluminación');
    await dialog.getByLabel('Monto', { exact: true }).fill('9800');
    await dialog.getByLabel('Vence').fill('2027-02-01');
    await dialog.getByLabel('Resumen').fill('Iluminación del evento de febrero.');
    await dialog.getByText('Sin política aplicable: decide Director General (regla por omisión).').waitFor();
    await dialog.getByRole('button', { name: 'Solicitar aprobación' }).dblclick();
    await a.waitForURL(new RegExp(`${TESELA}/aprobaciones/[0-9a-f-]{36}$`));
    await a.getByRole('heading', { name: title }).waitFor();
    const mine = await api(a, 'GET', `${BASE}?view=mine&limit=50`);
    expect(mine.body.items.filter((i: { title: string }) => i.title === title)).toHaveLength(1);
  });

  it('hides self-approval without a policy and marks it under one that allows it', async () => {
    const own = await api(a, 'POST', BASE, {
      subjectType: 'payment', title: 'Pago propio', summary: 'Viáticos.', amount: '8000', currency: 'MXN', idempotencyKey: randomUUID(),
      proposal: { payee: 'Equipo', concept: 'Viáticos', dueOn: '2027-01-20', method: 'cash' },
    });
    await openDetail(a, own.body.id);
    await a.getByText('(regla por omisión)').waitFor();
    expect(await a.getByRole('heading', { name: 'Decisión' }).count()).toBe(0);

    const discount = await api(a, 'POST', BASE, {
      subjectType: 'discount', title: 'Descuento propio', summary: 'Cliente nuevo.', currency: 'MXN', discountPct: '10', idempotencyKey: randomUUID(),
      proposal: { baseAmount: '5000', discountAmount: '500.00', finalAmount: '4500.00', counterparty: 'UVC', reason: 'Primer evento' },
    });
    await openDetail(a, discount.body.id);
    await a.getByText('Estás aprobando una solicitud preparada por ti; quedará marcada como autoaprobación.').waitFor();
    await approveButton(a).click();
    await a.getByText('Autoaprobación (la preparó quien decidió).').waitFor();
  });

  it('tests the policies and changes one without touching a request made under it', async () => {
    await a.goto(`${server.baseURL}${TESELA}/aprobaciones/politicas`);
    const table = a.getByRole('table', { name: 'Políticas de autorización' });
    await table.getByRole('row', { name: /Pagos grandes/ }).getByText('≥ $50,000.00 MXN').waitFor();
    const tester = a.getByRole('region', { name: 'Probar' });
    await tester.getByLabel('Monto').fill('60000');
    await tester.getByRole('button', { name: 'Probar' }).click();
    await tester.getByText('Requiere aprobación de Director de Finanzas según la política «Pagos grandes».').waitFor();
    await tester.getByLabel('Monto').fill('40000');
    await tester.getByRole('button', { name: 'Probar' }).click();
    await tester.getByText('Sin política aplicable: decide Director General (regla por omisión).').waitFor();

    await a.getByRole('button', { name: 'Nueva política' }).click();
    let dialog = a.getByRole('dialog', { name: 'Nueva política de autorización' });
    await dialog.getByLabel('Nombre').fill('Pagos de gira');
    await dialog.getByLabel('Prioridad').fill('0');
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    await dialog.getByText('La prioridad va de 1 a 1000.').waitFor();
    await dialog.getByLabel('Prioridad').fill('20');
    await dialog.getByLabel('Monto desde').fill('20000');
    await dialog.getByLabel('Monto menor a').fill('30000');
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    await dialog.waitFor({ state: 'detached' });
    await table.getByRole('row', { name: /Pagos de gira/ }).getByText('≥ $20,000.00 MXN y < $30,000.00 MXN').waitFor();

    const made = await api(b, 'POST', BASE, {
      subjectType: 'payment', title: 'Pago de gira', summary: 'Transporte.', amount: '25000', currency: 'MXN', idempotencyKey: randomUUID(),
      proposal: { payee: 'Autobuses', concept: 'Transporte', dueOn: '2027-03-01', method: 'transfer' },
    });
    expect(made.body.policy.name).toBe('Pagos de gira');

    await table.getByRole('button', { name: 'Editar Pagos de gira' }).click();
    dialog = a.getByRole('dialog', { name: 'Editar política' });
    await dialog.getByLabel('Nombre').fill('Pagos de gira 2027');
    await dialog.getByLabel('Decide').selectOption({ label: 'Director de Finanzas' });
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    await dialog.waitFor({ state: 'detached' });
    await table.getByRole('row', { name: /Pagos de gira 2027/ }).getByText('Director de Finanzas').waitFor();

    await openDetail(a, made.body.id);
    await a.getByText('Decide: Director General').waitFor();
    await a.getByText('(política «Pagos de gira»)').waitFor();
  });

  it("shows a pending request in the approver's and in the requester's My Day", async () => {
    const title = `Pago para Mi día ${randomUUID().slice(0, 8)}`;
    await newPayment(title);
    await a.goto(`${server.baseURL}${TESELA}/mi-dia`);
    await a.getByRole('region', { name: 'Aprobaciones pendientes' }).getByText(title).waitFor();
    await b.goto(`${server.baseURL}${TESELA}/mi-dia`);
    await b.getByRole('region', { name: 'Mis solicitudes de aprobación' }).getByText(title).waitFor();
  });
});
