import type { ApiErrorBody } from '@tsl/contracts';
import { DesktopSessionError } from './platform.ts';

/** A failed API call: HTTP status, stable English code and the server's Spanish message. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly body: Partial<ApiErrorBody>;

  constructor(status: number, body: Partial<ApiErrorBody>) {
    super(typeof body.message === 'string' && body.message ? body.message : `Error ${status}`);
    this.name = 'ApiError';
    this.status = status;
    this.code = typeof body.code === 'string' && body.code ? body.code : `HTTP_${status}`;
    this.body = body;
  }

  get isConflict(): boolean {
    return this.status === 409 && this.code === 'VERSION_CONFLICT';
  }
}

export function toApiError(status: number, body: unknown): ApiError {
  const fields = body !== null && typeof body === 'object' && !Array.isArray(body) ? (body as Partial<ApiErrorBody>) : {};
  return new ApiError(status, fields);
}

// What each engine's fetch says when no answer came back (Chromium and WebKit, Firefox, Safari, Node).
const NETWORK_FAILURE = /failed to fetch|networkerror|load failed|fetch failed|network request failed/i;

const seenByStatusStep = new WeakSet<object>();

/** Called by the status step for the failures the fetch itself raised. */
export function markNetworkError(error: TypeError): void {
  seenByStatusStep.add(error);
}

/** The failure fetch raises when no answer came back at all; such a failure has no status. */
export function isNetworkError(error: unknown): boolean {
  return error instanceof TypeError && (seenByStatusStep.has(error) || NETWORK_FAILURE.test(error.message));
}

/**
 * Whether a view shows its query's error instead of its data: a failed refresh keeps what is on
 * screen (saved or earlier data) unless the server said it is gone or not allowed.
 */
export function showsError(query: { isError: boolean; data: unknown; error: unknown }): boolean {
  if (!query.isError) return false;
  if (query.data === undefined) return true;
  return query.error instanceof ApiError && query.error.status >= 400 && query.error.status < 500;
}

function serverMessage(error: ApiError): string | undefined {
  const message = error.body.message;
  return typeof message === 'string' && message.trim() ? message : undefined;
}

/** The sentence shown to the person for any failure; never a raw status. */
export function errorMessage(error: unknown, companyName?: string | null): string {
  if (isNetworkError(error)) return 'No hay conexión con el servidor. No se guardó ningún cambio.';
  if (error instanceof DesktopSessionError) return error.message;
  if (!(error instanceof ApiError)) return 'Ocurrió un error inesperado. Inténtalo de nuevo.';
  switch (error.code) {
    case 'COMPANY_FORBIDDEN':
      return 'No tienes acceso a esta empresa.';
    case 'COMPANY_REQUIRED':
      return 'Selecciona una empresa para continuar.';
    case 'CSRF_INVALID':
      return 'La solicitud no se pudo verificar. Recarga la página e inténtalo de nuevo.';
    case 'VERSION_CONFLICT':
      return 'Alguien más modificó este registro mientras editabas.';
    case 'MFA_RECENT_REQUIRED':
      return 'No se guardó: este cambio pide confirmar que eres tú (código o llave de acceso). Vuelve a intentarlo y confirma.';
    case 'PASSWORD_CHANGE_REQUIRED':
      return 'Tu contraseña es temporal. Cámbiala para continuar.';
    case 'MFA_ENROLLMENT_REQUIRED':
      return 'Configura la verificación en dos pasos para continuar.';
    case 'LAST_ADMIN':
    case 'ORG_CYCLE':
      return serverMessage(error) ?? 'La operación no es válida.';
  }
  const status = error.status;
  if (status === 401) return 'Tu sesión terminó. Vuelve a iniciar sesión.';
  if (status === 403)
    return companyName ? `No tienes permiso para esta acción en ${companyName}.` : 'No tienes permiso para esta acción.';
  if (status === 404) return 'Este registro no existe o no tienes acceso.';
  if (status === 400) return serverMessage(error) ?? 'Revisa los datos del formulario.';
  if (status === 429) return serverMessage(error) ?? 'Demasiados intentos. Espera unos minutos.';
  if (status >= 500) return 'El servidor no pudo completar la operación. Inténtalo de nuevo.';
  return serverMessage(error) ?? 'Ocurrió un error inesperado. Inténtalo de nuevo.';
}
