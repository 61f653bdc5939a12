import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeCompanyStore, createAppApi, setStepUpMiddleware } from '../src/lib/api.ts';
import { createWebPlatform } from '../src/lib/platform.ts';
import { registerStepUpHost, requestStepUp, stepUpMiddleware, stepUpStore } from '../src/lib/step-up.ts';

const refusal = () =>
  new Response(JSON.stringify({ statusCode: 403, code: 'MFA_RECENT_REQUIRED', message: 'Confirma.' }), { status: 403 });

let unregister: (() => void) | null = null;
beforeEach(() => {
  activeCompanyStore.set('c-1');
  unregister = registerStepUpHost();
});
afterEach(() => {
  unregister?.();
  stepUpStore.get()?.complete(false);
  setStepUpMiddleware(null);
  vi.unstubAllGlobals();
});

function setup(firstAnswers: (req: Request) => Response) {
  const sent: Request[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (req: Request) => {
      sent.push(req);
      return firstAnswers(req);
    }),
  );
  const repeated: Request[] = [];
  setStepUpMiddleware(
    stepUpMiddleware(async (req) => {
      repeated.push(req);
      return new Response(JSON.stringify({ ok: await req.text() }), { status: 200 });
    }),
  );
  return { api: createAppApi(createWebPlatform(), 'http://api.test'), sent, repeated };
}

describe('step-up', () => {
  it('shares one confirmation among concurrent refusals and repeats each request once, with its headers', async () => {
    const { api, repeated } = setup(() => refusal());
    const a = api.POST('/api/v1/auth/password', { body: { currentPassword: 'a', newPassword: 'bbbbbb' } });
    const b = api.POST('/api/v1/auth/mfa/recovery-codes');
    await vi.waitFor(() => expect(stepUpStore.get()).not.toBeNull());
    const first = stepUpStore.get();
    await new Promise((r) => setTimeout(r, 10));
    expect(stepUpStore.get()).toBe(first);
    first!.complete(true);
    const [ra, rb] = await Promise.all([a, b]);
    expect(ra.response.status).toBe(200);
    expect(rb.response.status).toBe(200);
    expect(repeated).toHaveLength(2);
    expect(repeated.map((r) => r.headers.get('X-Company-Id'))).toEqual(['c-1', 'c-1']);
    expect(ra.data).toEqual({ ok: JSON.stringify({ currentPassword: 'a', newPassword: 'bbbbbb' }) });
  });

  it('passes the refusal on when cancelled, when no host is mounted, or for other 403s', async () => {
    const { api, repeated } = setup((req) =>
      req.url.includes('forbidden')
        ? new Response(JSON.stringify({ code: 'COMPANY_FORBIDDEN' }), { status: 403 })
        : req.url.includes('html')
          ? new Response('<html>403</html>', { status: 403 })
          : refusal(),
    );
    const call = api.POST('/api/v1/auth/mfa/recovery-codes');
    await vi.waitFor(() => expect(stepUpStore.get()).not.toBeNull());
    stepUpStore.get()!.complete(false);
    expect((await call).response.status).toBe(403);
    expect((await call).error).toMatchObject({ code: 'MFA_RECENT_REQUIRED' });

    for (const path of ['/forbidden', '/html']) {
      const r = await api.GET(path as '/health');
      expect(r.response.status).toBe(403);
    }
    unregister?.();
    unregister = null;
    expect(await requestStepUp()).toBe(false);
    expect((await api.POST('/api/v1/auth/mfa/recovery-codes')).response.status).toBe(403);
    expect(repeated).toHaveLength(0);
  });

  it('never holds back the confirmation requests themselves', async () => {
    const { api } = setup(() => refusal());
    const answer = await api.POST('/api/v1/auth/mfa/verify', { body: { code: '123456' } });
    expect(answer.response.status).toBe(403);
    expect(stepUpStore.get()).toBeNull();
  });

  it('repeats only once: a second refusal reaches the caller', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => refusal()));
    setStepUpMiddleware(stepUpMiddleware(async () => refusal()));
    const api = createAppApi(createWebPlatform(), 'http://api.test');
    const call = api.POST('/api/v1/auth/mfa/recovery-codes');
    await vi.waitFor(() => expect(stepUpStore.get()).not.toBeNull());
    stepUpStore.get()!.complete(true);
    expect((await call).response.status).toBe(403);
    expect(stepUpStore.get()).toBeNull();
  });
});
