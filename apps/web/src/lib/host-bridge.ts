import { HOST_BRIDGE_GLOBAL } from './host.ts';

interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

export function invoke<T>(command: string, args: Record<string, unknown>): Promise<T> {
  const bridge = (window as unknown as Record<string, HostBridge | undefined>)[HOST_BRIDGE_GLOBAL];
  if (!bridge) return Promise.reject('El anfitrión de escritorio no está disponible.');
  return bridge.invoke(command, args) as Promise<T>;
}
