import type { FieldErrors, FieldValues } from 'react-hook-form';
import { z } from './zod.ts';
import { realDate } from './search.ts';

/** The message of the first failed field, in the order of the form's schema: forms show one at a time. */
export function firstError<T extends FieldValues>(errors: FieldErrors<T>): string | null {
  for (const error of Object.values(errors)) {
    const message = (error as { message?: unknown } | undefined)?.message;
    if (typeof message === 'string' && message) return message;
  }
  return null;
}

export const DAY_ERROR = 'Escribe una fecha real con el formato dd/mm/aaaa.';
export const TIME_ERROR = 'Escribe una hora de 00:00 a 23:59 con el formato hh:mm.';

/** A day of a form's shared date field: empty, or a real ISO date (a failed entry arrives as typed). */
export const dayValue = z.string().refine((v) => v === '' || realDate(v) !== undefined, DAY_ERROR);
/** A time of a form's shared time field: empty, or HH:MM on a 24-hour clock. */
export const timeValue = z.string().refine((v) => v === '' || /^([01]\d|2[0-3]):[0-5]\d$/.test(v), TIME_ERROR);
