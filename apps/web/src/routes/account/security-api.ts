import { queryOptions, type QueryClient } from '@tanstack/react-query';
import type { PasskeyLoginRequest } from '@tsl/contracts';
import { unwrap } from '../../lib/api.ts';
import { runPasskeyCeremony } from '../../lib/auth.ts';
import { api } from '../../lib/client.ts';
import { ApiError, errorMessage } from '../../lib/errors.ts';

export const passkeysQuery = queryOptions({
  queryKey: ['me', 'passkeys'] as const,
  queryFn: () => unwrap(api.GET('/api/v1/auth/passkeys')),
});

export const recoveryStatusQuery = queryOptions({
  queryKey: ['me', 'recovery-codes'] as const,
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

export async function refreshMe(queryClient: QueryClient): Promise<void> {
  await queryClient.invalidateQueries({ queryKey: ['me'], exact: true });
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
