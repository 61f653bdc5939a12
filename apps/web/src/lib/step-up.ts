import type { Middleware } from 'openapi-fetch';
import { createStore } from './store.ts';

export interface StepUpRequest {
  complete(confirmed: boolean): void;
}

/** The confirmation currently asked for, if any. */
export const stepUpStore = createStore<StepUpRequest | null>(null);

let hosts = 0;
let pending: Promise<boolean> | null = null;

/** Called by the dialog host when it mounts; the returned function unregisters it. */
export function registerStepUpHost(): () => void {
  hosts += 1;
  let registered = true;
  return () => {
    if (!registered) return;
    registered = false;
    hosts -= 1;
  };
}

/** Asks the person to confirm who they are; every refusal that arrives meanwhile shares the answer. */
export function requestStepUp(): Promise<boolean> {
  if (hosts === 0) return Promise.resolve(false);
  if (pending) return pending;
  pending = new Promise<boolean>((resolve) => {
    stepUpStore.set({
      complete(confirmed) {
        stepUpStore.set(null);
        pending = null;
        resolve(confirmed);
      },
    });
  });
  return pending;
}

// The confirmation's own requests are never held back, so it can never wait on itself.
const STEP_UP_PATHS = ['/auth/mfa/verify', '/auth/passkeys/step-up', '/auth/passkeys/step-up/options'];

function isStepUpPath(url: string): boolean {
  const path = new URL(url, 'http://x').pathname;
  return STEP_UP_PATHS.some((p) => path.endsWith(p));
}

async function asksForRecentConfirmation(response: Response): Promise<boolean> {
  if (response.status !== 403) return false;
  try {
    const body = (await response.clone().json()) as { code?: unknown } | null;
    return body?.code === 'MFA_RECENT_REQUIRED';
  } catch {
    return false;
  }
}

/** The last request step: a refused sensitive request is confirmed in place and sent once more. */
export function stepUpMiddleware(fetchFn: (request: Request) => Promise<Response> = (r) => globalThis.fetch(r)): Middleware {
  const copies = new Map<string, Request>();
  return {
    onRequest({ request, id }) {
      if (!isStepUpPath(request.url)) copies.set(id, request.clone());
      return undefined;
    },
    async onResponse({ response, id }) {
      const copy = copies.get(id);
      copies.delete(id);
      if (!copy || !(await asksForRecentConfirmation(response))) return undefined;
      if (!(await requestStepUp())) return undefined;
      return fetchFn(copy);
    },
    onError({ id }) {
      copies.delete(id);
      return undefined;
    },
  };
}
