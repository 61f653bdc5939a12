import { todayInZone } from './format.ts';
import { hostInvoke, isDesktopHost } from './host.ts';

/** The day (Mexico City, YYYY-MM-DD) of the last update check that completed. */
export const LAST_UPDATE_CHECK_KEY = 'tsl.desktop.lastUpdateCheck';
export const UPDATE_CHECK_EVERY_MS = 6 * 60 * 60 * 1000;

export type CommandCaller = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}
export interface UpdateToast {
  title: string;
  description?: string;
  tone: 'info' | 'success' | 'warning' | 'danger';
  /** Milliseconds, 0 = until dismissed; absent = the frame's default. */
  duration?: number;
  action?: { label: string; run: () => void };
}
export type Notify = (toast: UpdateToast) => void;

export type DesktopUpdateResult =
  | { kind: 'available'; version: string }
  | { kind: 'current' }
  | { kind: 'skipped' }
  | { kind: 'error'; message: string };

interface UpdateFound {
  version: string;
  notes: string | null;
}

/** True only inside the desktop host. */
export function canUpdateDesktop(): boolean {
  return isDesktopHost();
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

function readDay(storage: KeyValueStore | null): string | null {
  try {
    return storage?.getItem(LAST_UPDATE_CHECK_KEY) ?? null;
  } catch {
    return null;
  }
}

function writeDay(storage: KeyValueStore | null, day: string): void {
  try {
    storage?.setItem(LAST_UPDATE_CHECK_KEY, day);
  } catch {
    // Without storage every start and every timer checks again.
  }
}

/** One check, at most once per Mexico City day unless forced; a failure does not use up the day. */
export async function checkDesktopUpdate(
  invoke: CommandCaller,
  storage: KeyValueStore | null,
  now: Date,
  force = false,
): Promise<DesktopUpdateResult> {
  const today = todayInZone(now);
  if (!force && readDay(storage) === today) return { kind: 'skipped' };
  let found: UpdateFound | null;
  try {
    found = await invoke<UpdateFound | null>('update_check', {});
  } catch (error) {
    return { kind: 'error', message: errorText(error) };
  }
  writeDay(storage, today);
  return found ? { kind: 'available', version: found.version } : { kind: 'current' };
}

export interface DesktopUpdateDeps {
  invoke: CommandCaller;
  storage: () => KeyValueStore | null;
  now: () => Date;
  notify: Notify;
  inHost: () => boolean;
}

function defaultStorage(): KeyValueStore | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

let deps: DesktopUpdateDeps = {
  invoke: hostInvoke,
  storage: defaultStorage,
  now: () => new Date(),
  notify: () => undefined,
  inHost: canUpdateDesktop,
};

/** Replaces the command caller, storage, clock or toast queue (the frame passes its `toast`). */
export function configureDesktopUpdates(overrides: Partial<DesktopUpdateDeps>): void {
  deps = { ...deps, ...overrides };
}

async function install(version: string): Promise<void> {
  deps.notify({
    title: `Descargando la versión ${version}…`,
    description: 'Al terminar, Tesela se cierra y se vuelve a abrir solo.',
    tone: 'info',
    duration: 0,
  });
  try {
    // On success the program closes and the installer starts it again; null means nothing newer.
    await deps.invoke<null>('update_install', {});
  } catch (error) {
    deps.notify({
      title: 'No se pudo actualizar',
      description: `${errorText(error)}. Intenta más tarde desde «Buscar actualizaciones».`,
      tone: 'danger',
      duration: 0,
    });
  }
}

/** Runs the check and tells the person; outside the host it does nothing. */
export async function runDesktopUpdateCheck(force = false): Promise<DesktopUpdateResult | undefined> {
  if (!deps.inHost()) return undefined;
  const result = await checkDesktopUpdate(deps.invoke, deps.storage(), deps.now(), force);
  if (result.kind === 'available') {
    deps.notify({
      title: `Hay una versión nueva de Tesela (${result.version})`,
      description: 'Actualiza para usar lo más reciente. Guarda antes lo que estés escribiendo.',
      tone: 'info',
      duration: 0,
      action: { label: 'Actualizar', run: () => void install(result.version) },
    });
  } else if (force && result.kind === 'current') {
    deps.notify({ title: 'Ya tienes la versión más reciente', tone: 'success' });
  } else if (force && result.kind === 'error') {
    deps.notify({ title: 'No se pudo revisar si hay actualizaciones', description: result.message, tone: 'warning' });
  }
  return result;
}

/**
 * Inside the host: an unforced check after the window's load event and every 6 hours while the
 * window is open. Returns a function that stops the schedule.
 */
export function startDesktopUpdates(notify: Notify, win: Window = window): () => void {
  configureDesktopUpdates({ notify });
  if (!deps.inHost()) return () => undefined;
  let timer: ReturnType<typeof setInterval> | undefined;
  const begin = () => {
    void runDesktopUpdateCheck(false);
    timer = setInterval(() => void runDesktopUpdateCheck(false), UPDATE_CHECK_EVERY_MS);
  };
  if (win.document.readyState === 'complete') begin();
  else win.addEventListener('load', begin, { once: true });
  return () => {
    win.removeEventListener('load', begin);
    if (timer !== undefined) clearInterval(timer);
  };
}
