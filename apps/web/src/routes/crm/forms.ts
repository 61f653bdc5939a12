// The module's form schemas, apart from the model so that zod comes with the views that use it.
import { dayValue, timeValue } from '../../lib/form.ts';
import { z } from '../../lib/zod.ts';
import { nowInputs, PEOPLE_KINDS } from './model.ts';

export const composerSchema = z.object({
  kind: z.enum(PEOPLE_KINDS),
  summary: z.string().max(200, 'El resumen admite hasta 200 caracteres.'),
  date: dayValue,
  time: timeValue,
  body: z.string().max(20000, 'El detalle admite hasta 20000 caracteres.'),
});
export type ComposerForm = z.input<typeof composerSchema>;

/** A fresh activity: a call, now. */
export function composerStart(now: Date = new Date()): ComposerForm {
  return { kind: 'call', summary: '', body: '', ...nowInputs(now) };
}
