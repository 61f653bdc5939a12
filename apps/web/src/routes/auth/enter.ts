import type { QueryClient } from '@tanstack/react-query';
import { activeCompanyStore } from '../../lib/api.ts';
import { safeRedirect } from '../../lib/auth.ts';
import { meQuery } from '../../lib/client.ts';
import { defaultScopeSlug } from '../../lib/session.ts';

/**
 * After any successful sign-in: nothing of an earlier account travels into the new session,
 * then the person goes where their session allows.
 */
export async function enterAfterSignIn(queryClient: QueryClient, redirect: unknown): Promise<string> {
  queryClient.clear();
  activeCompanyStore.set(null);
  const me = await queryClient.fetchQuery(meQuery);
  if (me.session.mfaEnrollmentRequired) return '/verificacion-en-dos-pasos';
  if (me.session.passwordChangeRequired) return '/cambiar-contrasena';
  const safe = safeRedirect(redirect);
  if (safe) return safe;
  const slug = defaultScopeSlug(me);
  return slug ? `/c/${slug}/mi-dia` : '/sin-empresas';
}
