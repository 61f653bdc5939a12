// Real peer: Chromium's virtual authenticator (CDP WebAuthn domain) creates and uses a passkey
// against tesela-api, through the page's own navigator.credentials.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../../e2e/support/browser.ts';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { DEMO_ACCOUNTS, DEMO_PASSWORD } from '../support/client.ts';

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  server = await startServer();
  browser = await openBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

it('registers a passkey made by Chromium, signs in with it and confirms identity with it', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.baseURL}/`);
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('WebAuthn.enable');
  await cdp.send('WebAuthn.addVirtualAuthenticator', {
    options: {
      protocol: 'ctap2',
      transport: 'internal',
      hasResidentKey: true,
      hasUserVerification: true,
      isUserVerified: true,
      automaticPresenceSimulation: true,
    },
  });

  const result = await page.evaluate(
    async ({ email, password }) => {
      const b64 = (buf: ArrayBuffer) =>
        btoa(String.fromCharCode(...new Uint8Array(buf)))
          .replace(/\+/g, '-')
          .replace(/\//g, '_')
          .replace(/=+$/, '');
      const bytes = (text: string) => Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
      const csrf = () => document.cookie.split('; ').find((c) => c.startsWith('tsl_csrf='))?.split('=')[1] ?? '';
      const post = async (path: string, body?: unknown) => {
        const r = await fetch(path, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrf() },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        return { status: r.status, body: r.status === 204 ? null : await r.json() };
      };
      const assertionJSON = (c: PublicKeyCredential) => {
        const r = c.response as AuthenticatorAssertionResponse;
        return {
          id: c.id,
          rawId: b64(c.rawId),
          type: c.type,
          clientExtensionResults: {},
          response: {
            clientDataJSON: b64(r.clientDataJSON),
            authenticatorData: b64(r.authenticatorData),
            signature: b64(r.signature),
            userHandle: r.userHandle ? b64(r.userHandle) : null,
          },
        };
      };
      const getOptions = (o: any): PublicKeyCredentialRequestOptions => ({
        ...o,
        challenge: bytes(o.challenge),
        allowCredentials: (o.allowCredentials ?? []).map((c: any) => ({ ...c, id: bytes(c.id) })),
      });

      const signIn = await post('/api/v1/auth/login', { email, password, clientType: 'web', deviceLabel: 'Chromium' });
      const reg = await post('/api/v1/auth/passkeys/registration/options');
      const o = reg.body.options;
      const created = (await navigator.credentials.create({
        publicKey: {
          ...o,
          challenge: bytes(o.challenge),
          user: { ...o.user, id: bytes(o.user.id) },
          excludeCredentials: o.excludeCredentials.map((c: any) => ({ ...c, id: bytes(c.id) })),
        },
      })) as PublicKeyCredential;
      const att = created.response as AuthenticatorAttestationResponse;
      const registered = await post('/api/v1/auth/passkeys/registration', {
        deviceName: 'Chromium virtual',
        response: {
          id: created.id,
          rawId: b64(created.rawId),
          type: created.type,
          clientExtensionResults: {},
          response: { clientDataJSON: b64(att.clientDataJSON), attestationObject: b64(att.attestationObject), transports: att.getTransports() },
        },
      });

      const stepOptions = await post('/api/v1/auth/passkeys/step-up/options');
      const stepCred = (await navigator.credentials.get({ publicKey: getOptions(stepOptions.body.options) })) as PublicKeyCredential;
      const stepUp = await post('/api/v1/auth/passkeys/step-up', { response: assertionJSON(stepCred) });

      await post('/api/v1/auth/logout');
      const loginOptions = await post('/api/v1/auth/passkeys/login/options');
      const cred = (await navigator.credentials.get({ publicKey: getOptions(loginOptions.body.options) })) as PublicKeyCredential;
      const passkeyLogin = await post('/api/v1/auth/passkeys/login', {
        response: assertionJSON(cred),
        clientType: 'web',
        deviceLabel: 'Chromium',
        email,
      });
      const me = await (await fetch('/api/v1/auth/me')).json();
      return {
        signIn: signIn.status,
        registered: registered.status,
        passkey: registered.body,
        stepUp: stepUp.status,
        passkeyLogin: passkeyLogin.status,
        meEmail: me.user?.email,
        meSession: me.session?.id,
        newSession: passkeyLogin.body?.sessionId,
      };
    },
    { email: DEMO_ACCOUNTS.equipo, password: DEMO_PASSWORD },
  );

  expect(result).toMatchObject({ signIn: 200, registered: 201, stepUp: 200, passkeyLogin: 200, meEmail: DEMO_ACCOUNTS.equipo });
  expect(result.passkey).toMatchObject({ deviceName: 'Chromium virtual', version: 1 });
  expect(result.meSession).toBe(result.newSession);
});
