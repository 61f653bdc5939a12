import { useMutation } from '@tanstack/react-query';
import { usePasskeysAvailable, type SecondFactor } from '../../lib/auth.ts';
import { login, loginWithPasskey, platform } from '../../lib/client.ts';

/** Sign-in with the password, and the second step's code or recovery code once the server asks for it. */
export const useSignIn = () =>
  useMutation({
    mutationFn: ({ email, password, factor }: { email: string; password: string; factor?: SecondFactor }) => login(email, password, factor),
  });

/** Sign-in with a passkey, of the typed account when there is one. */
export const useSignInWithPasskey = () => useMutation({ mutationFn: (email?: string) => loginWithPasskey(email) });

/** Whether this device offers passkeys for signing in; null while that is being probed. */
export const usePasskeysHere = () => usePasskeysAvailable(platform);
