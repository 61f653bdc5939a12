import type { FieldValues, Path, PathValue, UseFormReturn } from 'react-hook-form';
import { z } from '../../lib/zod.ts';
import { appCodeInput } from '../../lib/auth.ts';

/** The account's small forms: what each one must hold before its button is enabled. */
export const codeSchema = z.object({ code: z.string().regex(/^\d{6}$/) });
export const passwordSchema = z.object({ password: z.string().min(1) });
export const deviceNameSchema = z.object({ name: z.string().trim().min(1).max(80) });

/** An authenticator-app code field: digits only, at most six, as the person types. */
export function appCodeField<T extends FieldValues>(form: UseFormReturn<T>, name: Path<T>) {
  return form.register(name, {
    onChange: (e: { target: { value: string } }) =>
      form.setValue(name, appCodeInput(e.target.value) as PathValue<T, Path<T>>, { shouldValidate: true }),
  });
}
