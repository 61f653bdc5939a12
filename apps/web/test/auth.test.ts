import { describe, expect, it, vi } from 'vitest';
import {
  ceremonyErrorText,
  createAuth,
  passkeyError,
  PasskeyCeremonyError,
  passkeysAvailable,
  retryMinutes,
  safeRedirect,
  signInErrorText,
} from '../src/lib/auth.ts';
import { ApiError } from '../src/lib/errors.ts';
import { describeBrowserDevice, MissingDesktopTokenError, type PlatformAdapter } from '../src/lib/platform.ts';
import { createStore } from '../src/lib/store.ts';
import type { ApiClient } from '@tsl/contracts';

describe('safeRedirect', () => {
  it.each([
    ['/c/acme/tareas', '/c/acme/tareas'],
    ['/c/acme/tareas/', '/c/acme/tareas/'],
    ['/c/costa-azul/proyectos/123', '/c/costa-azul/proyectos/123'],
    ['/c/acme-eventos/tareas?view=board', '/c/acme-eventos/tareas?view=board'],
    ['/c/acme/tareas?view=board&q=%C3%B1#top', '/c/acme/tareas?view=board&q=%C3%B1'],
    ['/c/acme/tareas?q=a b', '/c/acme/tareas'],
    ['/c/acme/tareas?a=1?b=2', '/c/acme/tareas?a=1?b=2'],
    ['/c/acme/tareas#x?y', '/c/acme/tareas'],
    ['/c/acme/../admin?view=board', null],
    ['https://evil.example/c/acme?x=/c/acme', null],
    ['/c/acme?next=https://evil.example', '/c/acme?next=https://evil.example'],
    ['https://evil.example/c/acme', null],
    ['//evil.example/c/acme', null],
    ['/admin', null],
    ['/c/', null],
    ['/c/Acme/tareas', null],
    ['/c/acme//tareas', null],
    [undefined, null],
  ])('%j → %j', (value, expected) => {
    expect(safeRedirect(value)).toBe(expected);
  });
});

describe('sign-in texts', () => {
  const tooMany = (seconds?: number) =>
    new ApiError(429, seconds === undefined ? { code: 'RATE_LIMITED' } : { code: 'RATE_LIMITED', retryAfterSeconds: seconds });

  it.each([
    [61, 2],
    [undefined, 15],
    [10, 1],
    [0, 1],
    [120, 2],
  ])('429 after %s s reads %s min', (seconds, minutes) => {
    expect(retryMinutes(tooMany(seconds))).toBe(minutes);
    expect(signInErrorText(tooMany(seconds), false)).toBe(`Demasiados intentos. Espera ${minutes} min e inténtalo de nuevo.`);
  });

  it('maps sign-in codes, by the kind of code typed', () => {
    expect(signInErrorText(new ApiError(401, { code: 'INVALID_CREDENTIALS' }), false)).toBe('Correo o contraseña incorrectos.');
    expect(signInErrorText(new ApiError(400, { code: 'MFA_INVALID' }), true)).toBe(
      'Ese código de recuperación no es válido o ya se usó.',
    );
    expect(signInErrorText(new ApiError(400, { code: 'MFA_INVALID' }), false)).toBe('El código de verificación no es válido.');
    expect(signInErrorText(new TypeError('Failed to fetch'), false)).toBe(
      'No hay conexión con el servidor. No se guardó ningún cambio.',
    );
    expect(signInErrorText('vault failure', false)).toBe('Ocurrió un error inesperado. Inténtalo de nuevo.');
    expect(signInErrorText(new MissingDesktopTokenError(), false)).toBe(
      'El servidor no devolvió el token de la sesión de escritorio.',
    );
  });

  it('maps passkey failures', () => {
    expect(passkeyError(new PasskeyCeremonyError('x'))).toBe('x');
    expect(passkeyError(new ApiError(400, { code: 'PASSKEY_INVALID' }))).toBe('No se pudo verificar la llave de acceso.');
    expect(passkeyError(new ApiError(400, { code: 'PASSKEY_INVALID', message: 'La llave no coincide.' }))).toBe(
      'La llave no coincide.',
    );
    expect(passkeyError(new ApiError(409, { code: 'PASSKEY_ALREADY_REGISTERED' }))).toBe('Esta llave de acceso ya está registrada.');
    expect(passkeyError(new ApiError(404, { code: 'NO_PASSKEYS' }))).toBe('Aún no tienes llaves de acceso registradas.');
    expect(passkeyError(tooMany(61))).toBe('Demasiados intentos. Espera 2 min e inténtalo de nuevo.');
    expect(passkeyError(new ApiError(404, {}))).toBe('Este registro no existe o no tienes acceso.');
  });

  it.each([
    [{ code: 'ERROR_AUTHENTICATOR_PREVIOUSLY_REGISTERED', name: 'InvalidStateError' }, 'Este equipo ya tiene una llave de acceso registrada para tu cuenta.'],
    [new DOMException('x', 'NotAllowedError'), 'Se canceló la verificación o se agotó el tiempo. Inténtalo de nuevo.'],
    [{ name: 'Error', cause: new DOMException('x', 'AbortError') }, 'Se canceló la verificación o se agotó el tiempo. Inténtalo de nuevo.'],
    [new DOMException('x', 'InvalidStateError'), 'Este equipo ya tiene una llave de acceso registrada para tu cuenta.'],
    [new DOMException('x', 'SecurityError'), 'Este sitio no puede usar llaves de acceso desde esta dirección.'],
    [new Error('chunk failed'), 'No se pudo usar la llave de acceso en este equipo.'],
  ])('ceremony failure %#', (failure, text) => {
    expect(ceremonyErrorText(failure)).toBe(text);
  });

  it('never offers passkeys in the desktop host, nor when the probe fails', async () => {
    expect(await passkeysAvailable({ kind: 'desktop' })).toBe(false);
    vi.stubGlobal('PublicKeyCredential', { isUserVerifyingPlatformAuthenticatorAvailable: () => Promise.reject(new Error('x')) });
    expect(await passkeysAvailable({ kind: 'web' })).toBe(false);
    vi.stubGlobal('PublicKeyCredential', { isUserVerifyingPlatformAuthenticatorAvailable: () => Promise.resolve(true) });
    expect(await passkeysAvailable({ kind: 'web' })).toBe(true);
    vi.unstubAllGlobals();
  });
});

describe('login and logout', () => {
  function setup(answers: { data?: unknown; error?: unknown; status: number }[]) {
    const posts: [string, unknown][] = [];
    const api = {
      POST: vi.fn(async (path: string, init?: { body?: unknown }) => {
        posts.push([path, init?.body]);
        const next = answers.shift()!;
        return { data: next.data, error: next.error, response: new Response(null, { status: next.status === 204 ? 204 : next.status }) };
      }),
    } as unknown as ApiClient;
    const platform: PlatformAdapter = {
      kind: 'desktop',
      credentials: 'omit',
      deviceLabel: 'Aplicación de Windows',
      authMiddleware: () => ({ onRequest: () => undefined }),
      afterLogin: vi.fn(async () => undefined),
      forgetSession: vi.fn(async () => {
        throw 'no se pudo borrar';
      }),
    };
    return { auth: createAuth(api, platform), posts, platform };
  }

  it('sends the platform and only the factor given, then hands the token over', async () => {
    const { auth, posts, platform } = setup([{ status: 200, data: { token: 't' } }]);
    await auth.login('ana@x.mx', 'pw', { recoveryCode: 'ABCDE-FGHJK' });
    expect(posts[0]).toEqual([
      '/api/v1/auth/login',
      { email: 'ana@x.mx', password: 'pw', clientType: 'desktop', deviceLabel: 'Aplicación de Windows', recoveryCode: 'ABCDE-FGHJK' },
    ]);
    expect(platform.afterLogin).toHaveBeenCalledWith('t');
  });

  it('forgets the session even when the server could not be told, and still reports the failure', async () => {
    const { auth, platform } = setup([{ status: 503, error: { code: 'X' } }]);
    await expect(auth.logout()).rejects.toBeInstanceOf(ApiError);
    expect(platform.forgetSession).toHaveBeenCalled();
  });
});

describe('device label', () => {
  const ua = {
    iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Mobile/15E148 Safari/604.1',
    ipadDesktop: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15',
    androidPhone: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36',
    androidTablet: 'Mozilla/5.0 (Linux; Android 14; SM-X700) AppleWebKit/537.36 Chrome/120.0 Safari/537.36',
    edge: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0',
    firefoxMac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14.1; rv:121.0) Gecko/20100101 Firefox/121.0',
    linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36',
    bare: 'Mozilla/5.0 (Windows NT 10.0)',
  };
  it.each([
    [ua.iphone, false, 5, 'iPhone · Safari'],
    [ua.iphone, true, 5, 'iPhone · app instalada'],
    [ua.ipadDesktop, false, 5, 'iPad · Safari'],
    [ua.ipadDesktop, false, 0, 'Mac · Safari'],
    [ua.androidPhone, false, 5, 'Teléfono Android · Chrome'],
    [ua.androidTablet, false, 5, 'Tableta Android · Chrome'],
    [ua.edge, false, 0, 'Windows · Edge'],
    [ua.firefoxMac, false, 0, 'Mac · Firefox'],
    [ua.linux, false, 0, 'Navegador'],
    [ua.bare, false, 0, 'Windows'],
  ])('%#: %s', (agent, standalone, touch, label) => {
    expect(describeBrowserDevice(agent, standalone, touch)).toBe(label);
  });
});

describe('observable store', () => {
  it('ignores an identical value and notifies in subscription order', () => {
    const store = createStore<object | number>(1);
    const seen: string[] = [];
    const off = store.subscribe((v) => seen.push(`a${String(v)}`));
    store.subscribe((v) => seen.push(`b${String(v)}`));
    store.set(1);
    store.set(2);
    off();
    store.set(3);
    const obj = {};
    store.set(obj);
    store.set(obj);
    expect(seen).toEqual(['a2', 'b2', 'b3', 'b[object Object]']);
  });
});
