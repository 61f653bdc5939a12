import type { components } from '@tsl/contracts';

type S = components['schemas'];
export type Project = S['Project'];
export type ProjectDetail = S['ProjectDetail'];
export type ProjectPage = S['ProjectPage'];
export type ProjectStatus = S['ProjectStatus'];
export type ProjectKind = S['ProjectKind'];
export type ProjectAction = Project['allowedActions'][number];
export type ProjectCreateBody = S['ProjectCreateRequest'];
export type ProjectPatchBody = S['ProjectPatchRequest'];
export type ProjectCommandBody = S['ProjectCommandRequest'];
export type ProjectCommand = 'activate' | 'hold' | 'resume' | 'close' | 'cancel' | 'reopen';
export type MemberRole = ProjectDetail['members'][number]['projectRole'];

export const PROJECT_STATUS_LABEL: Record<ProjectStatus, string> = {
  planning: 'Planeación',
  active: 'En curso',
  on_hold: 'En pausa',
  closed: 'Cerrado',
  cancelled: 'Cancelado',
};
export const PROJECT_STATUS_TONE = { planning: 'info', active: 'success', on_hold: 'warning', closed: 'neutral', cancelled: 'danger' } as const;

export const PROJECT_KINDS: readonly ProjectKind[] = ['general', 'song', 'music_video', 'album', 'tour', 'campaign', 'other'];
export const PROJECT_KIND_LABEL: Record<ProjectKind, string> = {
  general: 'General',
  song: 'Tema musical',
  music_video: 'Video musical',
  album: 'Álbum',
  tour: 'Gira',
  campaign: 'Campaña',
  other: 'Otro',
};
export const MEMBER_ROLE_LABEL: Record<MemberRole, string> = { lead: 'líder', member: 'miembro', viewer: 'consulta' };
export const CURRENCIES = ['MXN', 'USD', 'EUR'] as const;

/** The list's status filter: "Vigentes" sends none, the server's default. */
export const STATUS_FILTERS: readonly { value: string; label: string }[] = [
  { value: '', label: 'Vigentes' },
  { value: 'planning', label: 'Planeación' },
  { value: 'active', label: 'En curso' },
  { value: 'on_hold', label: 'En pausa' },
  { value: 'closed', label: 'Cerrados' },
  { value: 'cancelled', label: 'Cancelados' },
];

export interface ProjectFilters {
  status?: string;
  q?: string;
  owner?: string;
  trash?: boolean;
}

/** The list's query: empty values are left out. */
export function projectListQuery(f: ProjectFilters): Record<string, string> {
  const out: Record<string, string> = {};
  if (f.status) out.status = f.status;
  if (f.q) out.q = f.q;
  if (f.owner) out.ownerId = f.owner;
  if (f.trash) out.trash = 'true';
  return out;
}

const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];

/** "01 dic 2026" for a date-only value, "—" when absent. */
export function formatDay(date: string | null | undefined): string {
  const m = date ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(date) : null;
  if (!m) return '—';
  return `${m[3]} ${MONTHS[Number(m[2]) - 1]} ${m[1]}`;
}

/** "{start} a {end}", or the empty text when both are absent. */
export function formatSpan(startsOn: string | null | undefined, endsOn: string | null | undefined, empty = '—'): string {
  if (!startsOn && !endsOn) return empty;
  return `${formatDay(startsOn)} a ${formatDay(endsOn)}`;
}

/** "180,000.00 MXN": the exact decimal text grouped by commas, never through a float. */
export function formatBudget(amount: string | null | undefined, currency: string | null | undefined): string {
  if (!amount) return '—';
  const [whole = '0', cents = ''] = amount.split('.');
  const grouped = whole.replace(/^0+(?=\d)/, '').replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${grouped}.${cents.padEnd(2, '0').slice(0, 2)} ${currency ?? 'MXN'}`;
}

export const BUDGET_PATTERN = /^\d{1,16}(\.\d{1,2})?$/;

/** "{done}/{total} tareas terminadas": cancelled tasks count in neither number. */
export function progress(counts: ProjectDetail['taskCounts']): { done: number; total: number } {
  return { done: counts.done, total: counts.done + counts.pending + counts.in_progress + counts.blocked };
}

export function openTasksText(n: number): string {
  return n === 1 ? 'Hay 1 tarea abierta.' : `Hay ${n} tareas abiertas.`;
}

/** Buttons in their fixed order, each shown only when the server allows it. */
export const COMMAND_BUTTONS: readonly { action: 'activate' | 'hold' | 'resume'; label: string }[] = [
  { action: 'activate', label: 'Activar' },
  { action: 'hold', label: 'Pausar' },
  { action: 'resume', label: 'Reanudar' },
];

export const TABS = [
  { id: 'resumen', label: 'Resumen', module: 'projects' },
  { id: 'tareas', label: 'Tareas', module: 'tasks' },
  { id: 'documentos', label: 'Documentos', module: 'documents' },
  { id: 'agenda', label: 'Agenda', module: 'calendar' },
  { id: 'actividad', label: 'Actividad', module: 'projects' },
] as const;
export type TabId = (typeof TABS)[number]['id'];
