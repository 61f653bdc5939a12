import { describe, expect, it } from 'vitest';
import { ApiError } from '../src/lib/errors.ts';
import { passwordChangeError, suggestedDeviceName } from '../src/routes/account/views/security.tsx';
import { recoveryFileText, recoveryStatusText } from '../src/routes/account/views/two-step.tsx';
import { twoStepError } from '../src/routes/account/api.ts';

describe('account security texts', () => {
  it.each([
    [0, 'No te queda ninguno. Genera códigos nuevos.'],
    [1, 'Te queda 1 código sin usar.'],
    [7, 'Te quedan 7 códigos sin usar.'],
  ])('%i recovery codes left', (n, text) => {
    expect(recoveryStatusText(n)).toBe(text);
  });

  it('writes the recovery file', () => {
    expect(recoveryFileText(['AAAAA-BBBBB', 'CCCCC-DDDDD'])).toBe(
      'Tesela — códigos de recuperación\nCada código sirve una sola vez para entrar si no tienes tu teléfono.\n\nAAAAA-BBBBB\nCCCCC-DDDDD\n',
    );
  });

  it('suggests a device name', () => {
    expect(suggestedDeviceName('Navegador')).toBe('Este equipo');
    expect(suggestedDeviceName('')).toBe('Este equipo');
    expect(suggestedDeviceName('Windows · Edge')).toBe('Windows · Edge');
    expect(suggestedDeviceName('x'.repeat(90))).toHaveLength(80);
  });

  it.each([
    [new ApiError(400, { code: 'CURRENT_PASSWORD_INVALID' }), 'La contraseña actual no es correcta.'],
    [new ApiError(400, { code: 'VALIDATION_ERROR', issues: [{ path: 'newPassword', message: 'Muy corta.' }] }), 'Muy corta.'],
    [new ApiError(400, { code: 'VALIDATION_ERROR' }), 'Revisa la contraseña nueva.'],
    [new ApiError(429, { retryAfterSeconds: 90 }), 'Demasiados intentos. Espera 2 min e inténtalo de nuevo.'],
    [new ApiError(400, {}), 'Revisa la contraseña nueva.'],
    [new ApiError(500, {}), 'El servidor no pudo completar la operación. Inténtalo de nuevo.'],
  ])('password change failure %#', (error, text) => {
    expect(passwordChangeError(error)).toBe(text);
  });

  it.each([
    [new ApiError(400, { code: 'MFA_INVALID' }), 'El código no es válido. Revisa la hora de tu dispositivo.'],
    [new ApiError(400, { code: 'MFA_INVALID', message: 'Código vencido.' }), 'Código vencido.'],
    [new ApiError(403, { code: 'FORBIDDEN' }), 'La contraseña actual no es correcta.'],
    [new ApiError(409, { code: 'MFA_ALREADY_ENROLLED' }), 'La verificación en dos pasos ya está activa en tu cuenta.'],
  ])('two-step failure %#', (error, text) => {
    expect(twoStepError(error)).toBe(text);
  });
});
