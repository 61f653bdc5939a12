// Daily closures in real browsers against the real server: drafts created only on request, typed
// notes kept through a refresh and shown against another window's save, sending that saves first
// and freezes, the snapshot filtered for a staff account, reopening by the direction only, and the
// history with its download.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const CORPORATE = '/c/corporativo';
const TESELA = '/c/tesela-producciones';
const ACME = '/c/acme-eventos';

let server: RunningServer;
let direction: Browser;
let assistance: Browser;
let staff: Browser;
let a: Page;
let a2: Page;
let b: Page;
let c: Page;

beforeAll(async () => {
  server = await startServer();
  direction = await openBrowser();
  assistance = await openBrowser();
  staff = await openBrowser();
  a = await direction.context.newPage();
  b = await assistance.context.newPage();
  c = await staff.context.newPage();
  await signIn(a, server.baseURL, DEMO_ACCOUNTS.direccion);
  await signIn(b, server.baseURL, DEMO_ACCOUNTS.asistente);
  await signIn(c, server.baseURL, DEMO_ACCOUNTS.equipo);
  a2 = await direction.context.newPage();
}, 180_000);

afterAll(async () => {
  await direction?.close();
  await assistance?.close();
  await staff?.close();
  await server?.stop();
});

const tab = (page: Page, company: string) => page.getByRole('tab', { name: new RegExp(company) });
const notes = (page: Page) => page.getByLabel('Notas para Dirección');
const open = async (page: Page, path: string) => {
  await page.goto(`${server.baseURL}${path}`);
  await page.getByRole('heading', { name: /^Cierre del/ }).first().waitFor();
};
/** What the window does when the person comes back to it. */
const refocus = async (page: Page) => {
  await page.bringToFront();
  await page.evaluate(() => window.dispatchEvent(new Event('visibilitychange')));
};

describe('daily closures', () => {
  it('creates the drafts only when asked, for every missing company', async () => {
    await open(a, `${CORPORATE}/mi-dia/cierre`);
    const create = a.getByRole('button', { name: 'Crear los borradores (3 empresas)' });
    await create.waitFor();
    await a.reload();
    await create.waitFor();
    for (const name of ['Acme Eventos', 'Costa Azul Viajes', 'Tesela Producciones']) await expect.poll(() => tab(a, name).textContent()).toContain('Sin crear');
    await create.click();
    for (const name of ['Acme Eventos', 'Costa Azul Viajes', 'Tesela Producciones']) await expect.poll(() => tab(a, name).textContent()).toContain('Borrador');
    await expect.poll(() => create.count()).toBe(0);

    // Arrow keys move between the companies and write the choice in the address.
    await tab(a, 'Acme Eventos').focus();
    await a.keyboard.press('ArrowRight');
    await a.waitForURL(/empresa=costa-azul-viajes/);
    expect(await tab(a, 'Costa Azul Viajes').evaluate((el) => el === document.activeElement)).toBe(true);
  });

  it('keeps typed notes through a refresh and shows another window’s save as a conflict', async () => {
    await open(a, `${CORPORATE}/mi-dia/cierre?empresa=tesela-producciones`);
    await notes(a).fill('Escrito sin guardar');
    await a.getByRole('button', { name: 'Actualizar datos' }).click();
    await a.getByText(/Datos calculados a las/).waitFor();
    await expect.poll(() => a.getByRole('button', { name: 'Actualizar datos' }).isEnabled()).toBe(true);
    expect(await notes(a).inputValue()).toBe('Escrito sin guardar');
    expect(await a.getByText('Alguien más modificó este registro mientras editabas.').count()).toBe(0);

    await open(a2, `${CORPORATE}/mi-dia/cierre?empresa=tesela-producciones`);
    await notes(a2).fill('Texto de la otra ventana');
    await notes(a).fill('Versión de A');
    await a.getByRole('button', { name: 'Guardar borrador' }).click();
    await a.getByText('Borrador guardado.').waitFor();

    await refocus(a2);
    await a2.getByText('Alguien más modificó este registro mientras editabas.').waitFor();
    expect(await a2.getByRole('button', { name: 'Enviar a Dirección' }).isDisabled()).toBe(true);
    await a2.getByRole('button', { name: 'Usar la versión actual' }).click();
    expect(await notes(a2).inputValue()).toBe('Versión de A');
  });

  it('saves unsaved notes before sending, freezes the closure and tells a window still on the draft', async () => {
    await notes(a).fill('Notas finales sin guardar');
    await a.getByRole('button', { name: 'Enviar a Dirección' }).click();
    await a.getByText('Cierre enviado a Dirección.').waitFor();
    await a.getByText('El contenido quedó congelado al enviarse. Para cambiarlo hay que reabrir el cierre desde su detalle.').waitFor();
    expect(await notes(a).inputValue()).toBe('Notas finales sin guardar');
    await expect.poll(() => tab(a, 'Tesela Producciones').textContent()).toContain('Enviado');

    await notes(a2).fill('Cambio tardío');
    await a2.getByRole('button', { name: 'Guardar borrador' }).click();
    await a2.getByText('Este cierre ya cambió de estado; se muestra el estado actual.').waitFor();
    await a2.getByText('El contenido quedó congelado al enviarse.', { exact: false }).waitFor();
  });

  it('shows staff the payments as not permitted and still lists the proposed priorities', async () => {
    await open(c, `${ACME}/mi-dia/cierre`);
    const payments = c.getByRole('region', { name: 'Cobros registrados' });
    await payments.getByText('No tienes permiso para ver esta sección.').waitFor();
    await c.getByText('No tienes permiso para ver las aprobaciones.').waitFor();
    await c.getByText('Prioridad propuesta: Inventario de mantelería (para Sofía Ramírez Luna, propuso Julián Pérez Soto)').waitFor();
  });

  it('lets the direction reopen with a reason, and hides reopening from an assistant who did not send it', async () => {
    await open(a, `${TESELA}/mi-dia/cierre`);
    await a.getByRole('link', { name: 'Ver detalle' }).click();
    await a.getByRole('heading', { name: 'Revisión' }).waitFor();
    const detailPath = new URL(a.url()).pathname;

    await open(b, detailPath);
    await b.getByText('Notas finales sin guardar').waitFor();
    expect(await b.getByRole('button', { name: 'Reabrir' }).count()).toBe(0);

    await a.getByRole('button', { name: 'Reabrir' }).click();
    const reopen = a.getByRole('button', { name: 'Reabrir' });
    expect(await reopen.isDisabled()).toBe(true);
    await a.getByLabel('Motivo para reabrir *').fill('Falta el pago del audio.');
    await reopen.click();
    await a.getByText('Cierre reabierto como borrador.').waitFor();
    await a.getByText('Reabierto 1 vez.').waitFor();
  });

  it('lists sent closures before newer reviewed ones and downloads under the server’s name', async () => {
    await a.goto(`${server.baseURL}${TESELA}/mi-dia/cierres?estado=submitted`);
    await a.getByRole('table', { name: 'Cierres del día' }).waitFor();
    await a.goto(`${server.baseURL}${TESELA}/mi-dia/cierres`);
    const rows = a.getByRole('table', { name: 'Cierres del día' }).getByRole('row');
    await rows.nth(1).waitFor();
    const statuses = await rows.evaluateAll((trs) => trs.slice(1).map((tr) => tr.children[2]?.textContent ?? ''));
    const firstReviewed = statuses.indexOf('Revisado');
    expect(statuses.lastIndexOf('Enviado')).toBeLessThan(firstReviewed);
    const sentDate = await rows.nth(statuses.indexOf('Enviado') + 1).locator('td').first().textContent();
    const reviewedDate = await rows.nth(firstReviewed + 1).locator('td').first().textContent();
    expect(sentDate).not.toBe(reviewedDate);

    await rows.nth(firstReviewed + 1).getByRole('link').click();
    await a.getByRole('button', { name: 'Descargar .md' }).waitFor();
    const [download] = await Promise.all([a.waitForEvent('download'), a.getByRole('button', { name: 'Descargar .md' }).click()]);
    expect(download.suggestedFilename()).toMatch(/^cierre-TSLP-\d{4}-\d{2}-\d{2}\.md$/);
  });
});
