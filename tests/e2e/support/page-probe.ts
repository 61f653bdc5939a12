import type { BrowserContext, Page } from 'playwright-core';

export interface FirstPaint {
  theme: string | null;
  metas: (string | null)[];
}

declare global {
  interface Window {
    __tslProbe: { violations: string[]; firstPaint: FirstPaint | null };
  }
}

/**
 * Records, from the moment each document is created, every content-security-policy violation and
 * the theme state at the instant <body> exists (nothing can be painted before that).
 */
export async function installPageProbe(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    window.__tslProbe = { violations: [], firstPaint: null };
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__tslProbe.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
    const observer = new MutationObserver(() => {
      if (!document.body || window.__tslProbe.firstPaint) return;
      window.__tslProbe.firstPaint = {
        theme: document.documentElement.getAttribute('data-theme'),
        metas: [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.getAttribute('content')),
      };
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

export function collectCspConsole(page: Page): string[] {
  const messages: string[] = [];
  page.on('console', (msg) => {
    if (/Content Security Policy/i.test(msg.text())) messages.push(msg.text());
  });
  return messages;
}

export async function probe(page: Page) {
  return page.evaluate(() => window.__tslProbe);
}
