import {
  companyMiddleware,
  createApiClient,
  type ApiClient,
  type HealthResponse,
} from '@tsl/contracts';
import { queryOptions, QueryClient } from '@tanstack/react-query';
import type { Middleware } from 'openapi-fetch';
import { ApiError, isNetworkError, markNetworkError, toApiError } from './errors.ts';
import type { PlatformAdapter } from './platform.ts';
import { createStore } from './store.ts';

/** Id of the company of the current scope; null in the corporate view. */
export const activeCompanyStore = createStore<string | null>(null);

/** True while the server answers. Starts from the window's own online flag. */
export const connectionStore = createStore<boolean>(
  typeof navigator !== 'undefined' && typeof navigator.onLine === 'boolean' ? navigator.onLine : true,
);

if (typeof window !== 'undefined') {
  window.addEventListener('offline', () => connectionStore.set(false));
}

let unauthorizedHandler: (() => void) | null = null;

/** Installs the single handler of an unauthorised answer; null removes it. */
export function setUnauthorizedHandler(handler: (() => void) | null): void {
  unauthorizedHandler = handler;
}

// A failed sign-in is not an expired session.
function isSignInPath(url: string): boolean {
  const path = new URL(url, 'http://x').pathname;
  return path.endsWith('/auth/login') || path.endsWith('/auth/passkeys/login');
}

export function statusMiddleware(platform: Pick<PlatformAdapter, 'forgetSession'>): Middleware {
  return {
    async onResponse({ request, response }) {
      connectionStore.set(true);
      if (response.status === 401 && !isSignInPath(request.url)) {
        try {
          await platform.forgetSession();
        } catch {
          // The copy in memory is already gone; a vault failure changes nothing for this window.
        }
        unauthorizedHandler?.();
      }
      return undefined;
    },
    onError({ error }) {
      if (error instanceof TypeError) {
        markNetworkError(error);
        connectionStore.set(false);
      }
      return undefined;
    },
  };
}

let stepUpStep: Middleware | null = null;

/** The step-up step occupies the last slot of the chain; it is registered by the step-up host. */
export function setStepUpMiddleware(step: Middleware | null): void {
  stepUpStep = step;
}

const stepUpSlot: Middleware = {
  onRequest: (params) => stepUpStep?.onRequest?.(params),
  onResponse: (params) => stepUpStep?.onResponse?.(params),
  onError: (params) => stepUpStep?.onError?.(params),
};

export function resolveBaseUrl(setting: string | undefined): string {
  if (setting) return setting.replace(/\/+$/, '');
  if (typeof window !== 'undefined' && /^https?:$/.test(window.location.protocol)) return window.location.origin;
  return '';
}

/** The one client of the interface with its steps: authentication, company, status, step-up. */
export function createAppApi(platform: PlatformAdapter, baseUrl: string): ApiClient {
  const client = createApiClient({ baseUrl, credentials: platform.credentials });
  client.use(
    platform.authMiddleware(),
    companyMiddleware(() => activeCompanyStore.get()),
    statusMiddleware(platform),
    stepUpSlot,
  );
  return client;
}

/** The header that names a company explicitly; nothing for the corporate view. */
export function companyHeader(companyId: string | null | undefined): { 'X-Company-Id'?: string } {
  return companyId ? { 'X-Company-Id': companyId } : {};
}

/** The data of a successful call; any non-2xx answer becomes an ApiError. */
export async function unwrap<T>(call: Promise<{ data?: T; error?: unknown; response: Response }>): Promise<T> {
  const { data, error, response } = await call;
  if (!response.ok) throw toApiError(response.status, error);
  return data as T;
}

export function createHealthQuery(client: ApiClient) {
  return queryOptions({
    queryKey: ['health'] as const,
    queryFn: async (): Promise<HealthResponse> => {
      const { data, error } = await client.GET('/health');
      // A 503 still carries the health body, naming the failed component.
      const body = (data ?? error) as unknown;
      if (!body || typeof body !== 'object') throw new Error('Respuesta vacía de /health');
      return body as HealthResponse;
    },
    retry: false,
    refetchInterval: () => (connectionStore.get() ? 30_000 : 5_000),
  });
}

export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (error instanceof ApiError && error.status < 500) return false;
  return failureCount < 1;
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 15_000,
        gcTime: 24 * 60 * 60 * 1000,
        refetchOnWindowFocus: true,
        retry: shouldRetry,
        retryDelay: 1000,
      },
      // A write runs when asked: offline writes go to the outbox, the others fail at once and say so.
      mutations: { networkMode: 'always' },
    },
  });
}

export { isNetworkError };
