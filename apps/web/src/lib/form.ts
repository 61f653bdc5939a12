import type { FieldErrors, FieldValues } from 'react-hook-form';

/** The message of the first failed field, in the order of the form's schema: forms show one at a time. */
export function firstError<T extends FieldValues>(errors: FieldErrors<T>): string | null {
  for (const error of Object.values(errors)) {
    const message = (error as { message?: unknown } | undefined)?.message;
    if (typeof message === 'string' && message) return message;
  }
  return null;
}
