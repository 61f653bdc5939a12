// The agenda in a real browser whose machine is in New York during the week its clock moves
// (8 March 2026): everything stays in Mexico City time.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { savedOffline } from '../support/offline.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const { tslp: TSLP, direccion: DIRECCION, asistente: ASISTENTE } = DEMO_IDS;
const TESELA = '/c/tesela-producciones';
const EVENTS = '/api/v1/calendar/events';
const OFFICE = '50000000-0000-4000-8000-000000000001';

let server: RunningServer;
let direction: Browser;
let assistant: Browser;
let page: Page;
let other: Page;

beforeAll(async () => {
  server = await startServer();
  direction = await openBrowser({ timezoneId: 'America/New_York' });
  assistant = await openBrowser({ timezoneId: 'America/New_York' });
  page = await direction.context.newPage();
  other = await assistant.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
  await signIn(other, server.baseURL, DEMO_ACCOUNTS.asistente);
});
afterAll(async () => {
  await direction?.close();
  await assistant?.close();
  await server?.stop();
});

async function api(p: Page, method: string, path: string, data?: unknown) {
  const csrf = (await p.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await p.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': TSLP, 'X-CSRF-Token': csrf }, data });
  const text = await response.text();
  return { status: response.status(), body: text ? JSON.parse(text) : null };
}

const event = (title: string, startsAt: string, endsAt: string, extra: Record<string, unknown> = {}) => ({
  calendarId: OFFICE,
  kind: 'meeting',
  title,
  allDay: false,
  startsAt,
  endsAt,
  timezone: 'America/Mexico_City',
  responsibleUserId: DIRECCION,
  reminderOffsetsMinutes: [],
  attendees: [],
  ...extra,
});
async function create(p: Page, body: Record<string, unknown>) {
  const r = await api(p, 'POST', EVENTS, body);
  expect(r.status, JSON.stringify(r.body)).toBe(201);
  return r.body;
}

const card = (p: Page, name: string | RegExp) => p.getByRole('button', { name });

describe('agenda', () => {
  it('shows a night event on both days in week, day, list and My Day, whatever the machine’s zone', async () => {
    await create(page, event('Montaje nocturno de prueba', '2026-03-09T22:00:00-06:00', '2026-03-10T02:00:00-06:00'));
    await page.goto(`${server.baseURL}${TESELA}/agenda?vista=semana&fecha=2026-03-09`);
    await card(page, '22:00 a 24:00, Montaje nocturno de prueba, Tesela Producciones, responsable Mariana Ortega Ruiz').waitFor();
    await card(page, '00:00 a 02:00, Montaje nocturno de prueba, Tesela Producciones, responsable Mariana Ortega Ruiz').waitFor();
    expect(await page.locator('[data-day="2026-03-09"]').getByRole('button', { name: /^22:00 a 24:00, Montaje/ }).count()).toBe(1);
    expect(await page.locator('[data-day="2026-03-10"]').getByRole('button', { name: /^00:00 a 02:00, Montaje/ }).count()).toBe(1);

    for (const [day, time] of [['2026-03-09', '22:00 a 24:00'], ['2026-03-10', '00:00 a 02:00']]) {
      await page.goto(`${server.baseURL}${TESELA}/agenda?vista=dia&fecha=${day}`);
      await card(page, new RegExp(`^${time}, Montaje nocturno de prueba`)).waitFor();
    }
    await page.goto(`${server.baseURL}${TESELA}/agenda?vista=lista&fecha=2026-03-09`);
    for (const [heading, time] of [['lunes, 9 de marzo de 2026', '22:00–24:00'], ['martes, 10 de marzo de 2026', '00:00–02:00']]) {
      const group = page.getByRole('region', { name: heading });
      await group.waitFor();
      expect(await group.getByRole('row', { name: new RegExp(`${time}.*Montaje nocturno de prueba`) }).count()).toBe(1);
    }
    for (const [day, time] of [['2026-03-09', '22:00–24:00'], ['2026-03-10', '00:00–02:00']]) {
      await page.goto(`${server.baseURL}${TESELA}/mi-dia?fecha=${day}`);
      const agenda = page.getByRole('region', { name: /Agenda del día/ });
      await agenda.getByText('Montaje nocturno de prueba').waitFor();
      expect(await agenda.textContent()).toContain(`${time} Montaje nocturno de prueba`);
    }
  });

  it('draws a 10-minute event at its hour 20 minutes tall, and three overlapping ones in two lanes', async () => {
    await create(page, event('Llamada corta', '2026-03-11T09:00:00-06:00', '2026-03-11T09:10:00-06:00'));
    await create(page, event('Primera', '2026-03-11T10:00:00-06:00', '2026-03-11T11:00:00-06:00'));
    await create(page, event('Segunda', '2026-03-11T10:30:00-06:00', '2026-03-11T12:00:00-06:00'));
    await create(page, event('Tercera', '2026-03-11T11:00:00-06:00', '2026-03-11T11:30:00-06:00'));
    await page.goto(`${server.baseURL}${TESELA}/agenda?vista=dia&fecha=2026-03-11`);
    const box = async (name: RegExp) => {
      const b = await card(page, name).boundingBox();
      const column = await page.locator('[data-day="2026-03-11"]').boundingBox();
      return { top: b!.y - column!.y, height: b!.height, left: b!.x - column!.x, width: b!.width, column: column!.width };
    };
    await card(page, /Llamada corta/).waitFor();
    const short = await box(/Llamada corta/);
    const near = (a: number, b: number) => expect(Math.abs(a - b), `${a} ≈ ${b}`).toBeLessThan(2);
    near(short.top, 9 * 44);
    near(short.height, 18); // 20 minutes are under the smallest card
    const [first, second, third] = [await box(/, Primera,/), await box(/, Segunda,/), await box(/, Tercera,/)];
    near(first.width, first.column / 2);
    near(second.left, first.column / 2);
    near(third.left, first.left);
    near(third.top, 11 * 44);
  });

  it('warns of overlaps while typing and after saving, and creates and edits by keyboard from N', async () => {
    await create(page, event('Revisión de presupuesto', '2026-03-12T10:00:00-06:00', '2026-03-12T11:00:00-06:00'));
    await page.goto(`${server.baseURL}${TESELA}/agenda?vista=semana&fecha=2026-03-12`);
    await card(page, /Revisión de presupuesto/).waitFor();
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('n');
    const dialog = page.getByRole('dialog', { name: 'Nuevo evento' });
    await dialog.waitFor();
    await page.keyboard.type('Junta encimada');
    await dialog.getByLabel('Calendario', { exact: true }).selectOption({ label: 'Oficina' });
    const warning = dialog.getByText('Horario encimado');
    await warning.waitFor();
    expect(await dialog.textContent()).toContain('Mariana Ortega Ruiz ya tiene «Revisión de presupuesto» de 10:00 a 11:00 (Tesela Producciones).');
    expect(await dialog.textContent()).toContain('Puedes guardar de todos modos.');
    await dialog.getByRole('button', { name: 'Guardar' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('Se guardó «Junta encimada».').waitFor();
    await page.getByText('Traslape: Mariana Ortega Ruiz ya tiene «Revisión de presupuesto» de 10:00 a 11:00 (Tesela Producciones).').waitFor();

    // The panel of the saved event opened; edit it by keyboard.
    const panel = page.getByRole('dialog', { name: /Junta encimada/ });
    await panel.getByRole('button', { name: 'Editar' }).focus();
    await page.keyboard.press('Enter');
    const edit = page.getByRole('dialog', { name: 'Editar evento' });
    await edit.getByLabel('Título').fill('Junta movida');
    await edit.getByLabel('Título').press('Enter');
    await page.getByText('Se guardó «Junta movida».').waitFor();
  });

  it('shows a private event to another person as «Ocupado» with a lock until the delegation lets them see it', async () => {
    const calendars = (await api(page, 'GET', '/api/v1/calendar/calendars')).body.items;
    const own = calendars.find((c: { kind: string; ownerUserId: string }) => c.kind === 'personal' && c.ownerUserId === DIRECCION);
    const secret = await create(page, event('Consulta privada', '2026-03-13T13:00:00-06:00', '2026-03-13T14:00:00-06:00', { privacy: 'private', calendarId: own.id }));
    await other.goto(`${server.baseURL}${TESELA}/agenda?vista=dia&fecha=2026-03-13`);
    await card(other, '13:00 a 14:00, Ocupado, evento privado').waitFor();
    expect(await other.getByText('Consulta privada').count()).toBe(0);
    // The assistant's own overlap check for direction at that hour names no title.
    const check = await api(other, 'POST', `${EVENTS}/conflicts`, { responsibleUserId: DIRECCION, startsAt: secret.startsAt, endsAt: secret.endsAt, excludeEventId: null });
    expect(check.body.items).toEqual([expect.objectContaining({ title: null })]);
    expect(JSON.stringify(check.body)).not.toContain('Consulta');

    await page.goto(`${server.baseURL}${TESELA}/agenda/calendarios`);
    await page.getByRole('row', { name: /Julián Pérez Soto/ }).getByRole('button', { name: 'Editar' }).click();
    const dialog = page.getByRole('dialog', { name: 'Permisos de Julián Pérez Soto' });
    await dialog.getByLabel('Puede ver eventos privados').check();
    await dialog.getByRole('button', { name: 'Guardar permisos' }).click();
    await dialog.waitFor({ state: 'detached' });
    // The assistant's next reading of the agenda (another range, so not the copy in memory) shows it.
    await other.goto(`${server.baseURL}${TESELA}/agenda?vista=semana&fecha=2026-03-13`);
    await card(other, /Consulta privada/).waitFor();
  });

  it('registers an assistant’s event on direction’s behalf', async () => {
    await other.goto(`${server.baseURL}${TESELA}/agenda?vista=semana&fecha=2026-03-09&nuevo=1`);
    const dialog = other.getByRole('dialog', { name: 'Nuevo evento' });
    await dialog.getByLabel('Título').fill('Comida con patrocinador');
    await dialog.getByLabel('Calendario', { exact: true }).selectOption({ label: 'Mariana Ortega Ruiz (delegada)' });
    await dialog.getByText('Se registrará «en nombre de Mariana Ortega Ruiz».').waitFor();
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    const panel = other.getByRole('dialog', { name: /Comida con patrocinador/ });
    await panel.getByText('Julián Pérez Soto en nombre de Mariana Ortega Ruiz').waitFor();
  });

  it('sends to the trash, undoes it with the next version, and shows the reminders cancelled in between', async () => {
    const e = await create(page, event('Para deshacer', '2027-01-11T10:00:00-06:00', '2027-01-11T11:00:00-06:00', { reminderOffsetsMinutes: [30], attendees: [{ userId: ASISTENTE }] }));
    await page.goto(`${server.baseURL}${TESELA}/agenda?fecha=2027-01-11&evento=${e.id}`);
    const panel = page.getByRole('dialog', { name: /Para deshacer/ });
    await panel.getByText(/Mariana Ortega Ruiz: 30 min antes · .* · Programado/).waitFor();
    await panel.getByRole('button', { name: 'Cancelar evento' }).click();
    await panel.getByRole('button', { name: 'Cancelar evento' }).click();
    await panel.getByText('Evento cancelado. Sus recordatorios se cancelaron.').waitFor();
    await panel.getByText(/Mariana Ortega Ruiz: 30 min antes · .* · Cancelado/).waitFor();
    await panel.getByRole('button', { name: 'Reactivar' }).click();
    await panel.getByText('Evento reactivado.').waitFor();

    const before = (await api(page, 'GET', `${EVENTS}/${e.id}`)).body.version;
    await panel.getByRole('button', { name: 'Enviar a la papelera' }).click();
    await page.getByRole('alertdialog', { name: '¿Enviar a la papelera?' }).getByRole('button', { name: 'Enviar a la papelera' }).click();
    await page.getByText('Evento enviado a la papelera.').waitFor();
    const restore = page.waitForRequest((r) => r.url().endsWith(`${EVENTS}/${e.id}/restore`));
    await page.getByRole('button', { name: 'Deshacer', exact: true }).click();
    await restore;
    await page.getByText('Evento restaurado.').waitFor();
    // Restored with the version the trash produced: one for the trash, one for the restore.
    expect((await api(page, 'GET', `${EVENTS}/${e.id}`)).body).toMatchObject({ version: before + 2, deletedAt: null });
  });

  it('moves by week with the arrow keys and opens the day view with a round button on a narrow window', async () => {
    await page.goto(`${server.baseURL}${TESELA}/agenda?vista=semana&fecha=2026-03-09`);
    await page.getByRole('heading', { name: '9 – 15 mar 2026' }).waitFor();
    await page.keyboard.press('ArrowRight');
    await page.getByRole('heading', { name: '16 – 22 mar 2026' }).waitFor();
    await page.keyboard.press('ArrowLeft');
    await page.getByRole('heading', { name: '9 – 15 mar 2026' }).waitFor();

    const narrow = await direction.context.newPage();
    await narrow.setViewportSize({ width: 600, height: 800 });
    await narrow.goto(`${server.baseURL}${TESELA}/agenda?fecha=2026-03-10`);
    await narrow.getByRole('heading', { name: 'Martes, 10 de marzo de 2026' }).waitFor();
    await card(narrow, /^00:00 a 02:00, Montaje nocturno de prueba/).waitFor();
    await narrow.getByRole('button', { name: 'Nuevo evento' }).click();
    await narrow.getByRole('dialog', { name: 'Nuevo evento' }).waitFor();
    await narrow.close();
  });

  it('refuses a taken calendar name', async () => {
    await page.goto(`${server.baseURL}${TESELA}/agenda/calendarios`);
    await page.getByRole('button', { name: 'Nuevo calendario' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nuevo calendario' });
    await dialog.getByLabel('Nombre').fill('Oficina');
    await dialog.getByRole('button', { name: 'Crear calendario' }).click();
    await dialog.getByText('Ya existe un calendario con ese nombre.').waitFor();
  });

  it('reloads offline with the events shown, actions disabled and no meeting link or e-mail saved', async () => {
    const e = await create(
      page,
      event('Con enlace', '2026-03-10T16:00:00-06:00', '2026-03-10T17:00:00-06:00', { meetingUrl: 'https://meet.example.com/sala?pwd=secreta', attendees: [{ name: 'Invitada', email: 'invitada@example.com' }] }),
    );
    await page.goto(`${server.baseURL}${TESELA}/agenda?vista=semana&fecha=2026-03-09&evento=${e.id}`);
    // The service worker keeps the start page and its files for the offline reload.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await expect.poll(() => page.evaluate(() => !!navigator.serviceWorker.controller)).toBe(true);
    await page.getByRole('dialog', { name: /Con enlace/ }).getByText('https://meet.example.com/sala?pwd=secreta').waitFor();
    await expect.poll(async () => JSON.stringify(await savedOffline(page)), { timeout: 10_000 }).toContain('Con enlace');
    const saved = JSON.stringify(await savedOffline(page));
    expect(saved).not.toContain('pwd=secreta');
    expect(saved).not.toContain('invitada@example.com');

    await direction.context.setOffline(true);
    try {
      await page.reload();
      // The open panel keeps the grid out of the accessibility tree, so the card is found by its text.
      await page.locator('.agenda-card', { hasText: 'Con enlace' }).waitFor();
      const panel = page.getByRole('dialog', { name: /Con enlace/ });
      await panel.getByRole('button', { name: 'Editar' }).waitFor();
      expect(await panel.getByRole('button', { name: 'Editar' }).isDisabled()).toBe(true);
      expect(await panel.getByRole('button', { name: 'Enviar a la papelera' }).isDisabled()).toBe(true);
    } finally {
      await direction.context.setOffline(false);
    }
  });
});
