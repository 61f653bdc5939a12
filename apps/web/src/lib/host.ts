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
