import { randomUUID } from 'node:crypto';
import { rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { desktopHeaders, signIn } from '../support/session.ts';

const CHANNEL = '80000000-0000-4000-8000-000000000001';
const OTHER_CHANNEL = '80000000-0000-4000-8000-000000000002';
// Below the 15 s a cached read stays fresh: what shows sooner came by the stream.
const LIVE_MS = 5_000;

let server: RunningServer;
let firstDataDir = '';
let direction: Browser;
let assistance: Browser;
let a: Page;
let b: Page;

const scopeOf = (page: Page) => new URL(page.url()).pathname.split('/')[2];
const channelURL = (page: Page, id = CHANNEL) => `${server.baseURL}/c/${scopeOf(page)}/canal/${id}`;
const composer = (page: Page) => page.getByRole('combobox', { name: 'Mensaje', exact: true });
const messages = (page: Page) => page.getByRole('log', { name: 'Mensajes' });
const unique = (label: string) => `${label} ${Math.random().toString(36).slice(2, 8)}`;

async function openChannel(page: Page) {
  await page.goto(channelURL(page));
  await composer(page).waitFor();
  await messages(page).getByRole('article').first().waitFor();
}

async function send(page: Page, text: string) {
  await composer(page).fill(text);
  await composer(page).press('Enter');
}

/** The sent messages that carry this text; rows still waiting in the outbox are not messages yet. */
const rowsWith = (page: Page, text: string) => messages(page).getByRole('article').filter({ hasText: text });

async function messageMenu(page: Page, text: string, entry: string) {
  await messages(page).getByRole('article').filter({ hasText: text }).getByRole('button', { name: 'Acciones del mensaje' }).click();
  await page.getByRole('menuitem', { name: entry }).click();
}

beforeAll(async () => {
  server = await startServer();
  firstDataDir = server.dataDir;
  direction = await openBrowser();
  assistance = await openBrowser();
  a = await direction.context.newPage();
  b = await assistance.context.newPage();
  await signIn(a, server.baseURL, DEMO_ACCOUNTS.direccion);
  await signIn(b, server.baseURL, DEMO_ACCOUNTS.asistente);
  await openChannel(a);
  await openChannel(b);
}, 120_000);

afterAll(async () => {
  await direction?.close();
  await assistance?.close();
  await server?.stop();
  if (firstDataDir && server?.dataDir !== firstDataDir) rmSync(firstDataDir, { recursive: true, force: true });
});

describe('the direct channel between direction and assistance', () => {
  it('brings a message to the other side live, then marks it seen', async () => {
    const text = unique('Hola desde Dirección');
    await send(a, text);
    await rowsWith(b, text).waitFor({ timeout: LIVE_MS });
    await b.bringToFront();
    const mine = messages(a).getByRole('article').filter({ hasText: text });
    await mine.getByText('Visto').waitFor({ timeout: 15_000 });
  });

  it('shows markup as text', async () => {
    let alerted = false;
    b.on('dialog', (d) => {
      alerted = true;
      void d.dismiss();
    });
    const text = '<img src=x onerror=alert(1)>';
    await send(a, text);
    await rowsWith(b, text).waitFor({ timeout: LIVE_MS });
    expect(await messages(b).locator('img').count()).toBe(0);
    expect(alerted).toBe(false);
  });

  it('keeps a message written offline as waiting and sends it once when the connection returns', async () => {
    const text = unique('Sin red');
    await assistance.context.setOffline(true);
    await send(b, text);
    await messages(b).getByText('Pendiente de envío').waitFor();
    await messages(b).getByRole('button', { name: 'Reintentar' }).waitFor();
    await assistance.context.setOffline(false);
    await messages(b).getByText('Pendiente de envío').waitFor({ state: 'detached', timeout: 30_000 });
    // The resend is under way; its row goes once the answer is in, never before the message is drawn.
    await messages(b).locator('.message--outbox').filter({ hasText: text }).waitFor({ state: 'detached', timeout: 30_000 });
    await rowsWith(a, text).waitFor({ timeout: LIVE_MS });
    expect(await rowsWith(b, text).count()).toBe(1);
    await b.reload();
    await rowsWith(b, text).waitFor();
    expect(await rowsWith(b, text).count()).toBe(1);
  });

  it('does not open a channel the assistant is not part of', async () => {
    await b.goto(channelURL(b, OTHER_CHANNEL));
    await b.getByText('Este registro no existe o no tienes acceso.').waitFor();
    await openChannel(b);
  });

  it('shows an edit on both sides and keeps the earlier text in the history', async () => {
    const before = unique('Primera versión');
    const after = unique('Versión corregida');
    await send(a, before);
    await rowsWith(b, before).waitFor({ timeout: LIVE_MS });
    await messageMenu(a, before, 'Editar');
    const edit = a.getByRole('textbox', { name: 'Editando tu mensaje' });
    await edit.fill(after);
    await edit.press('Enter');
    const edited = messages(b).getByRole('article').filter({ hasText: after });
    await edited.getByText('(editado)').waitFor({ timeout: LIVE_MS });
    await messageMenu(b, after, 'Ver historial');
    const history = b.getByRole('dialog', { name: 'Historial del mensaje' });
    await history.getByText(before, { exact: true }).waitFor();
    await history.getByText('Editado', { exact: true }).waitFor();
    await history.getByRole('button', { name: 'Cerrar' }).click();
  });

  it('makes one task of a message even when the first answer is lost', async () => {
    const title = unique('Llamar al proveedor de audio');
    await send(a, title);
    await rowsWith(a, title).waitFor();
    await messageMenu(a, title, 'Crear tarea');
    const dialog = a.getByRole('dialog', { name: 'Crear tarea desde el mensaje' });
    // The server makes the task, but its answer never reaches the window.
    type Made = { companyId: string; task: { id: string } };
    let lost: Made | null = null;
    await a.route('**/convert-to-task', async (route) => {
      if (lost) return route.continue();
      lost = (await (await route.fetch()).json()) as Made;
      await route.abort('failed');
    });
    await dialog.getByRole('button', { name: 'Crear tarea' }).click();
    await dialog.getByRole('alert').waitFor();
    const second = a.waitForResponse((r) => r.url().endsWith('/convert-to-task'));
    await dialog.getByRole('button', { name: 'Crear tarea' }).click();
    const made = (await (await second).json()) as Made;
    await a.getByText(`Tarea creada: «${title}».`).waitFor();
    await a.unroute('**/convert-to-task');
    expect(made.task.id).toBe(lost!.task.id);
    const auth = await desktopHeaders(a.request, server.baseURL, DEMO_ACCOUNTS.direccion);
    const found = (await (
      await a.request.get(`${server.baseURL}/api/v1/tasks?q=${encodeURIComponent(title)}&limit=100`, { headers: { ...auth, 'X-Company-Id': made.companyId } })
    ).json()) as { items: { title: string }[] };
    expect(found.items.filter((t) => t.title === title)).toHaveLength(1);
  });

  it('shows who is typing and clears the line by itself', async () => {
    // Typed over more than the 2 s between pings, so a ping goes out whatever the earlier tests sent.
    await composer(a).pressSequentially('Estoy escribiendo', { delay: 150 });
    const line = b.getByText('Mariana está escribiendo…');
    await line.waitFor({ timeout: LIVE_MS });
    await line.waitFor({ state: 'detached', timeout: 8_000 });
    await composer(a).fill('');
  });

  it('keeps the badge current on another page and notifies a mention, not a plain message, at «Solo menciones y pendientes asignados»', async () => {
    // The page's notification facility, granted, with the window in the background.
    await b.addInitScript(() => {
      const shown: { title: string; body?: string }[] = [];
      Object.assign(window, { shownNotices: shown });
      class RecordedNotification {
        static permission = 'granted';
        static requestPermission = async () => 'granted';
        onclick: (() => void) | null = null;
        constructor(title: string, options?: { body?: string }) {
          shown.push({ title, body: options?.body });
        }
        close() {}
      }
      Object.assign(window, { Notification: RecordedNotification });
      document.hasFocus = () => false;
    });
    await b.goto(`${server.baseURL}/c/${scopeOf(b)}/tareas`);
    const badge = b.getByRole('link', { name: /Canal directo/ }).locator('.nav-link__badge');
    const unread = async () => Number(((await badge.count()) ? await badge.locator('[aria-hidden]').innerText() : '0').replace('+', ''));
    await b.waitForTimeout(1_000);
    const before = await unread();
    const notices = () => b.evaluate(() => (window as unknown as { shownNotices: { title: string }[] }).shownNotices.map((n) => n.title));

    await send(a, unique('Aviso sin mención'));
    await expect.poll(unread, { timeout: LIVE_MS }).toBe(before + 1);
    await send(a, `@Julián ${unique('revisa esto')}`);
    await expect.poll(unread, { timeout: LIVE_MS }).toBe(before + 2);
    await expect.poll(notices, { timeout: LIVE_MS }).toEqual(['Te mencionaron en el canal directo']);
    await openChannel(b);
  });

  it('says it is reconnecting while the server is away and then shows messages sent meanwhile once each, in order', async () => {
    const port = server.port;
    const exited = new Promise((r) => server.process.once('exit', r));
    server.process.kill('SIGTERM');
    await exited;
    const texts = [unique('Uno'), unique('Dos'), unique('Tres')];
    for (const text of texts) {
      await send(a, text);
      await messages(a).getByText(text, { exact: true }).waitFor();
    }
    await a.getByText('Reconectando… Los mensajes nuevos aparecerán al volver la conexión.').waitFor({ timeout: 15_000 });
    await a.waitForTimeout(20_000);
    server = await startServer(['--db', `${firstDataDir}/tesela.db`], port);
    await messages(a).getByText('Pendiente de envío').first().waitFor({ state: 'detached', timeout: 45_000 });
    for (const page of [a, b]) {
      await rowsWith(page, texts[2]!).waitFor({ timeout: 45_000 });
      const order = await messages(page)
        .getByRole('article')
        .evaluateAll((rows, wanted) => rows.map((r) => wanted.find((w) => r.textContent?.includes(w))).filter(Boolean), texts);
      expect(order).toEqual(texts);
    }
  }, 150_000);

  it('keeps the rows in view still while older ones load, and jumps to a linked message far back', async () => {
    const headers = await desktopHeaders(b.request, server.baseURL, DEMO_ACCOUNTS.asistente);
    const label = unique('Carga');
    const seqs: number[] = [];
    for (let i = 1; i <= 130; i++) {
      const sent = await b.request.post(`${server.baseURL}/api/v1/channels/${CHANNEL}/messages`, {
        headers,
        data: { clientMessageId: randomUUID(), body: `${label} ${i}` },
      });
      expect(sent.status()).toBeLessThan(300);
      seqs.push(((await sent.json()) as { seq: number }).seq);
    }
    // A window that has not seen them: only the latest page is loaded.
    const fresh = await openBrowser();
    const reader = await fresh.context.newPage();
    await signIn(reader, server.baseURL, DEMO_ACCOUNTS.direccion);
    await openChannel(reader);
    const log = messages(reader);
    await rowsWith(reader, `${label} 130`).waitFor();
    const firstRow = () => log.locator('[data-seq]').first();

    // At the top, what is on screen stays where it is when the previous page arrives above it.
    await log.evaluate((el) => (el.scrollTop = 0));
    const top = (await log.boundingBox())!.y;
    await expect.poll(async () => (await firstRow().boundingBox())!.y >= top).toBe(true);
    const held = await firstRow().getAttribute('data-seq');
    const heldRow = log.locator(`[data-seq="${Number(held) + 1}"]`);
    const before = (await heldRow.boundingBox())!.y;
    await log.getByRole('button', { name: 'Cargar anteriores' }).click();
    await expect.poll(async () => Number(await firstRow().getAttribute('data-seq'))).toBeLessThan(Number(held));
    expect(Math.abs((await heldRow.boundingBox())!.y - before)).toBeLessThan(2);

    // A link to the first of the batch, long before the loaded page: centred and marked.
    const target = seqs[0];
    await reader.goto(`${channelURL(reader)}?mensaje=${target}`);
    const marked = log.locator('.message--highlight');
    await marked.waitFor();
    expect(await marked.getAttribute('data-seq')).toBe(String(target));
    const [box, view] = [(await marked.boundingBox())!, (await log.boundingBox())!];
    expect(box.y).toBeGreaterThanOrEqual(view.y);
    expect(box.y + box.height).toBeLessThanOrEqual(view.y + view.height);
    await fresh.close();
  }, 120_000);

  it('tells the assistant that the session ended when it is closed elsewhere', async () => {
    const headers = await desktopHeaders(b.request, server.baseURL, DEMO_ACCOUNTS.asistente);
    const sessions = (await (await b.request.get(`${server.baseURL}/api/v1/auth/sessions?limit=100`, { headers })).json()) as {
      items: { id: string; clientType: string; revokedAt: string | null }[];
    };
    for (const s of sessions.items.filter((s) => s.clientType === 'web' && !s.revokedAt))
      await b.request.post(`${server.baseURL}/api/v1/auth/sessions/${s.id}/revoke`, { headers });
    await b.getByText('Tu sesión terminó. Vuelve a iniciar sesión para seguir en el canal.').waitFor({ timeout: 15_000 });
  });
});
