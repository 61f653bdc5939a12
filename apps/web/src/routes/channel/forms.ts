// The channel's forms: their zod schemas, starting values and the bodies they send. Apart from the
// model, which the frame loads at start, so that zod comes with the dialogs only.
import { z } from '../../lib/zod.ts';
import { dayValue, timeValue } from '../../lib/form.ts';
import { PRIORITIES } from '../work/model.ts';
import { localDateOf, type Instant } from '../../lib/format.ts';
import { dueOfDate, isoWeek, LEVELS, OPEN_STATUSES, PRIORITY_OF_LEVEL, wallTimeAt, type ItemCreatePayload, type ItemDetail } from './items.ts';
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

// --- the item form ---------------------------------------------------------------------------------

export const itemSchema = z
  .object({
    title: z.string().trim().min(1, 'Escribe el título del pendiente.').max(200, 'El título admite hasta 200 caracteres.'),
    companyId: z.string(),
    level: z.enum(LEVELS),
    assigneeIds: z.array(z.string()).min(1, 'Elige al menos un responsable.'),
    date: dayValue,
    status: z.enum(OPEN_STATUSES),
    waitingOnUserId: z.string(),
    blockedReason: z.string().max(500, 'El motivo admite hasta 500 caracteres.'),
    placement: z.enum(['bottom', 'top']),
  })
  .superRefine((v, ctx) => {
    if (v.status === 'waiting_reply' && !v.waitingOnUserId)
      ctx.addIssue({ code: 'custom', path: ['waitingOnUserId'], message: 'Indica de quién se espera la respuesta.' });
    if (v.status === 'blocked' && !v.blockedReason.trim())
      ctx.addIssue({ code: 'custom', path: ['blockedReason'], message: 'Escribe el motivo del bloqueo.' });
  });
export type ItemForm = z.input<typeof itemSchema>;

export function newItemForm(companyId: string | null, meId: string): ItemForm {
  return {
    title: '',
    companyId: companyId ?? '',
    level: 'normal',
    assigneeIds: [meId],
    date: '',
    status: 'new',
    waitingOnUserId: '',
    blockedReason: '',
    placement: 'bottom',
  };
}

/** The first non-blank line of a message, cut to 120 characters. */
export function itemTitleFrom(body: string | null | undefined): string {
  const line = (body ?? '').split(/\r?\n/).find((l) => l.trim() !== '')?.trim() ?? '';
  return line.length > 120 ? `${line.slice(0, 119)}…` : line;
}

/** A message's item: its company, and its author as responsible when that is the other member. */
export function convertItemForm(message: Pick<Message, 'body' | 'companyId' | 'authorId'>, meId: string, memberIds: readonly string[]): ItemForm {
  const author = message.authorId;
  const byOther = !!author && author !== meId && memberIds.includes(author);
  return { ...newItemForm(message.companyId, meId), title: itemTitleFrom(message.body), assigneeIds: [byOther ? author : meId] };
}

/** What is sent: the fields of another status are left out, so a hidden value never travels. */
export function itemBody(values: ItemForm): Omit<ItemCreatePayload, 'channelId'> {
  return {
    title: values.title.trim(),
    companyId: values.companyId || null,
    level: values.level,
    assigneeIds: values.assigneeIds,
    due: dueOfDate(values.date),
    status: values.status,
    waitingOnUserId: values.status === 'waiting_reply' ? values.waitingOnUserId : null,
    blockedReason: values.status === 'blocked' ? values.blockedReason.trim() : null,
    placement: values.placement,
  };
}

// --- the edit form of an item ------------------------------------------------------------------------

export const itemEditSchema = z.object({
  title: z.string().max(200, 'El título admite hasta 200 caracteres.'),
  companyId: z.string(),
  level: z.enum(LEVELS),
  assigneeIds: z.array(z.string()),
  date: dayValue,
  focus: z.boolean(),
  description: z.string().max(10000, 'La descripción admite hasta 10000 caracteres.'),
});
export type ItemEdit = z.input<typeof itemEditSchema>;

/** What stops "Guardar cambios", first failure first; null when the edit may be sent. */
export function itemEditProblem(values: ItemEdit): string | null {
  if (!values.title.trim()) return 'Escribe el título del pendiente.';
  if (values.assigneeIds.length === 0) return 'Elige al menos un responsable.';
  return null;
}

export function itemEditOf(item: ItemDetail, now: Instant = new Date()): ItemEdit {
  return {
    title: item.title,
    companyId: item.companyId ?? '',
    level: item.level,
    assigneeIds: [...item.assigneeIds],
    date: item.dueAt ? localDateOf(item.dueAt) : '',
    focus: item.focusWeek === isoWeek(now),
    description: item.description ?? '',
  };
}

export function sameEdit(a: ItemEdit, b: ItemEdit): boolean {
  return (
    a.title === b.title &&
    a.companyId === b.companyId &&
    a.level === b.level &&
    a.date === b.date &&
    a.focus === b.focus &&
    a.description === b.description &&
    [...a.assigneeIds].sort().join() === [...b.assigneeIds].sort().join()
  );
}

/**
 * The patch of an edit. Unchecking the focus clears only this week's mark: a mark of another week
 * goes back as it was. Moving to another company drops links that belong to the former one.
 */
export function itemEditBody(values: ItemEdit, base: ItemDetail, now: Instant = new Date()) {
  const week = isoWeek(now);
  const companyId = values.companyId || null;
  const linked = !!(base.links.project || base.links.companyContact || base.links.quote);
  return {
    version: base.version,
    title: values.title.trim(),
    description: values.description.trim() ? values.description : null,
    companyId,
    level: values.level,
    assigneeIds: values.assigneeIds,
    due: dueOfDate(values.date),
    focusWeek: values.focus ? week : base.focusWeek === week ? null : base.focusWeek,
    ...(companyId !== base.companyId && linked ? { links: { projectId: null, companyContactId: null, quoteId: null } } : {}),
  };
}

// --- an item made a task ---------------------------------------------------------------------------

/** `auto` lets the server pick the first responsible who may hold tasks there; `none` leaves it unassigned. */
export const itemTaskSchema = z.object({
  title: z.string().trim().min(1, 'Escribe el título de la tarea.').max(200, 'El título admite hasta 200 caracteres.'),
  priority: z.enum(PRIORITIES as [TaskPriority, ...TaskPriority[]]),
  assignee: z.string(),
  date: dayValue,
});
export type ItemTaskForm = z.input<typeof itemTaskSchema>;

export function itemTaskFormOf(item: Pick<ItemDetail, 'title' | 'level' | 'dueAt'>): ItemTaskForm {
  return { title: item.title.slice(0, 200), priority: PRIORITY_OF_LEVEL[item.level], assignee: 'auto', date: item.dueAt ? localDateOf(item.dueAt) : '' };
}

/** The date goes only when it was changed, so an untouched one keeps the item's date and time. */
export interface ItemTaskBody {
  clientRequestId: string;
  companyId: string;
  title: string;
  priority: TaskPriority;
  assigneeId?: string | null;
  due?: { at: string; allDay: true } | null;
}

export function itemTaskBody(values: ItemTaskForm, item: Pick<ItemDetail, 'companyId' | 'dueAt'>, clientRequestId: string): ItemTaskBody {
  const initial = item.dueAt ? localDateOf(item.dueAt) : '';
  return {
    clientRequestId,
    companyId: item.companyId ?? '',
    title: values.title.trim(),
    priority: values.priority,
    ...(values.assignee === 'auto' ? {} : { assigneeId: values.assignee === 'none' ? null : values.assignee }),
    ...(values.date !== initial ? { due: dueOfDate(values.date) } : {}),
  };
}

// --- a reminder of an item -----------------------------------------------------------------------------

export const reminderSchema = z.object({
  date: dayValue.refine((v) => v !== '', 'Indica la fecha del recordatorio.'),
  time: timeValue.refine((v) => v !== '', 'Indica la hora del recordatorio.'),
  recipientUserId: z.string().min(1, 'Elige para quién es el recordatorio.'),
  note: z.string().max(200, 'La nota admite hasta 200 caracteres.'),
});
export type ReminderForm = z.input<typeof reminderSchema>;

export const newReminderForm = (meId: string): ReminderForm => ({ date: '', time: '', recipientUserId: meId, note: '' });

/** The wall time typed is read at UTC−6, as the due date is. */
export function reminderBody(values: ReminderForm): { remindAt: string; recipientUserId: string; note: string | null } {
  const note = values.note.trim();
  return { remindAt: wallTimeAt(values.date, values.time), recipientUserId: values.recipientUserId, note: note || null };
}
