import { beforeEach, describe, expect, it, vi } from 'vitest';

function mockSystemDark(initial: boolean) {
  let dark = initial;
  const listeners = new Set<() => void>();
  vi.stubGlobal('matchMedia', (query: string) => ({
    get matches() {
      return query === '(prefers-color-scheme: dark)' && dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  }));
  return (next: boolean) => {
    dark = next;
    for (const l of listeners) l();
  };
}

beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  document.head.innerHTML =
    '<meta name="theme-color" content="#fdfdfd" media="(prefers-color-scheme: light)"><meta name="theme-color" content="#19191b" media="(prefers-color-scheme: dark)">';
});

const metas = () => [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.getAttribute('content'));

describe('theme', () => {
  it('follows the operating system only while the preference is system', async () => {
    const switchSystem = mockSystemDark(false);
    const theme = await import('../src/lib/theme.ts');
    theme.initTheme();
    expect(document.documentElement.dataset.theme).toBe('light');
    switchSystem(true);
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(document.documentElement.style.colorScheme).toBe('dark');
    expect(metas()).toEqual(['#fdfdfd', '#19191b']);
    theme.setTheme('light');
    expect(metas()).toEqual(['#fdfdfd', '#fdfdfd']);
    expect(localStorage.getItem('tsl.theme')).toBe('light');
    switchSystem(false);
    switchSystem(true);
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(theme.themeStore.get()).toBe('light');
  });

  it('reads anything else, or a storage failure, as system', async () => {
    mockSystemDark(true);
    localStorage.setItem('tsl.theme', 'sepia');
    const theme = await import('../src/lib/theme.ts');
    expect(theme.themeStore.get()).toBe('system');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('bloqueado');
    });
    expect(theme.readStoredTheme()).toBe('system');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('lleno');
    });
    theme.setTheme('dark');
    expect(theme.themeStore.get()).toBe('dark');
    vi.restoreAllMocks();
  });
});
