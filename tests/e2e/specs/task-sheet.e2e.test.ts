import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_TSLP as TSLP } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

// The demo week: Tesela Producciones and Acme Eventos.
const PLAN_TASK = '70000000-0000-4000-8000-000000000004'; // pending, one open subtask
const HOTEL_TASK = '70000000-0000-4000-8000-000000000005';
const TENTS_TASK = '70000000-0000-4000-8000-000000000026'; // Acme
const ACME = 'c0000000-0000-4000-8000-000000000002';
const WIDTHS = [1024, 1366, 1920];

let server: RunningServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  // Its own database: these tests comment and edit tasks.
  server = await startServer();
  browser = await openBrowser();
  page = await browser.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function api(method: string, path: string, company = TSLP) {
  const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': company, 'X-CSRF-Token': csrf } });
  return { status: response.status(), body: await response.json() };
}

const openSheet = async (path: string, title: string) => {
  await page.goto(`${server.baseURL}${path}`);
  const sheet = page.getByRole('dialog', { name: title });
  await sheet.getByRole('region', { name: 'Estado' }).waitFor();
  return sheet;
};

describe('task sheet', () => {
  it('asks before deleting with its own two answers in place of the command row', async () => {
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      const sheet = await openSheet(`/c/tesela-producciones/tareas?task=${HOTEL_TASK}`, 'Reservar hotel para el equipo técnico');
      const state = sheet.getByRole('region', { name: 'Estado' });
      await state.getByRole('button', { name: 'Eliminar', exact: true }).click();
      const question = state.getByRole('group', { name: '¿Enviar la tarea a la papelera? Se puede restaurar durante 30 días.' });
      await question.waitFor();
      // The command row, with the «Cancelar» that cancels the task, waits while the question is open.
      expect(await state.getByRole('button').allTextContents()).toEqual(['Eliminar', 'No eliminar']);
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('No eliminar');
      const answer = (await question.getByRole('button', { name: 'No eliminar' }).boundingBox())!;
      expect(answer.x + answer.width).toBeLessThanOrEqual(width);
      await question.getByRole('button', { name: 'No eliminar' }).click();
      await question.waitFor({ state: 'detached' });
      await state.getByRole('button', { name: 'Cancelar', exact: true }).waitFor();
    }
    expect((await api('GET', `/api/v1/tasks/${HOTEL_TASK}`)).body.deletedAt).toBeNull();
    await page.setViewportSize({ width: 1366, height: 800 });
  });

  it('says so when the trash is empty', async () => {
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas?trash=1`);
    await page.getByText('La papelera está vacía.').waitFor();
    expect(await page.getByText('Ninguna tarea coincide con estos filtros').count()).toBe(0);
  });

  it('suggests the company’s people after «@» and mentions the one chosen in place of the letters typed', async () => {
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      const sheet = await openSheet(`/c/acme-eventos/tareas?task=${TENTS_TASK}`, 'Cotizar carpas para feria');
      const field = sheet.getByRole('combobox', { name: 'Comentario' });
      await field.click();
      await field.pressSequentially('Revisa las medidas @Sof');
      const list = page.getByRole('listbox', { name: 'Personas para mencionar' });
      await list.waitFor();
      const options = list.getByRole('option');
      expect(await options.allTextContents()).toEqual(['Sofía Ramírez Luna']);
      expect(await field.getAttribute('aria-expanded')).toBe('true');
      expect(await field.getAttribute('aria-activedescendant')).toBe(await options.first().getAttribute('id'));
      const shown = (await list.boundingBox())!;
      expect(shown.x + shown.width).toBeLessThanOrEqual(width);

      // Escape closes the suggestions, not the sheet; typing on opens them again.
      await page.keyboard.press('Escape');
      await list.waitFor({ state: 'hidden' });
      expect(await field.getAttribute('aria-expanded')).toBe('false');
      await sheet.waitFor();
      await field.press('i');
      await options.first().waitFor();
      await page.keyboard.press(width === 1366 ? 'Tab' : 'Enter');
      expect(await field.inputValue()).toBe('Revisa las medidas @Sofía ');
      await list.waitFor({ state: 'hidden' });
      await sheet.getByText('@Sofía Ramírez Luna').waitFor();
      if (width !== 1920) {
        await field.fill('');
        continue;
      }
      await field.pressSequentially('y avísame');
      await sheet.getByRole('button', { name: 'Comentar' }).click();
      await sheet.getByText('Menciona a Sofía Ramírez Luna').waitFor();
    }
    const comments = (await api('GET', `/api/v1/tasks/${TENTS_TASK}/comments`, ACME)).body.items as {
      body: string;
      mentions: { displayName: string }[];
    }[];
    const mine = comments.find((c) => c.body.startsWith('Revisa las medidas'));
    expect(mine?.body).toBe('Revisa las medidas @Sofía y avísame');
    expect(mine?.mentions.map((m) => m.displayName)).toEqual(['Sofía Ramírez Luna']);
    await page.setViewportSize({ width: 1366, height: 800 });
  });

  it('offers to cancel the open subtasks too, ticked, when cancelling a task that has them', async () => {
    await openSheet(`/c/tesela-producciones/tareas?task=${PLAN_TASK}`, 'Plan de producción del concierto de junio');
    await page.getByRole('region', { name: 'Estado' }).getByRole('button', { name: 'Cancelar', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Cancelar tarea «Plan de producción del concierto de junio»' });
    expect(await dialog.getByRole('checkbox', { name: 'Cancelar también 1 subtarea abierta' }).isChecked()).toBe(true);
    await dialog.getByRole('button', { name: 'Volver' }).click();
  });
});

describe('task sheet without a connection', () => {
  it('says a task never opened here is not kept on this device, and shows an offline edit in the list at once', async () => {
    // Opened once with a connection: its detail is kept.
    await openSheet(`/c/tesela-producciones/tareas?task=${HOTEL_TASK}`, 'Reservar hotel para el equipo técnico');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Reservar hotel para el equipo técnico', exact: true }).waitFor();
    await browser.context.setOffline(true);

    await page.getByRole('button', { name: 'Preparar junta semanal de producción', exact: true }).click();
    const unknown = page.getByRole('dialog', { name: 'Tarea' });
    await unknown.getByText('Esta tarea no está guardada en este equipo. Conéctate para abrirla.').waitFor();
    await unknown.getByRole('button', { name: 'Volver a la lista' }).click();
    await unknown.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Reservar hotel para el equipo técnico', exact: true }).click();
    const sheet = page.getByRole('dialog', { name: 'Reservar hotel para el equipo técnico' });
    await sheet.getByLabel('Título').fill('Reservar hotel junto al foro');
    await sheet.getByRole('button', { name: 'Guardar cambios' }).click();
    // The sheet already carries the new title.
    await page.getByRole('dialog', { name: 'Reservar hotel junto al foro' }).getByText('Guardado en este equipo: se enviará al reconectar.').waitFor();
    await page.keyboard.press('Escape');
    const row = page.getByRole('row', { name: /Reservar hotel junto al foro/ });
    await row.getByText('Por enviar').waitFor();

    await browser.context.setOffline(false);
    await row.getByText('Por enviar').waitFor({ state: 'detached', timeout: 30_000 });
    expect((await api('GET', `/api/v1/tasks/${HOTEL_TASK}`)).body.title).toBe('Reservar hotel junto al foro');
  });
});
