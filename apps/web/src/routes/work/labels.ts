import { zonedParts } from '../../lib/format.ts';
import type { TaskPriority } from './model.ts';

// What the outbox shows of a task before the module's own code has loaded.
export const PRIORITY_LABEL: Record<TaskPriority, string> = { urgent: 'Urgente', high: 'Alta', medium: 'Media', low: 'Baja' };

const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];
export const pad2 = (n: number) => String(n).padStart(2, '0');

/** "15 nov" for all-day dues, "15 nov, 18:00" otherwise, "Sin fecha" without one. */
export function formatDue(dueAt: string | null | undefined, allDay = false): string {
  if (!dueAt) return 'Sin fecha';
  const p = zonedParts(dueAt);
  const day = `${p.day} ${MONTHS[p.month - 1]}`;
  return allDay ? day : `${day}, ${pad2(p.hour)}:${pad2(p.minute)}`;
}
