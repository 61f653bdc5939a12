import type { QueryClient } from '@tanstack/react-query';
import { logout, platform } from './client.ts';
import { ApiError } from './errors.ts';
import { signOutOffline } from './offline/controller.ts';

// In a browser the session cookie is HTTP-only: only the server can end it. When the sign-out
// request fails, this flag remembers that the session may still be open so that the sign-in page
// says so and ends it as soon as the server answers. It holds no secret.
const PENDING_LOGOUT_KEY = 'tsl.pendingLogout';

function setPending(pending: boolean): void {
  try {
    if (pending) localStorage.setItem(PENDING_LOGOUT_KEY, '1');
    else localStorage.removeItem(PENDING_LOGOUT_KEY);
  } catch {
    // Without storage the notice lasts only for this page.
  }
}

export function hasPendingLogout(): boolean {
  try {
    return localStorage.getItem(PENDING_LOGOUT_KEY) === '1';
  } catch {
    return false;
  }
}

/** Ends the session on the server; true when it is certainly over. */
export async function endServerSession(): Promise<boolean> {
  try {
    await logout();
    setPending(false);
    return true;
  } catch (error) {
    // An expired or revoked session is over already.
    if (error instanceof ApiError && error.status === 401) {
      setPending(false);
      return true;
    }
    if (platform.kind === 'web') setPending(true);
    return false;
  }
}

/** Sign-out from the frame: every step runs whatever happened in the one before. */
export async function signOut(queryClient: QueryClient, goToLogin: () => Promise<unknown> | void): Promise<void> {
  await endServerSession();
  queryClient.clear();
  await signOutOffline().catch(() => undefined);
  await goToLogin();
}
