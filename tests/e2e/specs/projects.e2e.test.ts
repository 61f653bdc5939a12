import { randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const { tslp: TSLP, acme: ACME, equipo: EQUIPO, direccion: DIRECCION } = DEMO_IDS;
const TESELA = '/c/tesela-producciones';
/** The demo's restricted Acme project, of which the staff account is not a member. */
const RESTRICTED = '00000000-0000-4000-8000-000000007009';
const NOT_FOUND = 'Este registro no existe o no tienes acceso.';

let server: RunningServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  server = await startServer();
  browser = await openBrowser();
  // What the page sends, read before it leaves: the bodies of fetched Requests are not in the protocol.
  await browser.context.addInitScript(() => {
    const sent: { url: string; body: string; company: string | null }[] = [];
    (window as unknown as { __sent: typeof sent }).__sent = sent;
    const original = window.fetch.bind(window);
    window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
      if (input instanceof Request && input.method !== 'GET')
        sent.push({ url: input.url, body: await input.clone().text(), company: input.headers.get('X-Company-Id') });
      return original(input, init);
    };
  });
  page = await browser.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function api(method: string, path: string, company: string, data?: unknown) {
  const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const headers: Record<string, string> = { 'X-Company-Id': company, 'X-CSRF-Token': csrf };
  if (method === 'POST') headers['Idempotency-Key'] = randomUUID();
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers, data });
  return { status: response.status(), body: response.status() === 204 ? null : await response.json() };
}

async function newProject(name: string, company = TSLP) {
  const res = await api('POST', '/api/v1/projects', company, { name, status: 'active' });
  expect(res.status).toBe(201);
  return res.body as { id: string; version: number };
}

/** Tasks of a project in the given states. */
async function tasks(projectId: string, states: Record<'done' | 'pending' | 'cancelled', number>, company = TSLP) {
  for (const [state, n] of Object.entries(states))
    for (let i = 0; i < n; i++) {
      const t = (await api('POST', '/api/v1/tasks', company, { title: `${state} ${i}`, projectId, assigneeId: DIRECCION })).body;
      if (state === 'done') expect((await api('POST', `/api/v1/tasks/${t.id}/complete`, company, { version: t.version })).status).toBe(200);
      if (state === 'cancelled') expect((await api('POST', `/api/v1/tasks/${t.id}/cancel`, company, { version: t.version, reason: 'Ya no' })).status).toBe(200);
    }
}

const open = (id: string, tab = '') => page.goto(`${server.baseURL}${TESELA}/proyectos/${id}${tab ? `?tab=${tab}` : ''}`);

describe('projects', () => {
  it('warns about open tasks when closing, and cancels a project with its tasks only when asked', async () => {
    const p = await newProject('Cierre con pendientes');
    await tasks(p.id, { done: 0, pending: 1, cancelled: 0 });
    await open(p.id);
    await page.getByRole('button', { name: 'Cerrar proyecto' }).click();
    const close = page.getByRole('dialog', { name: 'Cerrar «Cierre con pendientes»' });
    await close.getByLabel('Resultados y pendientes').fill('Entregado');
    await close.getByRole('button', { name: 'Cerrar proyecto' }).click();
    await close.getByText('Hay 1 tarea abierta.').waitFor();
    await close.getByRole('link', { name: 'Ver tareas abiertas' }).waitFor();
    await close.getByRole('button', { name: 'Volver' }).click();

    await page.getByRole('button', { name: 'Cancelar proyecto' }).click();
    const cancel = page.getByRole('dialog', { name: 'Cancelar «Cierre con pendientes»' });
    await cancel.getByLabel('Motivo').fill('El cliente se retiró');
    const box = cancel.getByLabel('Cancelar también sus tareas abiertas (1)');
    await box.waitFor();
    // The project's own counts are what the page knew: without the box the server refuses.
    await cancel.getByRole('button', { name: 'Cancelar proyecto' }).click();
    await cancel.getByText('Márcala(s) para cancelarlas con el proyecto o termínalas antes.').waitFor();
    await box.check();
    await cancel.getByRole('button', { name: 'Cancelar proyecto' }).click();
    await cancel.waitFor({ state: 'detached' });
    await page.locator('.project-head').getByText('Cancelado').waitFor();
    await page.getByRole('tab', { name: 'Tareas' }).click();
    await page.getByLabel('Estado').selectOption('all');
    await page.getByRole('row', { name: /pending 0/ }).getByText('Cancelada').waitFor();
  });

  it('hides a restricted project from staff outside it until they join', async () => {
    const staff = await openBrowser();
    try {
      const other = await staff.context.newPage();
      await signIn(other, server.baseURL, DEMO_ACCOUNTS.equipo);
      await other.goto(`${server.baseURL}/c/acme-eventos/proyectos`);
      await other.getByRole('table', { name: 'Proyectos' }).waitFor();
      expect(await other.getByRole('link', { name: 'Renovación de seguros y mobiliario' }).count()).toBe(0);
      await other.goto(`${server.baseURL}/c/acme-eventos/proyectos/${RESTRICTED}`);
      await other.getByText(NOT_FOUND).waitFor();

      expect((await api('POST', `/api/v1/projects/${RESTRICTED}/members`, ACME, { userId: EQUIPO })).status).toBe(200);
      await other.goto(`${server.baseURL}/c/acme-eventos/proyectos`);
      await other.getByRole('link', { name: 'Renovación de seguros y mobiliario' }).click();
      await other.getByRole('heading', { name: 'Renovación de seguros y mobiliario' }).waitFor();
    } finally {
      await api('DELETE', `/api/v1/projects/${RESTRICTED}/members/${EQUIPO}`, ACME);
      await staff.close();
    }
  });

  it('creates a task of the project from its tasks tab, and the task form lists the project', async () => {
    const p = await newProject('Con tareas propias');
    await open(p.id, 'tareas');
    await page.getByRole('button', { name: 'Nueva tarea' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nueva tarea' });
    const selector = dialog.getByLabel('Proyecto');
    await expect.poll(() => selector.locator('option:checked').textContent()).toMatch(/Con tareas propias$/);
    await dialog.getByLabel('Título').fill('Reservar foro');
    await dialog.getByRole('button', { name: 'Crear tarea' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect
      .poll(async () => (await api('GET', `/api/v1/tasks?projectId=${p.id}`, TSLP)).body.items.map((t: { title: string }) => t.title))
      .toEqual(['Reservar foro']);
  });

  it('counts finished tasks without the cancelled ones, in the summary and in the list', async () => {
    const a = await newProject('Avance con canceladas');
    await tasks(a.id, { done: 3, pending: 2, cancelled: 4 });
    const b = await newProject('Diez tareas');
    await tasks(b.id, { done: 6, pending: 4, cancelled: 0 });
    await open(a.id);
    await page.getByText('3/5 tareas terminadas').waitFor();
    await page.goto(`${server.baseURL}${TESELA}/proyectos?q=Diez`);
    await page.getByRole('row', { name: /Diez tareas/ }).getByRole('cell', { name: '6/10' }).waitFor();
  });

  it('refuses a budget with commas and shows a saved one grouped, then trashes and restores', async () => {
    await page.goto(`${server.baseURL}${TESELA}/proyectos`);
    await page.getByRole('button', { name: 'Nuevo proyecto' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nuevo proyecto' });
    await dialog.getByLabel('Nombre').fill('Gira con presupuesto');
    await dialog.getByLabel('Presupuesto indicado').fill('1,000');
    await dialog.getByRole('button', { name: 'Crear proyecto' }).click();
    await dialog.getByText('El presupuesto debe ser un monto con hasta dos decimales (sin comas).').waitFor();
    await dialog.getByLabel('Presupuesto indicado').fill('180000');
    await dialog.getByRole('button', { name: 'Crear proyecto' }).click();
    await page.waitForURL(/\/proyectos\/[0-9a-f-]{36}/);
    await page.getByText('180,000.00 MXN').waitFor();

    await page.getByRole('button', { name: 'Eliminar' }).click();
    await page.getByRole('group', { name: '¿Enviar el proyecto a la papelera? Se puede restaurar durante 30 días.' }).getByRole('button', { name: 'Eliminar' }).click();
    await page.getByText('En la papelera').waitFor();
    await page.getByRole('button', { name: 'Restaurar' }).click();
    await page.getByText('En la papelera').waitFor({ state: 'detached' });
  });

  it('moves between tabs with the arrow keys, each kept in the address', async () => {
    const p = await newProject('Pestañas');
    await open(p.id);
    const tabs = page.getByRole('navigation', { name: 'Secciones del proyecto' });
    await tabs.getByRole('tab', { name: 'Resumen', selected: true }).focus();
    await page.keyboard.press('ArrowRight');
    await page.waitForURL(/tab=tareas/);
    await page.keyboard.press('ArrowRight');
    await page.waitForURL(/tab=documentos/);
    await page.getByText('El expediente de este proyecto aún no tiene documentos.').waitFor();
    await page.getByText('Sin otros documentos vinculados.').waitFor();
    await page.keyboard.press('ArrowRight');
    await page.waitForURL(/tab=agenda/);
    await page.getByText('No hay eventos ligados en estas fechas.').waitFor();
    await page.getByRole('link', { name: 'Agendar para este proyecto' }).waitFor();
    await page.keyboard.press('End');
    await page.waitForURL(/tab=actividad/);
    await page.getByText('creó el proyecto.').waitFor();
    // An unknown tab falls back to the first one shown.
    await open(p.id, 'nada');
    await tabs.getByRole('tab', { name: 'Resumen', selected: true }).waitFor();
  });

  it('lists the events linked to the project and opens one in the agenda', async () => {
    const p = await newProject('Con agenda');
    const startsAt = new Date(Date.now() + 3 * 86_400_000);
    const event = {
      calendarId: '50000000-0000-4000-8000-000000000002',
      kind: 'meeting',
      title: 'Visita al foro',
      allDay: false,
      startsAt: startsAt.toISOString(),
      endsAt: new Date(startsAt.getTime() + 3_600_000).toISOString(),
      timezone: 'America/Mexico_City',
      responsibleUserId: DIRECCION,
      reminderOffsetsMinutes: [],
      attendees: [],
    };
    expect((await api('POST', '/api/v1/calendar/events', TSLP, { ...event, projectId: p.id })).status).toBe(201);
    expect((await api('POST', '/api/v1/calendar/events', TSLP, { ...event, title: 'Sin proyecto' })).status).toBe(201);
    await open(p.id, 'agenda');
    const link = page.getByRole('link', { name: 'Visita al foro' });
    await link.waitFor();
    expect(await page.getByRole('link', { name: 'Sin proyecto' }).count()).toBe(0);
    expect(await page.getByRole('listitem').filter({ has: link }).innerText()).toContain('Mariana Ortega Ruiz');
    await link.click();
    await page.waitForURL(/\/agenda\?.*evento=/);
  });

  it('keeps a comment written offline and posts it once on reconnecting', async () => {
    const p = await newProject('Comentarios sin conexión');
    await open(p.id);
    await page.getByRole('heading', { name: 'Comentarios del proyecto' }).waitFor();
    await browser.context.setOffline(true);
    try {
      // Other project writes wait for the connection.
      await expect.poll(() => page.getByRole('button', { name: 'Pausar' }).isDisabled()).toBe(true);
      await page.getByLabel('Comentario', { exact: true }).fill('Escrito sin red');
      await page.getByRole('button', { name: 'Comentar' }).click();
      await page.getByRole('list', { name: 'Comentarios por enviar' }).getByText('Escrito sin red').waitFor();
    } finally {
      await browser.context.setOffline(false);
    }
    await expect
      .poll(async () => (await api('GET', `/api/v1/projects/${p.id}/comments`, TSLP)).body.items.map((c: { body: string }) => c.body), { timeout: 30_000 })
      .toEqual(['Escrito sin red']);
    await page.waitForTimeout(1000);
    expect((await api('GET', `/api/v1/projects/${p.id}/comments`, TSLP)).body.items).toHaveLength(1);
  });

  it('asks for the company in the corporate view and sends the request to it', async () => {
    await page.goto(`${server.baseURL}/c/corporativo/proyectos`);
    await page.getByRole('button', { name: 'Nuevo proyecto' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nuevo proyecto' });
    await dialog.getByLabel('Nombre').fill('Proyecto corporativo');
    await dialog.getByRole('button', { name: 'Crear proyecto' }).click();
    await dialog.getByText('Elige la empresa del proyecto.').waitFor();
    await dialog.getByLabel('Empresa').selectOption({ label: 'Acme Eventos' });
    await dialog.getByRole('button', { name: 'Crear proyecto' }).click();
    await page.waitForURL(/\/proyectos\/[0-9a-f-]{36}/);
    const sent = await page.evaluate(() => (window as unknown as { __sent: { url: string; company: string | null }[] }).__sent);
    expect(sent.filter((s) => new URL(s.url).pathname === '/api/v1/projects').at(-1)?.company).toBe(ACME);
  });
});
