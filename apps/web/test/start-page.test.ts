import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { MISSING_ROOT, mountApp } from '../src/lib/mount.ts';

const html = readFileSync(resolve(__dirname, '../index.html'), 'utf8');
const themeInit = readFileSync(resolve(__dirname, '../public/theme-init.js'), 'utf8');

function freshDocument() {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('entry', () => {
  it('stops when #root is missing', () => {
    const doc = freshDocument();
    doc.getElementById('root')?.remove();
    expect(() => mountApp(doc, () => undefined)).toThrow(MISSING_ROOT);
  });

  it('hands #root to the renderer', () => {
    const doc = freshDocument();
    let seen: HTMLElement | null = null;
    mountApp(doc, (root) => (seen = root));
    expect(seen).toBe(doc.getElementById('root'));
  });
});

describe('theme before first paint', () => {
  type Case = { stored: string | null | 'throws'; osDark: boolean; theme: string; metas: string[] };
  const media = ['#fdfdfd', '#19191b'];
  const cases: Case[] = [
    { stored: 'dark', osDark: false, theme: 'dark', metas: ['#19191b', '#19191b'] },
    { stored: 'light', osDark: true, theme: 'light', metas: ['#fdfdfd', '#fdfdfd'] },
    { stored: null, osDark: true, theme: 'dark', metas: media },
    { stored: null, osDark: false, theme: 'light', metas: media },
    { stored: 'sepia', osDark: true, theme: 'dark', metas: media },
    { stored: 'throws', osDark: false, theme: 'light', metas: media },
  ];

  it.each(cases)('stored $stored, OS dark $osDark → $theme', ({ stored, osDark, theme, metas }) => {
    document.documentElement.innerHTML = html.replace(/^<!doctype html>\s*<html[^>]*>/i, '').replace(/<\/html>\s*$/, '');
    const storage = {
      getItem: () => {
        if (stored === 'throws') throw new Error('bloqueado');
        return stored;
      },
    };
    const win = {
      localStorage: storage,
      matchMedia: (q: string) => ({ matches: osDark && q === '(prefers-color-scheme: dark)' }),
    };
    new Function('window', 'document', themeInit)(win, document);
    expect(document.documentElement.getAttribute('data-theme')).toBe(theme);
    expect(document.documentElement.style.colorScheme).toBe(theme);
    const contents = [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.getAttribute('content'));
    expect(contents).toEqual(metas);
  });
});
