import { describe, expect, it } from 'vitest';
import { ApiError, errorMessage, isNetworkError, showsError, toApiError } from '../src/lib/errors.ts';

describe('ApiError', () => {
  it('falls back to HTTP_{status} and "Error {status}" for a body that is not the error body', () => {
    const error = toApiError(502, '<html>Bad gateway</html>');
    expect(error).toMatchObject({ name: 'ApiError', status: 502, code: 'HTTP_502', message: 'Error 502' });
    expect(errorMessage(error)).toBe('El servidor no pudo completar la operación. Inténtalo de nuevo.');
  });

  it('is a conflict only for 409 VERSION_CONFLICT', () => {
    expect(toApiError(409, { code: 'VERSION_CONFLICT' }).isConflict).toBe(true);
    expect(toApiError(409, { code: 'IDEMPOTENCY_IN_PROGRESS' }).isConflict).toBe(false);
    expect(toApiError(400, { code: 'VERSION_CONFLICT' }).isConflict).toBe(false);
  });
});

describe('errorMessage', () => {
  const api = (status: number, body: object = {}) => new ApiError(status, body);
  it.each([
    [new TypeError('Failed to fetch'), undefined, 'No hay conexión con el servidor. No se guardó ningún cambio.'],
    ['no se pudo leer la bóveda', undefined, 'Ocurrió un error inesperado. Inténtalo de nuevo.'],
    [new TypeError('x is undefined'), undefined, 'Ocurrió un error inesperado. Inténtalo de nuevo.'],
    [api(403, { code: 'COMPANY_FORBIDDEN', message: 'x' }), 'Acme', 'No tienes acceso a esta empresa.'],
    [api(400, { code: 'COMPANY_REQUIRED' }), undefined, 'Selecciona una empresa para continuar.'],
    [api(403, { code: 'CSRF_INVALID' }), undefined, 'La solicitud no se pudo verificar. Recarga la página e inténtalo de nuevo.'],
    [api(409, { code: 'VERSION_CONFLICT', message: 'otro' }), undefined, 'Alguien más modificó este registro mientras editabas.'],
    [api(403, { code: 'MFA_RECENT_REQUIRED' }), 'Acme', 'No se guardó: este cambio pide confirmar que eres tú (código o llave de acceso). Vuelve a intentarlo y confirma.'],
    [api(403, { code: 'PASSWORD_CHANGE_REQUIRED' }), undefined, 'Tu contraseña es temporal. Cámbiala para continuar.'],
    [api(403, { code: 'MFA_ENROLLMENT_REQUIRED' }), undefined, 'Configura la verificación en dos pasos para continuar.'],
    [api(409, { code: 'LAST_ADMIN', message: 'Debe quedar un administrador.' }), undefined, 'Debe quedar un administrador.'],
    [api(409, { code: 'ORG_CYCLE' }), undefined, 'La operación no es válida.'],
    [api(401, { message: 'token vencido' }), undefined, 'Tu sesión terminó. Vuelve a iniciar sesión.'],
    [api(403, { code: 'FORBIDDEN', message: 'El proyecto Secreto' }), 'Acme', 'No tienes permiso para esta acción en Acme.'],
    [api(403, { code: 'FORBIDDEN' }), undefined, 'No tienes permiso para esta acción.'],
    [api(404, { message: 'La tarea Fusión no existe' }), 'Acme', 'Este registro no existe o no tienes acceso.'],
    [api(400, { message: 'El título es obligatorio.' }), undefined, 'El título es obligatorio.'],
    [api(400), undefined, 'Revisa los datos del formulario.'],
    [api(429), undefined, 'Demasiados intentos. Espera unos minutos.'],
    [api(429, { message: 'Espera 3 minutos.' }), undefined, 'Espera 3 minutos.'],
    [api(503, { message: 'detalle interno' }), undefined, 'El servidor no pudo completar la operación. Inténtalo de nuevo.'],
    [api(422, { message: 'La fecha no es válida.' }), undefined, 'La fecha no es válida.'],
    [api(418), undefined, 'Ocurrió un error inesperado. Inténtalo de nuevo.'],
  ])('%#: %s', (error, company, expected) => {
    expect(errorMessage(error, company)).toBe(expected);
  });

  it('recognises the network failures of every engine', () => {
    for (const message of ['Failed to fetch', 'NetworkError when attempting to fetch resource.', 'Load failed', 'fetch failed'])
      expect(isNetworkError(new TypeError(message))).toBe(true);
    expect(isNetworkError(new Error('Failed to fetch'))).toBe(false);
  });
});

describe('showsError', () => {
  const failed = (data: unknown, error: unknown) => ({ isError: true, data, error });
  it.each([
    ['a refresh that found no connection keeps what is shown', failed({ items: [] }, new TypeError('Failed to fetch')), false],
    ['a server failure keeps what is shown', failed({ items: [] }, new ApiError(503, { code: 'UNAVAILABLE' })), false],
    ['a record gone or forbidden is said', failed({ id: 't1' }, new ApiError(404, { code: 'NOT_FOUND' })), true],
    ['nothing to show but the error', failed(undefined, new TypeError('Failed to fetch')), true],
    ['no error', { isError: false, data: undefined, error: null }, false],
  ])('%s', (_, query, expected) => {
    expect(showsError(query)).toBe(expected);
  });
});
