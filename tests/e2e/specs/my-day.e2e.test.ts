import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  // Its own database: these tests change priorities.
  server = await startServer();
  browser = await openBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function as(email: string, path: string): Promise<Page> {
  await browser.context.clearCookies();
  const page = await browser.context.newPage();
  await signIn(page, server.baseURL, email, path);
  return page;
}

const priorityCard = (page: Page) => page.getByRole('region', { name: /^(Prioridades del día|Pendientes de preparar)/ });
const listTitles = async (page: Page) =>
  (await priorityCard(page).locator('.priority-row__text > span:first-child').allTextContents()).map((t) => t.trim());

describe('priorities', () => {
  it('keeps a new order after reload, per company in the corporate view', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/corporativo/mi-dia');
    await priorityCard(page).getByRole('button', { name: 'Subir prioridad 2' }).waitFor();
    const before = await listTitles(page);
    expect(before.slice(0, 2)).toEqual(['Cerrar el escenario del festival', 'Aprobar la cotización de Grupo Lumen']);
    // The last entry of one company cannot be moved into the next company's list.
    const boundary = before.indexOf('Llamar a Grupo Lumen') + 1;
    expect(await priorityCard(page).getByRole('button', { name: `Bajar prioridad ${boundary}` }).isDisabled()).toBe(true);

    await priorityCard(page).getByRole('button', { name: 'Subir prioridad 2' }).click();
    await expect.poll(() => listTitles(page)).toEqual([before[1], before[0], ...before.slice(2)]);

    await page.reload();
    await priorityCard(page).getByRole('button', { name: 'Subir prioridad 2' }).waitFor();
    expect(await listTitles(page)).toEqual([before[1], before[0], ...before.slice(2)]);
    await page.close();
  });

  it('carries yesterday over once', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
    const carry = priorityCard(page).getByRole('button', { name: 'Traer pendientes de ayer' });
    await carry.click();
    await priorityCard(page).getByText('Se trajeron 1 pendientes de ayer.').waitFor();
    await priorityCard(page).getByText('Hablar con el abogado sobre la bodega').waitFor();
    await carry.click();
    await priorityCard(page).getByText('No había pendientes de ayer por traer.').waitFor();
    await page.close();
  });

  it('lets the proposer see a declined proposal and its reason', async () => {
    let page = await as(DEMO_ACCOUNTS.equipo, '/c/acme-eventos/mi-dia');
    await priorityCard(page).getByRole('button', { name: 'Agregar o proponer' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nueva prioridad' });
    await expect.poll(() => dialog.getByLabel('Para').isEnabled()).toBe(true);
    await dialog.getByLabel('Para').selectOption({ label: 'Mariana Ortega Ruiz' });
    await dialog.getByText('Se enviará como propuesta; Mariana Ortega Ruiz decide si la acepta.').waitFor();
    await dialog.getByLabel('Prioridad *').fill('Revisar el plano del salón');
    await dialog.getByRole('button', { name: 'Proponer' }).click();
    await dialog.waitFor({ state: 'detached' });
    await priorityCard(page).getByText('Pendiente de Mariana Ortega Ruiz').waitFor();
    await page.close();

    page = await as(DEMO_ACCOUNTS.direccion, '/c/acme-eventos/mi-dia');
    await priorityCard(page).getByRole('button', { name: 'Declinar propuesta: Revisar el plano del salón' }).click();
    await priorityCard(page).getByLabel('Motivo para declinar Revisar el plano del salón').fill('  Ya lo revisó producción.  ');
    await priorityCard(page).getByRole('button', { name: 'Declinar', exact: true }).click();
    await priorityCard(page).getByText('Revisar el plano del salón').waitFor({ state: 'detached' });
    // The person who declined is told it went through.
    await page.getByText('Propuesta declinada').waitFor();
    await page.getByText('«Revisar el plano del salón»: quien la propuso verá tu motivo.').waitFor();
    await page.close();

    page = await as(DEMO_ACCOUNTS.equipo, '/c/acme-eventos/mi-dia');
    await priorityCard(page).getByText('Declinada por Mariana Ortega Ruiz').waitFor();
    await priorityCard(page).getByText('Motivo: Ya lo revisó producción.').waitFor();
    await page.close();
  });
});
