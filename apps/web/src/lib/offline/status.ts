import { createStore } from '../store.ts';

/** Number of writes waiting in this device's outbox for the signed-in person. */
export const outboxCountStore = createStore(0);

type SignOutHook = () => Promise<void>;
const signOutHooks: SignOutHook[] = [];

/** The offline layer registers how to wipe what it keeps on the device at sign-out. */
export function onOfflineSignOut(hook: SignOutHook): void {
  signOutHooks.push(hook);
}

/** Deletes the saved cache, the outbox and other device data of the person; failures are ignored. */
export async function offlineSignOut(): Promise<void> {
  for (const hook of signOutHooks) {
    try {
      await hook();
    } catch {
      // Each store is cleaned independently.
    }
  }
}
