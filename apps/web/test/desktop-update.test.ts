import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  LAST_UPDATE_CHECK_KEY,
  UPDATE_CHECK_EVERY_MS,
  checkDesktopUpdate,
  configureDesktopUpdates,
  runDesktopUpdateCheck,
  startDesktopUpdates,
  type CommandCaller,
  type KeyValueStore,
  type UpdateToast,
} from '../src/lib/desktop-update.ts';

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v) };
}

/** A fake host: answers from a queue and records every command. */
function fakeHost(answers: Record<string, Array<() => unknown>>) {
  const calls: string[] = [];
  const invoke = (async (command: string) => {
    calls.push(command);
    const next = answers[command]?.shift();
    if (!next) throw new Error(`sin respuesta para ${command}`);
    return next();
  }) as CommandCaller;
  return { invoke, calls };
}

const lateEvening = new Date('2026-12-15T05:30:00Z'); // 14 Dec, 23:30 in Mexico City
const afterMidnight = new Date('2026-12-15T06:10:00Z'); // 15 Dec, 00:10 in Mexico City (same UTC day)

describe('checkDesktopUpdate', () => {
  it('asks the host once per Mexico City day and again after its midnight', async () => {
    const store = memoryStore();
    const host = fakeHost({ update_check: [() => null, () => ({ version: '1.0.5', notes: null })] });
    expect(await checkDesktopUpdate(host.invoke, store, lateEvening)).toEqual({ kind: 'current' });
    expect(store.data[LAST_UPDATE_CHECK_KEY]).toBe('2026-12-14');
    expect(await checkDesktopUpdate(host.invoke, store, lateEvening)).toEqual({ kind: 'skipped' });
    expect(await checkDesktopUpdate(host.invoke, store, afterMidnight)).toEqual({ kind: 'available', version: '1.0.5' });
    expect(host.calls).toEqual(['update_check', 'update_check']);
    expect(store.data[LAST_UPDATE_CHECK_KEY]).toBe('2026-12-15');
  });

  it('a forced check asks even when today was checked', async () => {
    const store = memoryStore({ [LAST_UPDATE_CHECK_KEY]: '2026-12-14' });
    const host = fakeHost({ update_check: [() => null] });
    expect(await checkDesktopUpdate(host.invoke, store, lateEvening, true)).toEqual({ kind: 'current' });
    expect(host.calls).toHaveLength(1);
  });

  it('a failed check does not use up the day', async () => {
    const store = memoryStore();
    const host = fakeHost({
      update_check: [
        () => Promise.reject('Could not fetch a valid release JSON from the remote'),
        () => Promise.reject(new Error('sin red')),
        () => null,
      ],
    });
    expect(await checkDesktopUpdate(host.invoke, store, lateEvening)).toEqual({
      kind: 'error',
      message: 'Could not fetch a valid release JSON from the remote',
    });
    expect(store.data[LAST_UPDATE_CHECK_KEY]).toBeUndefined();
    expect(await checkDesktopUpdate(host.invoke, store, lateEvening)).toEqual({ kind: 'error', message: 'sin red' });
    expect(await checkDesktopUpdate(host.invoke, store, lateEvening)).toEqual({ kind: 'current' });
  });

  it('works without storage, checking every time', async () => {
    const broken: KeyValueStore = {
      getItem: () => {
        throw new Error('bloqueado');
      },
      setItem: () => {
        throw new Error('bloqueado');
      },
    };
    const host = fakeHost({ update_check: [() => null, () => null] });
    expect(await checkDesktopUpdate(host.invoke, broken, lateEvening)).toEqual({ kind: 'current' });
    expect(await checkDesktopUpdate(host.invoke, null, lateEvening)).toEqual({ kind: 'current' });
    expect(host.calls).toHaveLength(2);
  });
});

describe('runDesktopUpdateCheck', () => {
  let toasts: UpdateToast[];
  let store: ReturnType<typeof memoryStore>;
  const use = (host: ReturnType<typeof fakeHost>, inHost = true) =>
    configureDesktopUpdates({
      invoke: host.invoke,
      storage: () => store,
      now: () => lateEvening,
      notify: (t) => toasts.push(t),
      inHost: () => inHost,
    });

  beforeEach(() => {
    toasts = [];
    store = memoryStore();
  });

  it('does nothing outside the host', async () => {
    const host = fakeHost({});
    use(host, false);
    expect(await runDesktopUpdateCheck(true)).toBeUndefined();
    expect(host.calls).toEqual([]);
    expect(toasts).toEqual([]);
  });

  it('tells about a new version and installs it from the toast', async () => {
    const host = fakeHost({
      update_check: [() => ({ version: '1.0.5', notes: 'Mejoras' })],
      update_install: [() => Promise.reject('Download request failed with status: 404')],
    });
    use(host);
    await runDesktopUpdateCheck();
    expect(toasts).toEqual([
      {
        title: 'Hay una versión nueva de Tesela (1.0.5)',
        description: 'Actualiza para usar lo más reciente. Guarda antes lo que estés escribiendo.',
        tone: 'info',
        duration: 0,
        action: { label: 'Actualizar', run: expect.any(Function) },
      },
    ]);
    toasts[0]!.action!.run();
    await vi.waitFor(() => expect(toasts).toHaveLength(3));
    expect(toasts[1]).toEqual({
      title: 'Descargando la versión 1.0.5…',
      description: 'Al terminar, Tesela se cierra y se vuelve a abrir solo.',
      tone: 'info',
      duration: 0,
    });
    expect(toasts[2]).toEqual({
      title: 'No se pudo actualizar',
      description:
        'Download request failed with status: 404. Intenta más tarde desde «Buscar actualizaciones».',
      tone: 'danger',
      duration: 0,
    });
    expect(host.calls).toEqual(['update_check', 'update_install']);
  });

  it('says "up to date" and shows failures only when forced', async () => {
    const host = fakeHost({
      update_check: [() => null, () => null, () => Promise.reject('sin red'), () => Promise.reject('sin red')],
    });
    use(host);
    await runDesktopUpdateCheck(false);
    expect(toasts).toEqual([]);
    await runDesktopUpdateCheck(true);
    expect(toasts).toEqual([{ title: 'Ya tienes la versión más reciente', tone: 'success' }]);
    toasts = [];
    store.data = {};
    await runDesktopUpdateCheck(false);
    expect(toasts).toEqual([]);
    await runDesktopUpdateCheck(true);
    expect(toasts).toEqual([
      { title: 'No se pudo revisar si hay actualizaciones', description: 'sin red', tone: 'warning' },
    ]);
  });
});

describe('startDesktopUpdates', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('checks after load and every 6 hours, at most once a day', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-15T12:00:00Z')); // 06:00 in Mexico City
    const host = fakeHost({ update_check: [() => null, () => null] });
    const store = memoryStore();
    configureDesktopUpdates({ invoke: host.invoke, storage: () => store, now: () => new Date(), inHost: () => true });
    const stop = startDesktopUpdates(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls).toHaveLength(1); // jsdom's document is already loaded
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_EVERY_MS); // 12:00: same day, skipped
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_EVERY_MS); // 18:00: skipped
    expect(host.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_EVERY_MS); // 00:00 next day
    expect(host.calls).toHaveLength(2);
    stop();
    await vi.advanceTimersByTimeAsync(4 * UPDATE_CHECK_EVERY_MS);
    expect(host.calls).toHaveLength(2);
  });
});
