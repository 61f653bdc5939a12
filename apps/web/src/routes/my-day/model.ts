import type { components } from '@tsl/contracts';
import { formatTime, localDateOf } from '../../lib/format.ts';

/** The module's one name: folder and query keys. */
export const MY_DAY = 'my-day';

type S = components['schemas'];
export type MyDay = S['MyDayResponse'];
export type Section = S['MyDaySection'];
export type TaskItem = S['MyDayTaskItem'];
export type Priority = S['Priority'];
export type PeopleResponse = S['MyDayPeopleResponse'];

/** Sections a saved copy keeps whole; the rest are kept only as empty shells. */
export const KEPT_SECTIONS = ['agenda', 'overdue', 'dueToday', 'myTasks', 'priorities', 'channelItems'] as const;
const KEPT_COUNTS = ['agenda', 'overdue', 'dueToday', 'channelItems'];

/** What of a day response may be written to the device. */
export function reduceForDevice(day: MyDay): MyDay {
  const sections: Record<string, unknown> = {};
  for (const [name, section] of Object.entries(day.sections) as [string, Section & { totals?: unknown[] }][]) {
    if ((KEPT_SECTIONS as readonly string[]).includes(name)) sections[name] = section;
    else
      sections[name] = {
        status: section?.status === 'not_permitted' ? 'not_permitted' : 'not_available',
        total: 0,
        truncated: false,
        availableIn: null,
        items: [],
        totals: [],
      };
  }
  const counts: Record<string, number> = {};
  for (const [name, value] of Object.entries(day.counts)) counts[name] = KEPT_COUNTS.includes(name) ? value : 0;
  return {
    date: day.date,
    timezone: day.timezone,
    isToday: day.isToday,
    scope: day.scope,
    generatedAt: day.generatedAt,
    companies: day.companies,
    sections: sections as MyDay['sections'],
    counts: counts as MyDay['counts'],
  };
}

/** "hace 5 min" and its kin. */
export function relativeTime(instant: string, now: number = Date.now()): string {
  const minutes = Math.max(0, Math.round((now - Date.parse(instant)) / 60_000));
  if (minutes < 1) return 'hace un momento';
  if (minutes < 60) return `hace ${minutes} min`;
  if (minutes < 24 * 60) return `hace ${Math.floor(minutes / 60)} h`;
  return `hace ${Math.floor(minutes / (24 * 60))} d`;
}

export function daysOverdueText(days: number | null | undefined): string {
  if (days === null || days === undefined || days <= 0) return 'vence hoy';
  if (days === 1) return 'ayer';
  return `hace ${days} d`;
}

/** Money from the API's decimal text, cut (never rounded) to cents, without floating point. */
export function formatMoneyText(amount: string, currency: string): string {
  const negative = amount.trim().startsWith('-');
  const [int = '0', frac = ''] = amount.trim().replace(/^[-+]/, '').split('.');
  const grouped = (int.replace(/^0+(?=\d)/, '') || '0').replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  const cents = (frac + '00').slice(0, 2);
  return `${negative ? '-' : ''}$${grouped}.${cents} ${currency}`;
}

const WEEKDAYS = ['dom', 'lun', 'mar', 'mié', 'jue', 'vie', 'sáb'];
const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];

function parts(day: string): [number, number, number, number] {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return [y, m, d, new Date(Date.UTC(y, m - 1, d)).getUTCDay()];
}

/** "mié 12 nov 2026": calendar arithmetic, no zone shift. */
export function businessDate(day: string): string {
  const [y, m, d, w] = parts(day);
  return `${WEEKDAYS[w]} ${d} ${MONTHS[m - 1]} ${y}`;
}

export function shortDate(day: string): string {
  const [, m, d, w] = parts(day);
  return `${WEEKDAYS[w]} ${d} ${MONTHS[m - 1]}`;
}

/** "11 nov 18:02": day, month and time of an instant in the display zone. */
export function shortDateTime(instant: string): string {
  const [, m, d] = localDateOf(instant).split('-').map(Number) as [number, number, number];
  return `${d} ${MONTHS[m - 1]} ${formatTime(instant)}`;
}
