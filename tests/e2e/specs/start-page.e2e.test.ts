import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { collectCspConsole, installPageProbe, probe } from '../support/page-probe.ts';

const baseURL = inject('baseURL');
let browser: Browser;

beforeAll(async () => {
  browser = await openBrowser({ colorScheme: 'light' });
  await installPageProbe(browser.context);
});
afterAll(() => browser.close());

describe('tesela-api serves the web build', () => {
  it('paints dark from the first frame when the stored theme is dark', async () => {
    const page = await browser.context.newPage();
    const csp = collectCspConsole(page);
    await page.goto(`${baseURL}/`);
    await page.evaluate(() => localStorage.setItem('tsl.theme', 'dark'));
    await page.goto(`${baseURL}/c/acme/mi-dia`);
    const { firstPaint, violations } = await probe(page);
    expect(firstPaint).toEqual({ theme: 'dark', metas: ['#19191b', '#19191b'] });
    await expect.poll(() => page.locator('[role="status"]').textContent()).toContain('Conectado');
    expect(violations).toEqual([]);
    expect(csp).toEqual([]);
    await page.evaluate(() => localStorage.removeItem('tsl.theme'));
    await page.close();
  });

  it('keeps the media-dependent theme colours without a stored preference', async () => {
    const page = await browser.context.newPage();
    const csp = collectCspConsole(page);
    const response = await page.goto(`${baseURL}/`);
    expect(response?.headers()['content-security-policy']).toContain("script-src 'self'");
    const { firstPaint, violations } = await probe(page);
    expect(firstPaint).toEqual({ theme: 'light', metas: ['#fdfdfd', '#19191b'] });
    const metas = await page.$$eval('meta[name="theme-color"]', (els) => els.map((m) => m.getAttribute('media')));
    expect(metas).toEqual(['(prefers-color-scheme: light)', '(prefers-color-scheme: dark)']);
    await expect.poll(() => page.locator('[role="status"]').textContent()).toContain('Conectado');
    expect(violations).toEqual([]);
    expect(csp).toEqual([]);
    await page.close();
  });

  it('refuses an inline script under its policy', async () => {
    const page = await browser.context.newPage();
    const csp = collectCspConsole(page);
    await page.goto(`${baseURL}/`);
    await page.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.append(s);
    });
    const { violations } = await probe(page);
    expect(await page.evaluate(() => (window as unknown as { __inlineRan?: boolean }).__inlineRan)).toBeUndefined();
    expect(violations.some((v) => v.startsWith('script-src'))).toBe(true);
    expect(csp.length).toBeGreaterThan(0);
    await page.close();
  });

  it('shows sign-in, not the missing-page view, at the start page’s own name', async () => {
    await browser.context.clearCookies();
    const page = await browser.context.newPage();
    await page.goto(`${baseURL}/index.html`);
    await page.getByRole('heading', { name: 'Inicia sesión' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/login');
    expect(await page.title()).toBe('Iniciar sesión · Tesela');
    expect(await page.getByText('No encontramos esta página').count()).toBe(0);
    await page.close();
  });

  it('answers unknown API paths with the error body, never the start page', async () => {
    const page = await browser.context.newPage();
    const response = await page.request.get(`${baseURL}/api/v1/no-existe`);
    expect(response.status()).toBe(404);
    expect(await response.json()).toMatchObject({ statusCode: 404, code: 'NOT_FOUND' });
    const manifest = await page.request.get(`${baseURL}/manifest.webmanifest`);
    expect(manifest.headers()['content-type']).toBe('application/manifest+json');
    expect((await manifest.json()).icons.map((i: { src: string }) => i.src)).toContain('/icons/icon-maskable-512.png');
    await page.close();
  });
});
