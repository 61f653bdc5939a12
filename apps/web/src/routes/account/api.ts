import { queryOptions, useMutation, useQueryClient, type QueryClient } from '@tanstack/react-query';
import type { PasskeyLoginRequest, PasskeyRegistrationRequest } from '@tsl/contracts';
import { unwrap } from '../../lib/api.ts';
import { runPasskeyCeremony } from '../../lib/auth.ts';
import { api } from '../../lib/client.ts';
import { ApiError, errorMessage } from '../../lib/errors.ts';

/** The account's keys live under the person (`me`), whatever the scope; sessions are listed per scope. */
export const accountKeys = {
  me: ['me'] as const,
  passkeys: ['me', 'passkeys'] as const,
  recoveryCodes: ['me', 'recovery-codes'] as const,
  sessions: ['me', 'sessions'] as const,
};

export const passkeysQuery = queryOptions({
  queryKey: accountKeys.passkeys,
  queryFn: () => unwrap(api.GET('/api/v1/auth/passkeys')),
});

export const recoveryStatusQuery = queryOptions({
  queryKey: accountKeys.recoveryCodes,
  queryFn: () => unwrap(api.GET('/api/v1/auth/mfa/recovery-codes')),
});

export function verifyCode(code: string) {
  return unwrap(api.POST('/api/v1/auth/mfa/verify', { body: { code } }));
}

/** Confirms identity with a passkey: options, the WebAuthn ceremony, then the assertion. */
export async function confirmWithPasskey() {
  const { options } = await unwrap(api.POST('/api/v1/auth/passkeys/step-up/options'));
  const response = await runPasskeyCeremony((lib) =>
    lib.startAuthentication({ optionsJSON: options as Parameters<typeof lib.startAuthentication>[0]['optionsJSON'] }),
  );
  return unwrap(
    api.POST('/api/v1/auth/passkeys/step-up', {
      body: { response: response as unknown as PasskeyLoginRequest['response'] },
    }),
  );
}

/**
 * Me is read again even when no view shows it: the route guards read the cached copy, and a stale
 * one would send a person who just finished a forced step straight back to it.
 */
export async function refreshMe(queryClient: QueryClient): Promise<void> {
  await queryClient.invalidateQueries({ queryKey: accountKeys.me, exact: true, refetchType: 'all' });
}

/** Text for a failed two-step action. */
export function twoStepError(error: unknown): string {
  if (error instanceof ApiError) {
    const message = typeof error.body.message === 'string' && error.body.message ? error.body.message : undefined;
    if (error.code === 'MFA_INVALID' || error.status === 400) return message ?? 'El código no es válido. Revisa la hora de tu dispositivo.';
    if (error.code === 'MFA_ALREADY_ENROLLED') return 'La verificación en dos pasos ya está activa en tu cuenta.';
    if (error.status === 403) return message ?? 'La contraseña actual no es correcta.';
  }
  return errorMessage(error);
}

export const sessionsQuery = (scopeSlug: string) =>
  queryOptions({
    queryKey: [...accountKeys.sessions, scopeSlug] as const,
    queryFn: () => unwrap(api.GET('/api/v1/auth/sessions', { params: { query: { limit: 100 } } })),
  });

interface Effects<V, R> {
  onSuccess?: (result: R, vars: V) => unknown;
  onError?: (error: unknown) => unknown;
}

/** An account write: what it changed is read again, then the view's own effects run. */
function useAccountWrite<V, R>(write: (vars: V) => Promise<R>, refresh: (client: QueryClient) => Promise<unknown>, effects: Effects<V, R> = {}) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: write,
    onSuccess: async (result, vars) => {
      await refresh(client);
      await effects.onSuccess?.(result, vars);
    },
    onError: (error) => effects.onError?.(error),
  });
}

const nothing = () => Promise.resolve();
const refreshOf = (queryKey: readonly string[]) => (client: QueryClient) => client.invalidateQueries({ queryKey });

export const useVerifyCode = (effects?: Effects<string, unknown>) => useAccountWrite(verifyCode, refreshMe, effects);

export const useConfirmWithPasskey = (effects?: Effects<void, unknown>) => useAccountWrite(confirmWithPasskey, refreshMe, effects);

export const useEnrollTotp = (effects?: Effects<string, { otpauthUrl: string; secret: string }>) =>
  useAccountWrite((currentPassword: string) => unwrap(api.POST('/api/v1/auth/mfa/totp/enroll', { body: { currentPassword } })), nothing, effects);

/** Me is read again only once the codes were saved: it would switch the view and they are never shown again. */
export const useConfirmTotp = (effects?: Effects<string, { recoveryCodes: string[] }>) =>
  useAccountWrite((code: string) => unwrap(api.POST('/api/v1/auth/mfa/totp/confirm', { body: { code } })), nothing, effects);

export function useRegenerateRecoveryCodes() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: () => unwrap(api.POST('/api/v1/auth/mfa/recovery-codes')),
    onSettled: () => client.invalidateQueries({ queryKey: accountKeys.recoveryCodes }),
  });
}

async function registerPasskey(deviceName: string) {
  const { options } = await unwrap(api.POST('/api/v1/auth/passkeys/registration/options'));
  const response = await runPasskeyCeremony((lib) =>
    lib.startRegistration({ optionsJSON: options as Parameters<typeof lib.startRegistration>[0]['optionsJSON'] }),
  );
  return unwrap(
    api.POST('/api/v1/auth/passkeys/registration', {
      body: { response: response as unknown as PasskeyRegistrationRequest['response'], deviceName },
    }),
  );
}

export const useAddPasskey = (effects?: Effects<string, unknown>) => useAccountWrite(registerPasskey, refreshOf(accountKeys.passkeys), effects);

export const useRenamePasskey = (effects?: Effects<{ id: string; deviceName: string; version: number }, unknown>) =>
  useAccountWrite(
    ({ id, deviceName, version }: { id: string; deviceName: string; version: number }) =>
      unwrap(api.PATCH('/api/v1/auth/passkeys/{id}', { params: { path: { id } }, body: { deviceName, version } })),
    refreshOf(accountKeys.passkeys),
    effects,
  );

export function useRevokePasskey() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => unwrap(api.POST('/api/v1/auth/passkeys/{id}/revoke', { params: { path: { id } } })),
    onSettled: () => client.invalidateQueries({ queryKey: accountKeys.passkeys }),
  });
}

export const useChangePassword = (effects?: Effects<{ currentPassword: string; newPassword: string }, unknown>) =>
  useAccountWrite(
    (body: { currentPassword: string; newPassword: string }) => unwrap(api.POST('/api/v1/auth/password', { body })),
    refreshMe,
    effects,
  );

export function useRevokeSession() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => unwrap(api.POST('/api/v1/auth/sessions/{id}/revoke', { params: { path: { id } } })),
    onSettled: () => client.invalidateQueries({ queryKey: accountKeys.sessions }),
  });
}
