// Shared set-up of the browser benchmarks: a real tesela-api with generated tasks and Chromium.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { company, seedTasks } from './seed-tasks.mjs';

export { company };

export const root = resolve(import.meta.dirname, '..');
const password = 'bench-tesela-2026';
const totpSecret = 'JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP';
// Each app code works once and the server takes one step ahead at most: successive sign-ins take
// successive steps, waiting for the clock when both are spent.
let lastStep = 0;
async function nextCode() {
  for (;;) {
    const now = Math.floor(Date.now() / 30_000);
    const step = Math.max(now, lastStep + 1);
    if (step <= now + 1) {
      lastStep = step;
      const at = new Date(step * 30_000).toISOString().replace('T', ' ').replace(/\..*$/, ' UTC');
      return execFileSync('oathtool', ['--totp', '-b', '--now', at, totpSecret], { encoding: 'utf8' }).trim();
    }
    await new Promise((r) => setTimeout(r, (now + 1) * 30_000 - Date.now() + 50));
  }
}

/** Starts tesela-api on a temporary database with the demo data and `count` generated tasks. */
export async function startSeededServer(count) {
  const bin = process.env.TESELA_API_BIN ?? join(root, 'build/apps/api/tesela-api');
  const dir = mkdtempSync(join(tmpdir(), 'tesela-bench-'));
  const db = join(dir, 'bench.db');
  const server = spawn(bin, ['--port', '0', '--db', db, '--web-root', join(root, 'apps/web/dist'), '--seed', 'demo'], {
    env: { ...process.env, TESELA_DEMO_PASSWORD: password, TESELA_DEMO_TOTP_SECRET: totpSecret, TESELA_TOTP_KEY: 'a'.repeat(64) },
    // Its request log is not read here; a pipe nobody drains would stop the server once full.
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const port = await new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`tesela-api no arrancó:\n${out}`)), 15000);
    server.stdout.on('data', (d) => {
      out += d;
      const m = /escuchando en http:\/\/[^:]+:(\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(Number(m[1]));
      }
    });
  });

  if (count > 0) seedTasks(db, count);
  return {
    base: `http://localhost:${port}`,
    db,
    stop() {
      server.kill('SIGTERM');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Headless Chromium in Mexico City with long main-thread tasks collected in window.__long. */
export async function openChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'tesela-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    locale: 'es-MX',
    timezoneId: 'America/Mexico_City',
    viewport: { width: 1366, height: 800 },
  });
  await context.addInitScript(() => {
    window.__long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__long.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function signIn(page, base) {
  await page.goto(`${base}/login`);
  await page.getByLabel('Correo').fill('direccion@demo.tesela.mx');
  await page.getByLabel('Contraseña', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
  await page.getByLabel('Código de verificación').fill(await nextCode());
  await page.getByRole('button', { name: 'Verificar e iniciar sesión' }).click();
  await page.waitForURL((u) => !u.pathname.startsWith('/login'));
}

/** Long main-thread tasks since the last call. */
export const takeLongTasks = (page) => page.evaluate(() => window.__long.splice(0));

export function reportLongTasks(what, durations) {
  const over = durations.filter((d) => d > 50);
  console.log(`${what}: ${over.length} tareas de más de 50 ms (máx. ${Math.round(Math.max(0, ...durations))} ms)`);
}

/** Clicks «Cargar más» until the list has every page; answers how many pages it took. */
export async function loadWholeList(page) {
  const more = page.getByRole('button', { name: 'Cargar más' });
  const height = () => page.evaluate(() => document.querySelector('.task-list > div')?.getBoundingClientRect().height ?? 0);
  let pages = 1;
  while ((await more.count()) > 0) {
    const before = await height();
    await more.click();
    // Each page makes the virtual list taller; a click lost to a re-render is simply repeated.
    const grew = await page
      .waitForFunction((h) => (document.querySelector('.task-list > div')?.getBoundingClientRect().height ?? 0) > h, before, { timeout: 10000 })
      .then(() => true, () => false);
    if (!grew) break;
    pages++;
  }
  return pages;
}
