// Random interleavings of offline creations and edits with lost connections, server restarts and
// reloads. After each run the server must hold every change made, each exactly once.
//   TESELA_RANDOM_RUNS=N      how many seeds after the kept ones (3 by default)
//   TESELA_RANDOM_FIRST=S     first of those seeds (1 by default)
import { rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_TSLP } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { desktopHeaders, signIn } from '../support/session.ts';

const STEPS = 14;
/** Seeds that once failed; they run every time. 12 and 13: a save hung behind a refresh waiting for the connection. */
const KEPT_SEEDS: number[] = [12, 13];

const runs = Number(process.env.TESELA_RANDOM_RUNS ?? 3);
const first = Number(process.env.TESELA_RANDOM_FIRST ?? 1);
const seeds = [...KEPT_SEEDS, ...Array.from({ length: runs }, (_, i) => first + i).filter((s) => !KEPT_SEEDS.includes(s))];

let server: RunningServer;
let browser: Browser;
let page: Page;
let auth: Record<string, string>;
let serverUp = true;
let offline = false;
// Every restart reopens the first server's database.
let firstDataDir = '';

beforeAll(async () => {
  server = await startServer();
  firstDataDir = server.dataDir;
  browser = await openBrowser();
  page = await browser.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
  auth = { ...(await desktopHeaders(page.request, server.baseURL, DEMO_ACCOUNTS.direccion)), 'X-Company-Id': DEMO_TSLP };
  await page.goto(listURL());
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => !!navigator.serviceWorker.controller);
});
afterAll(async () => {
  await browser?.close();
  if (serverUp) await server?.stop();
  if (firstDataDir) rmSync(firstDataDir, { recursive: true, force: true });
});

const listURL = () => `${server.baseURL}/c/tesela-producciones/tareas`;

function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface ServerTask {
  id: string;
  title: string;
  version: number;
}

async function serverTasks(prefix: string): Promise<ServerTask[]> {
  const response = await page.request.get(`${server.baseURL}/api/v1/tasks?q=${encodeURIComponent(prefix)}&limit=100`, { headers: auth });
  const body = (await response.json()) as { items: ServerTask[] };
  // The search matches words by their start: «s1» also finds the tasks of seeds 12 and 13.
  return body.items
    .filter((t) => t.title.startsWith(prefix))
    .map(({ id, title, version }) => ({ id, title, version }))
    .sort((a, b) => a.title.localeCompare(b.title));
}

async function setOffline(value: boolean) {
  offline = value;
  await browser.context.setOffline(value);
}

async function stopServer(signal: 'SIGKILL' | 'SIGTERM') {
  const exited = new Promise((r) => server.process.once('exit', r));
  server.process.kill(signal);
  await exited;
  if (server.dataDir !== firstDataDir) rmSync(server.dataDir, { recursive: true, force: true });
  serverUp = false;
}

async function restartServer() {
  server = await startServer(['--db', `${firstDataDir}/tesela.db`], server.port);
  serverUp = true;
}

const taskSheet = () => page.getByRole('dialog').filter({ has: page.getByLabel('Título') });

/**
 * The list with no task open. A task created online opens by itself; after a reload without a
 * connection it may show that it never reached this device instead of its form.
 */
async function atList() {
  if (new URL(page.url()).searchParams.has('task')) {
    await page.getByRole('dialog').first().waitFor({ timeout: 20_000 });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').first().waitFor({ state: 'detached' });
  }
  await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor({ timeout: 20_000 });
}

async function createTask(title: string) {
  await atList();
  await page.getByRole('button', { name: 'Nueva tarea' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Nueva tarea' });
  await dialog.getByLabel('Título').fill(title);
  await dialog.getByRole('button', { name: 'Crear tarea' }).click();
  await dialog.waitFor({ state: 'detached', timeout: 20_000 });
}

/** One seed's run; a failure names the seed and lists its steps. */
async function run(seed: number): Promise<void> {
  const rnd = random(seed);
  const prefix = `Azar s${seed} `;
  // Expected: each created task's latest title and how many edits it got.
  const made: Made = [];
  const log: string[] = [];
  try {
    await steps(rnd, prefix, made, log);
    log.push('reconectar todo');
    if (offline) await setOffline(false);
    if (!serverUp) await restartServer();
    const expected = made.map((m) => ({ title: m.title, version: m.edits + 1 })).sort((a, b) => a.title.localeCompare(b.title));
    const strip = (tasks: ServerTask[]) => tasks.map(({ title, version }) => ({ title, version }));
    await expect.poll(async () => strip(await serverTasks(prefix)), { timeout: 45_000, interval: 250 }).toEqual(expected);
    await page.getByRole('button', { name: /Ver cambios pendientes/ }).waitFor({ state: 'detached', timeout: 20_000 });
  } catch (error) {
    // The next seed starts connected, whatever this one left behind.
    if (offline) await setOffline(false);
    if (!serverUp) await restartServer();
    throw new Error(`semilla ${seed}:\n  ${log.join('\n  ')}\n${(error as Error).message}`);
  }
}

type Made = { title: string; edits: number }[];

async function steps(rnd: () => number, prefix: string, made: Made, log: string[]): Promise<void> {
  const pick = <T>(items: readonly T[]): T => items[Math.floor(rnd() * items.length)]!;
  await page.goto(listURL());
  await atList();
  for (let step = 0; step < STEPS; step++) {
    const action = pick(['create', 'create', 'create', 'edit', 'edit', 'network', 'server', 'reload', 'wait'] as const);
    if (action === 'create') {
      const title = `${prefix}t${made.length + 1}`;
      log.push(`crear «${title}»`);
      await createTask(title);
      made.push({ title, edits: 0 });
    } else if (action === 'edit') {
      if (offline || !serverUp) continue;
      // Only a task the server already holds as expected, so the form opens on its latest version.
      const held = await serverTasks(prefix);
      const ready = made.filter((m) => held.some((h) => h.title === m.title && h.version === m.edits + 1));
      if (!ready.length) continue;
      const target = pick(ready);
      const task = held.find((h) => h.title === target.title)!;
      await page.goto(`${listURL()}?task=${task.id}`);
      // Not found by name: the name follows the title once a rename is saved.
      const sheet = taskSheet();
      await sheet.getByLabel('Título').waitFor({ timeout: 20_000 });
      const cut = pick(['none', 'network', 'SIGKILL', 'SIGTERM'] as const);
      if (cut === 'network') await setOffline(true);
      if (cut === 'SIGKILL' || cut === 'SIGTERM') await stopServer(cut);
      const renames = 1 + Math.floor(rnd() * 2);
      log.push(`editar «${target.title}» ${renames} vez/veces, corte: ${cut}`);
      for (let i = 0; i < renames; i++) {
        target.edits += 1;
        target.title = `${prefix}t${made.indexOf(target) + 1} e${target.edits}`;
        await sheet.getByLabel('Título').fill(target.title);
        await sheet.getByRole('button', { name: 'Guardar cambios' }).click();
        await sheet.getByText(/^(Cambios guardados\.|Guardado en este equipo: se enviará al reconectar\.)$/).waitFor({ timeout: 20_000 });
      }
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
    } else if (action === 'network') {
      log.push(offline ? 'reconectar' : 'desconectar');
      await setOffline(!offline);
    } else if (action === 'server') {
      const signal = pick(['SIGKILL', 'SIGTERM'] as const);
      log.push(serverUp ? `detener servidor (${signal})` : 'arrancar servidor');
      if (serverUp) await stopServer(signal);
      else await restartServer();
    } else if (action === 'reload') {
      log.push('recargar');
      await page.reload();
      await atList();
    } else {
      const ms = Math.floor(rnd() * 1500);
      log.push(`esperar ${ms} ms`);
      await page.waitForTimeout(ms);
    }
  }
}

describe('random interleavings of offline work, lost connections, server restarts and reloads', () => {
  it.each(seeds)('seed %i: every change reaches the server exactly once', async (seed) => {
    await run(seed);
  }, 180_000);
});
