import { createStore } from './store.ts';

export type ThemePreference = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';

export const THEME_KEY = 'tsl.theme';
export const THEME_COLORS: Record<ResolvedTheme, string> = { light: '#fdfdfd', dark: '#19191b' };
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function readStoredTheme(): ThemePreference {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    return stored === 'light' || stored === 'dark' ? stored : 'system';
  } catch {
    return 'system';
  }
}

export const themeStore = createStore<ThemePreference>(typeof window === 'undefined' ? 'system' : readStoredTheme());

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(preference: ThemePreference): ResolvedTheme {
  return preference === 'dark' || (preference === 'system' && systemPrefersDark()) ? 'dark' : 'light';
}

export function applyTheme(preference: ThemePreference = themeStore.get()): ResolvedTheme {
  const theme = resolveTheme(preference);
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  root.style.colorScheme = theme;
  for (const meta of document.querySelectorAll('meta[name="theme-color"]')) {
    // Following the system, each meta keeps the colour of the scheme its media query names, which
    // is the resolved theme's colour whenever that query matches.
    const media = meta.getAttribute('media') ?? '';
    const own = preference === 'system' && /prefers-color-scheme:\s*(light|dark)/.exec(media)?.[1];
    meta.setAttribute('content', THEME_COLORS[(own as ResolvedTheme | false) || theme]);
  }
  return theme;
}

export function setTheme(preference: ThemePreference): void {
  try {
    window.localStorage.setItem(THEME_KEY, preference);
  } catch {
    // Without storage the choice lasts while the window is open.
  }
  themeStore.set(preference);
  applyTheme(preference);
}

let systemListener: (() => void) | null = null;

/** Applies the stored preference and follows the operating system while it is `system`. */
export function initTheme(): void {
  applyTheme();
  if (systemListener || typeof window.matchMedia !== 'function') return;
  const media = window.matchMedia(DARK_QUERY);
  systemListener = () => {
    if (themeStore.get() === 'system') applyTheme('system');
  };
  media.addEventListener('change', systemListener);
}
