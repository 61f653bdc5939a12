import { bearerMiddleware, csrfMiddleware } from '@tsl/contracts';
import type { Middleware } from 'openapi-fetch';

/** What differs between the browser build and the desktop host, chosen once at load. */
export interface PlatformAdapter {
  kind: 'web' | 'desktop';
  credentials: RequestCredentials;
  deviceLabel: string;
  authMiddleware(): Middleware;
  afterLogin(token: string | null | undefined): Promise<void>;
  forgetSession(): Promise<void>;
}

export type HostInvoke = <T>(command: string, args: Record<string, unknown>) => Promise<T>;

export const DESKTOP_DEVICE_LABEL = 'Aplicación de Windows';
export const MISSING_DESKTOP_TOKEN = 'El servidor no devolvió el token de la sesión de escritorio.';

/** The desktop session could not be used; the text names the cause and is shown as it stands. */
export class DesktopSessionError extends Error {
  constructor(text: string, options?: { cause?: unknown }) {
    super(text, options);
    this.name = 'DesktopSessionError';
  }
}

/** Raised when a desktop sign-in answer carries no token. */
export class MissingDesktopTokenError extends DesktopSessionError {
  constructor() {
    super(MISSING_DESKTOP_TOKEN);
    this.name = 'MissingDesktopTokenError';
  }
}

/** The system's credential store refused the token (locked or missing keyring, a cancelled prompt…). */
export const SESSION_NOT_KEPT =
  'No se pudo guardar tu sesión en el almacén de credenciales del sistema (el llavero). Desbloquéalo o acepta su aviso y vuelve a iniciar sesión.';
/** The system's credential store could not be read. */
export const SESSION_NOT_READ =
  'No se pudo leer tu sesión del almacén de credenciales del sistema (el llavero). Desbloquéalo y vuelve a intentarlo.';

/** Short label of a browser device for the person's list of sessions. */
export function describeBrowserDevice(userAgent: string, standalone: boolean, maxTouchPoints: number): string {
  let device: string | null = null;
  if (/iPhone/.test(userAgent)) device = 'iPhone';
  else if (/iPad/.test(userAgent) || (/Macintosh/.test(userAgent) && maxTouchPoints > 1)) device = 'iPad';
  else if (/Android/.test(userAgent)) device = /Mobile/.test(userAgent) ? 'Teléfono Android' : 'Tableta Android';
  else if (/Windows/.test(userAgent)) device = 'Windows';
  else if (/Macintosh/.test(userAgent)) device = 'Mac';

  let browser: string | null = null;
  if (/Edg\/|EdgA\/|EdgiOS\//.test(userAgent)) browser = 'Edge';
  else if (/Chrome\/|CriOS\//.test(userAgent)) browser = 'Chrome';
  else if (/Firefox\/|FxiOS\//.test(userAgent)) browser = 'Firefox';
  else if (/Safari\//.test(userAgent)) browser = 'Safari';

  if (!device) return 'Navegador';
  if (standalone) return `${device} · app instalada`;
  return browser ? `${device} · ${browser}` : device;
}

function browserDeviceLabel(): string {
  if (typeof navigator === 'undefined') return 'Navegador';
  const standalone =
    (navigator as Navigator & { standalone?: boolean }).standalone === true ||
    (typeof matchMedia === 'function' && matchMedia('(display-mode: standalone)').matches);
  return describeBrowserDevice(navigator.userAgent, standalone, navigator.maxTouchPoints ?? 0);
}

export function createWebPlatform(): PlatformAdapter {
  return {
    kind: 'web',
    credentials: 'include',
    deviceLabel: browserDeviceLabel(),
    authMiddleware: () => csrfMiddleware(),
    afterLogin: async () => undefined,
    forgetSession: async () => undefined,
  };
}

/**
 * The desktop host keeps the session token in the operating system's vault; the window keeps a
 * copy in memory so that requests do not ask the host every time.
 */
export function createDesktopPlatform(invoke: HostInvoke): PlatformAdapter {
  let read = false;
  let copy: string | null = null;

  async function getToken(): Promise<string | null> {
    if (!read) {
      const stored = await invoke<string | null | undefined>('session_token_get', {}).catch((cause: unknown) => {
        throw new DesktopSessionError(SESSION_NOT_READ, { cause });
      });
      copy = typeof stored === 'string' && stored ? stored : null;
      read = true;
    }
    return copy;
  }

  return {
    kind: 'desktop',
    credentials: 'omit',
    deviceLabel: DESKTOP_DEVICE_LABEL,
    authMiddleware: () => bearerMiddleware(getToken),
    async afterLogin(token) {
      if (!token) throw new MissingDesktopTokenError();
      await invoke('session_token_set', { token }).catch((cause: unknown) => {
        throw new DesktopSessionError(SESSION_NOT_KEPT, { cause });
      });
      copy = token;
      read = true;
    },
    async forgetSession() {
      copy = null;
      read = true;
      await invoke('session_token_delete', {});
    },
  };
}
