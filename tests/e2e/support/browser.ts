import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

/**
 * Debian's Chromium on a fresh profile folder, as a person's first visit; by default a Mexican
 * machine, or another language and zone to show the interface does not depend on them.
 */
export async function openBrowser(options: { colorScheme?: 'light' | 'dark'; locale?: string; timezoneId?: string } = {}): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'tesela-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    colorScheme: options.colorScheme ?? 'light',
    locale: options.locale ?? 'es-MX',
    timezoneId: options.timezoneId ?? 'America/Mexico_City',
    viewport: { width: 1366, height: 800 },
  });
  // Races that a loaded CI machine hits now and then show on every run with a slowed-down page.
  const slowdown = Number(process.env.TESELA_E2E_CPU_SLOWDOWN ?? 0);
  if (slowdown > 1) {
    const slow = (page: Page) =>
      void context.newCDPSession(page).then((cdp) => cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown }), () => undefined);
    context.pages().forEach(slow);
    context.on('page', slow);
  }
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
