import type { components } from '@tsl/contracts';

/** The query root of closures: never kept on the device. */
export const CLOSURES = 'my-day-closures';

type S = components['schemas'];
export type Closure = S['Closure'];
export type ClosureSnapshot = S['ClosureSnapshot'];
export type ClosureStatus = S['ClosureStatus'];
export type ClosureSummary = S['ClosureSummary'];
export type ClosureDayEntry = S['ClosureDayEntry'];

export const OFFLINE_WRITE = 'Sin conexión — no se puede guardar.';
export const STATE_MOVED = 'Este cierre ya cambió de estado; se muestra el estado actual.';

export const CLOSURE_STATUS: Record<ClosureDayEntry['status'], [string, 'neutral' | 'warning' | 'info' | 'success']> = {
  missing: ['Sin crear', 'neutral'],
  draft: ['Borrador', 'warning'],
  submitted: ['Enviado', 'info'],
  reviewed: ['Revisado', 'success'],
};

export interface Texts {
  notes: string;
  nextSteps: string;
}

const norm = (v: string | null | undefined) => (v ?? '').trim();

/** Whether two sets of texts are the same once stored (trimmed, empty as null). */
export function sameTexts(a: Texts | Pick<Closure, 'notes' | 'nextSteps'>, b: Texts | Pick<Closure, 'notes' | 'nextSteps'>): boolean {
  return norm(a.notes) === norm(b.notes) && norm(a.nextSteps) === norm(b.nextSteps);
}

export const textsOf = (c: Pick<Closure, 'notes' | 'nextSteps'>): Texts => ({ notes: c.notes ?? '', nextSteps: c.nextSteps ?? '' });

/**
 * What the editor does when the server delivers a newer version: take it whole when nothing was
 * typed; keep the typed texts when the server's did not change or already match them; otherwise
 * ask the person.
 */
export function adoption(base: Pick<Closure, 'notes' | 'nextSteps'>, local: Texts, server: Pick<Closure, 'notes' | 'nextSteps'>): 'adopt' | 'keep' | 'conflict' {
  if (sameTexts(local, base)) return 'adopt';
  if (sameTexts(server, base) || sameTexts(server, local)) return 'keep';
  return 'conflict';
}

/** Sent closures first, then by date, newest first. */
export function listOrder(items: readonly ClosureSummary[]): ClosureSummary[] {
  return [...items].sort((a, b) => {
    const sent = Number(b.status === 'submitted') - Number(a.status === 'submitted');
    return sent || b.date.localeCompare(a.date);
  });
}

export const contentText = (c: ClosureSummary['counts']) =>
  `${c.completed} terminadas, ${c.payments} cobros, ${c.blockers} bloqueos, ${c.decisions} decisiones`;

export const reopenedText = (n: number) => (n === 1 ? 'Reabierto 1 vez.' : `Reabierto ${n} veces.`);

type Block = 'progress' | 'payments' | 'blockers' | 'pendingDecisions';
const UNAVAILABLE: Record<Block, string> = {
  progress: 'Disponible cuando se active Tareas.',
  blockers: 'Disponible cuando se active Tareas.',
  payments: 'Disponible cuando se active Cobros y pagos.',
  pendingDecisions: 'Disponible cuando se active Aprobaciones.',
};

/** The note a block shows for its status; none when it is ok. */
export function blockNote(block: Block, status: string | undefined): string | null {
  if (status === 'ok') return null;
  if (status === 'not_permitted') return 'No tienes permiso para ver esta sección.';
  if (status === 'not_available') return UNAVAILABLE[block] ?? 'Aún no disponible.';
  return 'No se pudo calcular esta sección al generar el cierre.';
}

/** A snapshot of the one format this client reads; any other is treated as none. */
export const readableSnapshot = (s: Closure['snapshot']): ClosureSnapshot | null => (s && s.snapshotVersion === 1 ? s : null);

export interface ClosureCompany {
  id: string;
  name: string;
  slug: string;
  uiColor: string;
  canCreate: boolean;
  canUpdate: boolean;
}

/** The selected company: the one named in the address, else the first with a closure, else the first. */
export function selectedCompany(companies: readonly ClosureCompany[], closures: readonly Pick<Closure, 'companyId'>[], slug: string | undefined): ClosureCompany | undefined {
  return (
    companies.find((c) => c.slug === slug) ?? companies.find((c) => closures.some((x) => x.companyId === c.id)) ?? companies[0]
  );
}

/** Companies without a closure that day where the person may create one. */
export const missingCompanies = (companies: readonly ClosureCompany[], closures: readonly Pick<Closure, 'companyId'>[]) =>
  companies.filter((c) => c.canCreate && !closures.some((x) => x.companyId === c.id));

export const createLabel = (corporate: boolean, missing: number) =>
  corporate && missing > 1 ? `Crear los borradores (${missing} empresas)` : 'Crear borrador del cierre';
