// The channel's forms: their zod schemas, starting values and the bodies they send. Apart from the
// model, which the frame loads at start, so that zod comes with the dialogs only.
import { z } from '../../lib/zod.ts';
import { PRIORITIES } from '../work/model.ts';
import { taskTitleFrom, type Channel, type Preferences, type NotifyLevel, type Message, type TaskPriority } from './model.ts';

export const HOURS_HINT = 'Entre 1 y 168 horas.';

export const settingsSchema = z.object({
  title: z.string().max(120, 'El título admite hasta 120 caracteres.'),
  // Kept as typed, so a half-written number is still the person's text and the hint turns red.
  noReplyHours: z.string().refine((v) => /^\d+$/.test(v) && Number(v) >= 1 && Number(v) <= 168, HOURS_HINT),
});
export type SettingsForm = z.input<typeof settingsSchema>;

export function settingsFormOf(channel: Pick<Channel, 'title' | 'settings'>): SettingsForm {
  return { title: channel.title ?? '', noReplyHours: String(channel.settings.noReplyHours) };
}

/** A blank title clears it. */
export function settingsBody(values: SettingsForm, version: number): { version: number; title: string | null; settings: { noReplyHours: number } } {
  const title = values.title.trim();
  return { version, title: title ? title : null, settings: { noReplyHours: Number(values.noReplyHours) } };
}

export const NOTIFY_LEVELS = ['all', 'mentions_and_assigned', 'none'] as const satisfies readonly NotifyLevel[];

export const MUTE_HOURS = [
  { value: '0', label: 'No silenciar' },
  { value: '1', label: '1 hora' },
  { value: '8', label: '8 horas' },
  { value: '24', label: '24 horas' },
] as const;

export const preferencesSchema = z.object({
  notifyLevel: z.enum(NOTIFY_LEVELS),
  showPreview: z.boolean(),
  mute: z.enum(MUTE_HOURS.map((m) => m.value) as ['0', '1', '8', '24']),
});
export type PreferencesForm = z.input<typeof preferencesSchema>;

/** The silence always starts at the form's default: the current end is shown apart, not chosen again. */
export function preferencesFormOf(me: Pick<Preferences, 'notifyLevel' | 'showPreview'>): PreferencesForm {
  return { notifyLevel: me.notifyLevel, showPreview: me.showPreview, mute: '0' };
}

export function preferencesBody(values: PreferencesForm, version: number, now: number = Date.now()): { version: number; notifyLevel: NotifyLevel; showPreview: boolean; mutedUntil: string | null } {
  const hours = Number(values.mute);
  return {
    version,
    notifyLevel: values.notifyLevel,
    showPreview: values.showPreview,
    mutedUntil: hours > 0 ? new Date(now + hours * 3_600_000).toISOString() : null,
  };
}

export const taskSchema = z.object({
  companyId: z.string().min(1, 'Elige la empresa de la tarea.'),
  title: z.string().trim().min(1, 'Escribe el título de la tarea.').max(200, 'El título admite hasta 200 caracteres.'),
  priority: z.enum(PRIORITIES as [TaskPriority, ...TaskPriority[]]),
});
export type TaskForm = z.input<typeof taskSchema>;

/** A message of a company makes its task there; a General one starts at the first company allowed. */
export function taskFormOf(message: Pick<Message, 'companyId' | 'body'>, allowedCompanyIds: readonly string[]): TaskForm {
  return { companyId: message.companyId ?? allowedCompanyIds[0] ?? '', title: taskTitleFrom(message.body), priority: 'medium' };
}

export const directSchema = z.object({ other: z.string().min(1, 'Elige una persona.') });
export type DirectForm = z.input<typeof directSchema>;
