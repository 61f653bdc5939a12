import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_PASSWORD } from '../support/demo.ts';
import { repoRoot, startServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const baseURL = inject('baseURL');
const SHOTS = process.env.TESELA_SCREENSHOTS;
let browser: Browser;

beforeAll(async () => {
  browser = await openBrowser();
});
afterAll(() => browser.close());

async function fresh(): Promise<Page> {
  await browser.context.clearCookies();
  return browser.context.newPage();
}

async function submitCredentials(page: Page, email: string) {
  await page.getByLabel('Correo').fill(email);
  await page.getByLabel('Contraseña', { exact: true }).fill(DEMO_PASSWORD);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
}

describe('paths and guards', () => {
  it('returns to a safe deep link after sign-in, its search part included', async () => {
    const page = await fresh();
    await page.goto(`${baseURL}/c/acme-eventos/tareas`);
    await page.waitForURL(/\/login\?/);
    expect(new URL(page.url()).searchParams.get('redirect')).toBe('/c/acme-eventos/tareas');
    await submitCredentials(page, DEMO_ACCOUNTS.equipo);
    await page.waitForURL(`${baseURL}/c/acme-eventos/tareas`);
    // The title follows once the frame has loaded the person, which a busy machine may take seconds for.
    await expect.poll(() => page.title(), { timeout: 15_000 }).toBe('Acme Eventos · Tesela');

    await browser.context.clearCookies();
    await signIn(page, baseURL, DEMO_ACCOUNTS.direccion, '/c/acme-eventos/tareas?view=board');
    await page.waitForURL(`${baseURL}/c/acme-eventos/tareas?view=board`);
    await page.getByRole('list', { name: /^Columna Pendiente, / }).waitFor();
    await page.close();
  });

  it('shows a foreign scope in the default one and keeps the typed address', async () => {
    const page = await fresh();
    await signIn(page, baseURL, DEMO_ACCOUNTS.equipo);
    await page.goto(`${baseURL}/c/otra-empresa/mi-dia`);
    await page.getByRole('heading', { name: 'No tienes acceso a esta empresa' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/c/otra-empresa/mi-dia');
    // One company and no corporate view: the switcher is only a label.
    expect(await page.getByRole('button', { name: /Cambiar de empresa/ }).count()).toBe(0);
    await page.goto(`${baseURL}/c/corporativo/mi-dia`);
    await page.getByRole('heading', { name: 'No tienes acceso a esta empresa' }).waitFor();
    await page.close();
  });

  it('switches company keeping the module and dropping the search', async () => {
    const page = await fresh();
    await signIn(page, baseURL, DEMO_ACCOUNTS.direccion, '/login');
    await page.goto(`${baseURL}/c/acme-eventos/proyectos/123?tab=tareas`);
    await page.getByRole('button', { name: 'Empresa activa: Acme Eventos. Cambiar de empresa (Ctrl+Shift+E)' }).waitFor();
    await page.keyboard.press('Control+Shift+E');
    await page.getByRole('menuitem', { name: 'Costa Azul Viajes' }).click();
    await page.waitForURL(`${baseURL}/c/costa-azul-viajes/proyectos/123`);
    await page.close();
  });
});

describe('navigation', () => {
  it('links only the modules that work and lists the others apart, dimmed and unavailable, at every width', async () => {
    const page = await fresh();
    await signIn(page, baseURL, DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
    for (const width of [1920, 1366, 1024]) {
      await page.setViewportSize({ width, height: 900 });
      const nav = page.getByRole('navigation', { name: 'Módulos' });
      await nav.getByRole('link', { name: 'Tareas' }).waitFor();
      // Working modules are real links; the rest have no address at all.
      const links = await nav.locator('a[href]').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
      expect(links, `${width} px`).toEqual(['/c/tesela-producciones/mi-dia', '/c/tesela-producciones/canal', '/c/tesela-producciones/agenda', '/c/tesela-producciones/tareas', '/c/tesela-producciones/clientes', '/c/tesela-producciones/proyectos', '/c/tesela-producciones/cotizaciones', '/c/tesela-producciones/documentos', '/c/tesela-producciones/cobros-y-pagos', '/c/tesela-producciones/aprobaciones']);
      const soon = nav.getByRole('list', { name: 'Pronto' });
      const minutes = soon.getByRole('link', { name: 'Minutas (pronto)' });
      expect(await minutes.getAttribute('aria-disabled')).toBe('true');
      expect(await minutes.getAttribute('title')).toBe('Minutas (pronto)');
      expect(await soon.getByRole('link', { name: 'Administración (pronto)' }).count()).toBe(1);
      expect(Number(await minutes.evaluate((el) => getComputedStyle(el).opacity))).toBeLessThan(1);

      // Reached by keyboard, it says it is not available and goes nowhere.
      await minutes.focus();
      await page.keyboard.press('Enter');
      // A pointer goes nowhere either (forced: the check for a disabled target would refuse it).
      await minutes.click({ force: true });
      expect(new URL(page.url()).pathname).toBe('/c/tesela-producciones/mi-dia');
    }
    await page.close();
  });
});

describe('sign-out', () => {
  it('says so when the server could not end the session, and ends it once it answers', async () => {
    const page = await fresh();
    await signIn(page, baseURL, DEMO_ACCOUNTS.direccion);
    await page.route('**/api/v1/auth/logout', (route) => route.abort('connectionrefused'));
    await page.getByRole('button', { name: /^Menú de / }).click();
    await page.getByRole('menuitem', { name: 'Cerrar sesión' }).click();
    await page.waitForURL(/\/login\?reason=logout/);
    await page.getByText('No pudimos confirmar con el servidor el cierre de tu sesión').waitFor();
    await page.unroute('**/api/v1/auth/logout');
    await page.getByText('Cerraste sesión en este navegador.').waitFor({ timeout: 20_000 });
    expect((await page.request.get(`${baseURL}/api/v1/auth/me`)).status()).toBe(401);
    await page.close();
  });
});

describe('the web build offline and across deployments', () => {
  it('waits for the server at start and shows the first view once it answers', async () => {
    const dbDir = mkdtempSync(join(tmpdir(), 'tesela-e2e-db-'));
    const db = ['--db', join(dbDir, 'tesela.db')];
    let server = await startServer(db);
    const page = await fresh();
    await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await expect.poll(() => page.evaluate(() => !!navigator.serviceWorker.controller)).toBe(true);
    const port = server.port;
    await server.process.kill('SIGTERM');
    await new Promise((r) => server.process.once('exit', r));

    // With My Day already saved on the device the start shows that copy, marked as not verified;
    // without it, the connection error. Either way the first view follows once the server answers.
    await page.reload();
    const unverified = page.getByText('Sin conexión: datos guardados en este equipo de Mariana Ortega Ruiz.');
    const unreachable = page.getByRole('heading', { name: 'No pudimos conectar con el servidor' });
    await unverified.or(unreachable).first().waitFor();
    server = await startServer(db, port);
    await expect.poll(async () => (await unverified.count()) + (await unreachable.count()), { timeout: 20_000 }).toBe(0);
    await page.getByRole('heading', { name: 'Mi día' }).waitFor({ timeout: 15_000 });
    await page.close();
    await server.stop();
    rmSync(dbDir, { recursive: true, force: true });
  });

  it('announces a new deployment once', async () => {
    const web = mkdtempSync(join(tmpdir(), 'tesela-e2e-web-'));
    cpSync(join(repoRoot, 'apps/web/dist'), web, { recursive: true });
    const server = await startServer(['--web-root', web]);
    const page = await fresh();
    await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await expect.poll(() => page.evaluate(() => !!navigator.serviceWorker.controller)).toBe(true);

    // A new deployment: the entry chunk gets a new name.
    const entry = readdirSync(join(web, 'assets')).find((f) => /^index-.*\.js$/.test(f))!;
    const renamed = entry.replace('index-', 'index-nueva');
    cpSync(join(web, 'assets', entry), join(web, 'assets', renamed));
    const html = join(web, 'index.html');
    writeFileSync(html, readFileSync(html, 'utf8').replace(entry, renamed));

    const check = () => page.evaluate(() => navigator.serviceWorker.controller?.postMessage({ type: 'tsl:check-version' }));
    await check();
    await page.getByText('Hay una versión nueva de Tesela').waitFor();
    await check();
    await page.waitForTimeout(1000);
    expect(await page.getByText('Hay una versión nueva de Tesela').count()).toBe(1);
    await page.close();
    await server.stop();
    rmSync(web, { recursive: true, force: true });
  });
});

describe.runIf(SHOTS)('screenshots', () => {
  it('draws the frame at three widths in both themes', async () => {
    const page = await fresh();
    await signIn(page, baseURL, DEMO_ACCOUNTS.direccion);
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((t) => localStorage.setItem('tsl.theme', t), theme);
      for (const width of [1366, 1024, 600]) {
        await page.setViewportSize({ width, height: 800 });
        await page.goto(`${baseURL}/c/corporativo/cuenta`);
        await page.getByRole('heading', { name: 'Mi cuenta' }).waitFor();
        await page.screenshot({ path: join(SHOTS!, `frame-${width}-${theme}.png`) });
      }
    }
    await page.close();
  });
});
