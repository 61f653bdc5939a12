/** Name of the global object the desktop host places in every page before any page script. */
export const HOST_BRIDGE_GLOBAL = '__TESELA_HOST__';

/** True inside the desktop host: its bridge object is present. */
export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && HOST_BRIDGE_GLOBAL in window;
}

/** Calls a host command; the bridge module is its own chunk, fetched on first use. */
export async function hostInvoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const { invoke } = await import('./host-bridge.ts');
  return invoke<T>(command, args);
}

/** The API server's address compiled into the desktop host (a build setting of the host). */
export function hostApiBaseUrl(): string | undefined {
  if (!isDesktopHost()) return undefined;
  const bridge = (window as unknown as Record<string, { apiBaseUrl?: unknown }>)[HOST_BRIDGE_GLOBAL];
  return typeof bridge?.apiBaseUrl === 'string' ? bridge.apiBaseUrl : undefined;
}
