import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS } from '../support/demo.ts';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const CHANNEL = '80000000-0000-4000-8000-000000000001';

let server: RunningServer;
// Kept across restarts of the server, which stop it or move its clock.
let database: TestDatabase;
let direction: Browser;
let assistance: Browser;
let a: Page;
let b: Page;

const scopeOf = (page: Page) => new URL(page.url()).pathname.split('/')[2];
const unique = (label: string) => `${label} ${Math.random().toString(36).slice(2, 8)}`;
const pane = (page: Page) => page.getByRole('region', { name: 'Pendientes', exact: true });
const rows = (page: Page, title: string) => pane(page).getByRole('listitem').filter({ hasText: title });

async function openItems(page: Page, search = 'empresa=todas') {
  await page.goto(`${server.baseURL}/c/${scopeOf(page)}/canal/${CHANNEL}?${search}`);
  await pane(page).getByRole('tab', { name: /^Todas \d+$/ }).waitFor();
}

async function fillNewItem(page: Page, title: string, status?: string, waitingOn?: string) {
  await pane(page).getByRole('button', { name: 'Nuevo', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: 'Nuevo pendiente' });
  await dialog.getByLabel('Título').fill(title);
  await dialog.getByLabel('Empresa').selectOption({ label: 'General (Corporativo)' });
  if (status) await dialog.getByLabel('Estado inicial').selectOption({ label: status });
  if (waitingOn) await dialog.getByLabel('Se espera respuesta de').selectOption({ label: waitingOn });
  await dialog.getByRole('button', { name: 'Crear pendiente' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The same database and port, so both browsers keep their sessions; `args` may move the clock. */
async function restartServer(args: string[] = []) {
  const port = server.port;
  await server.stop();
  server = await startServer(args, port, {}, database);
}

interface ListedItem {
  id: string;
  number: number;
}

/** The manual order as the server keeps it, read with the page's own session. */
async function serverOrder(page: Page): Promise<ListedItem[]> {
  const res = await page.request.get(`${server.baseURL}/api/v1/channels/${CHANNEL}/items?company=all&view=list&assignee=any&sort=rank`);
  expect(res.ok()).toBe(true);
  return ((await res.json()) as { items: ListedItem[] }).items;
}

/**
 * Keeps the bodies the page posts from now on: the requests Playwright reports here carry none,
 * so the page's own fetch records them before sending.
 */
async function recordPosts(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { posts: { url: string; body: string }[]; plainFetch?: typeof fetch };
    w.posts = [];
    w.plainFetch ??= window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const request = new Request(input, init);
      if (request.method === 'POST') w.posts.push({ url: request.url, body: await request.clone().text() });
      return w.plainFetch!(request);
    };
  });
}

async function postedTo(page: Page, suffix: string): Promise<Record<string, unknown>> {
  let found: string | undefined;
  await expect
    .poll(async () => {
      const posts = await page.evaluate(() => (window as unknown as { posts: { url: string; body: string }[] }).posts);
      found = posts.find((p) => new URL(p.url).pathname.endsWith(suffix))?.body;
      return found !== undefined;
    })
    .toBe(true);
  return JSON.parse(found!) as Record<string, unknown>;
}

const handleLabels = (page: Page) => pane(page).getByRole('button', { name: /^Mover pendiente #\d+$/ });

beforeAll(async () => {
  database = freshDatabase();
  server = await startServer([], 0, {}, database);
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
  database?.drop();
});

describe('the pending items of the direct channel', () => {
  it('keeps an item written offline in the outbox and then shows it once, numbered, on both sides', async () => {
    await openItems(a);
    await direction.context.setOffline(true);
    const title = unique('Confirmar el foro del sábado');
    await fillNewItem(a, title);

    await a.getByRole('button', { name: /por enviar\. Ver cambios pendientes/ }).click();
    const outbox = a.getByRole('dialog', { name: 'Cambios pendientes' });
    await outbox.getByText(`Nuevo pendiente del canal «${title}»`).waitFor();
    await a.keyboard.press('Escape');
    await outbox.waitFor({ state: 'detached' });

    await direction.context.setOffline(false);
    await rows(a, title).first().waitFor({ timeout: 30_000 });
    await openItems(b);
    await rows(b, title).first().waitFor({ timeout: 15_000 });
    await a.reload();
    await rows(a, title).first().waitFor();
    for (const page of [a, b]) {
      expect(await rows(page, title).count()).toBe(1);
      expect(await rows(page, title).innerText()).toMatch(/#\d+/);
    }
  });

  it('keeps an item written while the server is stopped and sends it once when it is back', async () => {
    await openItems(a);
    await openItems(b);
    const exited = new Promise((r) => server.process.once('exit', r));
    server.process.kill('SIGTERM');
    await exited;
    const title = unique('Revisar contrato');
    await fillNewItem(a, title);
    await a.getByRole('button', { name: /por enviar\. Ver cambios pendientes/ }).waitFor({ timeout: 30_000 });

    await restartServer();
    await a.getByRole('button', { name: /por enviar\. Ver cambios pendientes/ }).waitFor({ state: 'detached', timeout: 45_000 });
    // The other browser, which never reloaded, and both after a reload.
    await rows(b, title).first().waitFor({ timeout: 45_000 });
    for (const page of [a, b]) {
      await page.reload();
      await rows(page, title).first().waitFor({ timeout: 15_000 });
      expect(await rows(page, title).count()).toBe(1);
      expect(await rows(page, title).innerText()).toMatch(/#\d+/);
    }
    const listed = (await serverOrder(a)).filter((i) => (i as ListedItem & { title: string }).title === title);
    expect(listed).toHaveLength(1);
  }, 150_000);

  it('lists an item waiting on the other member under their answers to give', async () => {
    await openItems(a);
    const title = unique('Revisar la propuesta de patrocinio');
    await fillNewItem(a, title, 'Esperando respuesta', 'Julián Pérez Soto');
    // A new item opens in its detail.
    await pane(a).getByRole('heading', { level: 3, name: /^#\d+ · Esperando respuesta de Julián$/ }).waitFor({ timeout: 15_000 });
    await pane(a).getByRole('button', { name: 'Volver a pendientes' }).click();
    await rows(a, title).first().waitFor();

    await openItems(b, 'empresa=todas&vista=esperando');
    const mine = pane(b).getByRole('region', { name: /^Esperan mi respuesta \(\d+\)$/ });
    await mine.getByRole('listitem').filter({ hasText: title }).waitFor({ timeout: 15_000 });
    const heading = await mine.getByRole('heading').innerText();
    expect(heading).toBe(`Esperan mi respuesta (${await mine.getByRole('listitem').count()})`);
    await pane(a).getByLabel('Vista').selectOption('esperando');
    const theirs = pane(a).getByRole('region', { name: /^Espero respuesta de Julián \(\d+\)$/ });
    await theirs.getByRole('listitem').filter({ hasText: title }).waitFor({ timeout: 15_000 });

    await b.goto(`${server.baseURL}/c/${scopeOf(b)}/mi-dia`);
    const link = b.getByRole('link', { name: new RegExp(`^#\\d+ ${title}$`) });
    await link.waitFor({ timeout: 15_000 });
    expect(await b.getByRole('listitem').filter({ has: link }).innerText()).toContain('Espera tu respuesta');
    await link.click();
    await b.waitForURL(/\/canal\/[^?]+\?.*pendiente=/);
  });

  it('asks the reason before blocking and heads the item with it, on both sides', async () => {
    await openItems(a);
    const title = unique('Enviar el contrato al foro');
    await fillNewItem(a, title);
    const header = pane(a).getByRole('heading', { level: 3 });
    await header.filter({ hasText: /^#\d+ · Nuevo$/ }).waitFor({ timeout: 15_000 });
    const number = (await header.innerText()).split(' ')[0];

    await pane(a).getByRole('button', { name: 'Bloquear…' }).click();
    const dialog = a.getByRole('dialog', { name: `Bloquear · ${number}` });
    await dialog.getByRole('button', { name: 'Cambiar a bloqueado' }).click();
    await dialog.getByText('Escribe el motivo.').waitFor();
    await dialog.getByLabel('Motivo').fill('Falta la firma del cliente');
    await dialog.getByRole('button', { name: 'Cambiar a bloqueado' }).click();
    await dialog.waitFor({ state: 'detached' });
    await header.filter({ hasText: `${number} · Bloqueado: Falta la firma del cliente` }).waitFor();

    await a.keyboard.press('Escape');
    await rows(a, title).getByText('Bloqueado: Falta la firma del cliente').waitFor();
    await rows(a, title).getByRole('button', { name: new RegExp(title) }).click();
    await header.filter({ hasText: `${number} · Bloqueado: Falta la firma del cliente` }).waitFor();
    await openItems(b);
    await rows(b, title).getByText('Bloqueado: Falta la firma del cliente').waitFor({ timeout: 15_000 });
  });

  it('moves an item by keyboard, announcing its place, and keeps the order', async () => {
    await openItems(a);
    const handles = pane(a).getByRole('button', { name: /^Mover pendiente #\d+$/ });
    await handles.nth(2).waitFor();
    const total = await handles.count();
    const third = ((await handles.nth(2).getAttribute('aria-label')) ?? '').replace('Mover pendiente ', '');
    await handles.nth(2).focus();
    await a.keyboard.press('Space');
    await a.getByText(`Pendiente ${third} tomado. Usa las flechas para moverlo y Espacio para soltarlo.`).waitFor({ state: 'attached' });
    // Each step waits for its announcement: the next arrow is measured from where the row went.
    await a.keyboard.press('ArrowUp');
    await a.getByText(`Pendiente ${third} sobre la posición 2 de ${total}.`).waitFor({ state: 'attached' });
    await a.keyboard.press('ArrowUp');
    await a.getByText(`Pendiente ${third} sobre la posición 1 de ${total}.`).waitFor({ state: 'attached' });
    let sent = a.waitForResponse((r) => r.url().endsWith('/move') && r.request().method() === 'POST');
    await a.keyboard.press('Space');
    expect((await sent).ok()).toBe(true);
    await a.getByText(`Pendiente ${third} movido a la posición 1 de ${total}.`).waitFor({ state: 'attached' });
    await expect.poll(() => handles.first().getAttribute('aria-label')).toBe(`Mover pendiente ${third}`);

    // After a reload the saved page may show first; the server's order follows.
    await a.reload();
    await expect.poll(() => handles.first().getAttribute('aria-label'), { timeout: 15_000 }).toBe(`Mover pendiente ${third}`);

    // Alt and an arrow move the focused row one place.
    await handles.first().focus();
    sent = a.waitForResponse((r) => r.url().endsWith('/move') && r.request().method() === 'POST');
    await a.keyboard.press('Alt+ArrowDown');
    expect((await sent).ok()).toBe(true);
    await a.getByText(`Pendiente ${third} movido a la posición 2 de ${total}.`).waitFor({ state: 'attached' });
    await expect.poll(() => handles.nth(1).getAttribute('aria-label')).toBe(`Mover pendiente ${third}`);
    await a.reload();
    await expect.poll(() => handles.nth(1).getAttribute('aria-label'), { timeout: 15_000 }).toBe(`Mover pendiente ${third}`);
  });

  it('moves the third item to the top by pointer, saves it and reorders the other browser live', async () => {
    await openItems(a);
    await openItems(b);
    const before = await serverOrder(a);
    expect(before.length).toBeGreaterThanOrEqual(3);
    const [first, , third] = before as [ListedItem, ListedItem, ListedItem];
    const label = `Mover pendiente #${third.number}`;
    await expect.poll(() => handleLabels(a).nth(2).getAttribute('aria-label'), { timeout: 15_000 }).toBe(label);
    await expect.poll(() => handleLabels(b).nth(2).getAttribute('aria-label'), { timeout: 15_000 }).toBe(label);

    const from = (await handleLabels(a).nth(2).boundingBox())!;
    const to = (await handleLabels(a).first().boundingBox())!;
    await recordPosts(a);
    await a.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await a.mouse.down();
    // Past the 4 px that start a drag, then over the first row in steps, as a hand would.
    await a.mouse.move(from.x + from.width / 2, from.y + from.height / 2 - 10, { steps: 4 });
    await a.mouse.move(to.x + to.width / 2, to.y - 4, { steps: 12 });
    await a.mouse.up();
    expect(await postedTo(a, `/items/${third.id}/move`)).toMatchObject({ placement: { beforeItemId: first.id } });

    await expect.poll(() => handleLabels(a).first().getAttribute('aria-label'), { timeout: 15_000 }).toBe(label);
    await expect.poll(() => handleLabels(b).first().getAttribute('aria-label'), { timeout: 15_000 }).toBe(label);
    await a.reload();
    await expect.poll(() => handleLabels(a).first().getAttribute('aria-label'), { timeout: 15_000 }).toBe(label);
    expect((await serverOrder(a))[0]!.id).toBe(third.id);
  });

  it('completes the weekly review and says so when it is opened again', async () => {
    await b.goto(`${server.baseURL}/c/${scopeOf(b)}/canal/${CHANNEL}?revision=weekly`);
    const dialog = b.getByRole('dialog', { name: 'Revisión semanal' });
    // The candidates are chosen one by one until ten are (this week's focus counts, listed apart); the eleventh cannot be.
    const boxes = dialog.getByRole('checkbox');
    await boxes.first().waitFor();
    const total = await boxes.count();
    for (let i = 0; i < total; i++) {
      const box = boxes.nth(i);
      if (!(await box.isChecked()) && (await box.isEnabled())) await box.check();
    }
    await dialog.getByText('Marca hasta 10 pendientes como foco de la semana.').waitFor();
    const checked = await dialog.getByRole('checkbox', { checked: true }).count();
    const unchecked = dialog.getByRole('checkbox', { checked: false });
    expect(await unchecked.count()).toBeGreaterThan(0);
    for (const box of await unchecked.all()) expect(await box.isDisabled()).toBe(true);
    await unchecked.first().click({ force: true });
    expect(await dialog.getByRole('checkbox', { checked: true }).count()).toBe(checked);
    await recordPosts(b);
    await dialog.getByLabel('Nota para el canal').fill('Semana cerrada con el foro confirmado.');
    await dialog.getByRole('button', { name: 'Terminar revisión' }).click();
    expect((await postedTo(b, `/channels/${CHANNEL}/reviews`)).focusItemIds).toHaveLength(10);
    await dialog.waitFor({ state: 'detached' });
    expect(new URL(b.url()).searchParams.get('revision')).toBeNull();

    await b.getByRole('button', { name: 'Revisión', exact: true }).click();
    await b.getByRole('menuitem', { name: 'Revisión semanal' }).click();
    await dialog.getByText(/^Ya se completó para este periodo \(.+\)\. Guardarla de nuevo la actualiza\.$/).waitFor();
    expect(await dialog.getByLabel('Nota para el canal').inputValue()).toBe('Semana cerrada con el foro confirmado.');
    await b.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  it('saves an edit of the item and the other member sees it', async () => {
    await openItems(a);
    const title = unique('Reservar la sala');
    await fillNewItem(a, title);
    const form = pane(a).getByRole('form', { name: 'Editar pendiente' });
    const save = form.getByRole('button', { name: 'Guardar cambios' });
    await form.getByLabel('Título').waitFor({ timeout: 15_000 });
    expect(await save.isDisabled()).toBe(true);
    const renamed = `${title} grande`;
    await form.getByLabel('Título').fill(renamed);
    await form.getByLabel('Nivel').selectOption({ label: 'Urgente' });
    await save.click();
    await form.getByText('Cambios guardados.').waitFor();
    expect(await save.isDisabled()).toBe(true);

    await openItems(b);
    await rows(b, renamed).getByText('Urgente').waitFor({ timeout: 15_000 });
  });

  it('opens the conflict panel when the other member saved first, keeping the text typed', async () => {
    await openItems(a);
    const title = unique('Firmar la carta');
    await fillNewItem(a, title);
    const formA = pane(a).getByRole('form', { name: 'Editar pendiente' });
    await formA.getByLabel('Título').waitFor({ timeout: 15_000 });
    await formA.getByLabel('Título').fill(`${title} (mía)`);

    await openItems(b);
    await rows(b, title).getByRole('button', { name: new RegExp(title) }).click({ timeout: 15_000 });
    const formB = pane(b).getByRole('form', { name: 'Editar pendiente' });
    await formB.getByLabel('Título').fill(`${title} (suya)`);
    await formB.getByRole('button', { name: 'Guardar cambios' }).click();
    await formB.getByText('Cambios guardados.').waitFor();

    await formA.getByRole('button', { name: 'Guardar cambios' }).click();
    await formA.getByRole('button', { name: 'Usar la versión actual' }).waitFor({ timeout: 15_000 });
    const labels = await formA.getByRole('row').evaluateAll((rows) => rows.slice(1).map((r) => r.querySelector('td')?.textContent));
    expect(labels).toEqual(expect.arrayContaining(['Título']));
    for (const label of labels) expect(['Título', 'Descripción', 'Nivel', 'Fecha']).toContain(label);
    expect(await formA.getByLabel('Título').inputValue()).toBe(`${title} (mía)`);
    await formA.getByRole('button', { name: 'Usar la versión actual' }).click();
    await expect.poll(() => formA.getByLabel('Título').inputValue()).toBe(`${title} (suya)`);
  });

  it('makes a task of an item, links to it, and unlinks and links it again through the task selector', async () => {
    await openItems(a);
    const title = unique('Cotizar el escenario');
    await pane(a).getByRole('button', { name: 'Nuevo', exact: true }).click();
    const create = a.getByRole('dialog', { name: 'Nuevo pendiente' });
    await create.getByLabel('Título').fill(title);
    await create.getByLabel('Empresa').selectOption({ index: 1 });
    const company = await create.getByLabel('Empresa').evaluate((s: HTMLSelectElement) => s.selectedOptions[0]!.text);
    await create.getByRole('button', { name: 'Crear pendiente' }).click();
    await create.waitFor({ state: 'detached' });
    const header = pane(a).getByRole('heading', { level: 3 });
    await header.filter({ hasText: /^#\d+ · Nuevo$/ }).waitFor({ timeout: 15_000 });
    const number = (await header.innerText()).split(' ')[0];
    const links = pane(a).getByRole('region', { name: 'Vínculos' });
    await links.getByText('Sin vínculos.').waitFor();

    await links.getByRole('button', { name: 'Crear tarea' }).click();
    const dialog = a.getByRole('dialog', { name: `Crear tarea desde ${number}` });
    await dialog.getByText(`Se crea en Tareas de ${company} y queda vinculada a este pendiente.`).waitFor();
    expect(await dialog.getByLabel('Responsable').inputValue()).toBe('auto');
    await dialog.getByRole('button', { name: 'Crear tarea' }).click();
    await dialog.waitFor({ state: 'detached' });
    await a.getByText(`Tarea creada: «${title}».`).waitFor();
    const link = links.getByRole('link', { name: `Tarea: ${title}` });
    await link.waitFor();
    expect(await links.getByRole('button', { name: 'Crear tarea' }).count()).toBe(0);

    await links.getByRole('button', { name: 'Editar vínculos' }).click();
    await links.getByLabel('Tarea').selectOption({ label: 'Sin tarea' });
    await links.getByRole('button', { name: 'Guardar vínculos' }).click();
    await links.getByText('Sin vínculos.').waitFor();
    await links.getByRole('button', { name: 'Editar vínculos' }).click();
    await links.getByLabel('Tarea').selectOption({ label: title });
    await links.getByRole('button', { name: 'Guardar vínculos' }).click();
    await link.waitFor();

    await link.click();
    await a.waitForURL(/\/tareas\?.*task=/);
    await b.goto(`${server.baseURL}/c/${scopeOf(b)}/canal/${CHANNEL}?empresa=todas`);
    await rows(b, title).getByRole('button', { name: new RegExp(title) }).click({ timeout: 15_000 });
    await pane(b).getByRole('region', { name: 'Vínculos' }).getByText(new RegExp(`^Tarea: ${title}$|^Tarea vinculada \\(sin acceso\\)$`)).waitFor();
  });

  it('attaches a document to a General item from the library chosen, shows it to both and takes it off', async () => {
    await openItems(a);
    const title = unique('Revisar proveedores');
    await fillNewItem(a, title);
    const header = pane(a).getByRole('heading', { level: 3 });
    await header.filter({ hasText: /^#\d+ · Nuevo$/ }).waitFor({ timeout: 15_000 });
    const number = (await header.innerText()).split(' ')[0];
    const files = pane(a).getByRole('region', { name: 'Archivos' });
    await files.getByText('Sin archivos.').waitFor();

    await files.getByRole('button', { name: 'Adjuntar documento' }).click();
    const dialog = a.getByRole('dialog', { name: `Adjuntar a ${number}` });
    await dialog.getByLabel('Expediente de la empresa').selectOption({ label: 'Tesela Producciones' });
    await dialog.getByRole('radio', { name: 'Lista de proveedores de iluminación' }).check();
    await dialog.getByRole('button', { name: 'Adjuntar' }).click();
    await dialog.waitFor({ state: 'detached' });
    const file = files.getByRole('link', { name: 'Lista de proveedores de iluminación' });
    await file.waitFor();

    await b.goto(`${server.baseURL}/c/${scopeOf(b)}/canal/${CHANNEL}?empresa=todas`);
    await rows(b, title).getByText('1 archivo').waitFor({ timeout: 15_000 });
    await rows(b, title).getByRole('button', { name: new RegExp(title) }).click();
    const theirs = pane(b).getByRole('region', { name: 'Archivos' });
    await theirs.getByRole('link', { name: 'Lista de proveedores de iluminación' }).waitFor();

    await files.getByRole('button', { name: 'Quitar Lista de proveedores de iluminación' }).click();
    await files.getByText('Sin archivos.').waitFor();
    await theirs.getByText('Sin archivos.').waitFor({ timeout: 15_000 });
  });

  // Last: it restarts the server with its clock moved on.
  it('refuses a reminder in the past and brings one for the other member when the server clock reaches it', async () => {
    await openItems(a);
    const title = unique('Llamar a la imprenta');
    await fillNewItem(a, title);
    const header = pane(a).getByRole('heading', { level: 3 });
    await header.filter({ hasText: /^#\d+ · Nuevo$/ }).waitFor({ timeout: 15_000 });
    const number = (await header.innerText()).split(' ')[0];
    const form = pane(a).getByRole('form', { name: 'Nuevo recordatorio' });
    // The wall time at UTC−6, as the form reads it.
    const wall = (ms: number) => new Date(Date.now() + ms - 6 * 3_600_000).toISOString();
    const typeAt = async (iso: string) => {
      await form.getByRole('textbox', { name: 'Fecha del recordatorio' }).fill(`${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}`);
      await form.getByRole('textbox', { name: 'Hora del recordatorio' }).fill(iso.slice(11, 16));
    };

    await typeAt(wall(-86_400_000));
    await form.getByRole('button', { name: 'Programar' }).click();
    await form.getByText('Elige una fecha y hora que aún no pasen.').waitFor();

    await typeAt(wall(120_000));
    await form.getByLabel('Para').selectOption({ label: 'Julián Pérez Soto' });
    await form.getByLabel('Nota (opcional)').fill('Antes de la junta');
    await form.getByRole('button', { name: 'Programar' }).click();
    const reminders = pane(a).getByRole('region', { name: 'Recordatorios' });
    await reminders.getByText(/^Julián · .+ · Antes de la junta$/).waitFor();

    await restartServer(['--clock-offset-seconds', '300']);
    await openItems(b, 'empresa=todas');
    await b.getByText(`Recordatorio para Julián: pendiente ${number}. Antes de la junta`).first().waitFor({ timeout: 45_000 });
    // A reload shows the item as kept on the device first; give the server's answer time to replace it
    // before reloading again.
    await expect
      .poll(
        async () => {
          await a.reload();
          return reminders
            .getByText('Sin recordatorios programados.')
            .waitFor({ timeout: 5_000 })
            .then(
              () => 1,
              () => 0,
            );
        },
        { timeout: 45_000, interval: 1_000 },
      )
      .toBe(1);
  }, 120_000);
});
