import { afterEach, describe, expect, it } from 'vitest';
import { HOST_BRIDGE_GLOBAL, hostApiBaseUrl, hostInvoke, isDesktopHost } from '../src/lib/host.ts';

const globals = window as unknown as Record<string, unknown>;

afterEach(() => {
  delete globals[HOST_BRIDGE_GLOBAL];
});

describe('host bridge', () => {
  it('is detected only when the host placed its object', () => {
    expect(isDesktopHost()).toBe(false);
    globals[HOST_BRIDGE_GLOBAL] = { invoke: () => Promise.resolve(null) };
    expect(isDesktopHost()).toBe(true);
  });

  it('passes the command and its arguments, and keeps the host failure as a plain string', async () => {
    const calls: unknown[] = [];
    globals[HOST_BRIDGE_GLOBAL] = {
      invoke: (command: string, args: unknown) => {
        calls.push([command, args]);
        return command === 'session_token_get' ? Promise.resolve('tok') : Promise.reject('almacén bloqueado');
      },
    };
    await expect(hostInvoke<string>('session_token_get')).resolves.toBe('tok');
    await expect(hostInvoke('session_token_set', { token: 'x' })).rejects.toBe('almacén bloqueado');
    expect(calls).toEqual([
      ['session_token_get', {}],
      ['session_token_set', { token: 'x' }],
    ]);
  });

  it('reads the API address compiled into the host', () => {
    expect(hostApiBaseUrl()).toBeUndefined();
    globals[HOST_BRIDGE_GLOBAL] = { invoke: () => Promise.resolve(null), apiBaseUrl: 'https://api.tesela.mx' };
    expect(hostApiBaseUrl()).toBe('https://api.tesela.mx');
  });

  it('rejects outside the host', async () => {
    await expect(hostInvoke('session_token_get')).rejects.toBeTypeOf('string');
  });
});
