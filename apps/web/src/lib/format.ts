/** The office's zone: every instant is shown here, whatever the computer's own zone. */
export const DISPLAY_TIMEZONE = 'America/Mexico_City';
const LOCALE = 'es-MX';

export type Instant = string | Date;

export interface ZonedParts {
  date: string;
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

export interface DateRange {
  from: string;
  to: string;
  days: string[];
}

const dateTimeFormats = new Map<string, Intl.DateTimeFormat>();
const numberFormats = new Map<string, Intl.NumberFormat>();

// Formatter objects are costly to build; one per option set, reused.
function dateFormat(options: Intl.DateTimeFormatOptions, locale = LOCALE): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = dateTimeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    dateTimeFormats.set(key, format);
  }
  return format;
}

function numberFormat(options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const key = JSON.stringify(options);
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(LOCALE, options);
    numberFormats.set(key, format);
  }
  return format;
}

const pad2 = (n: number) => String(n).padStart(2, '0');
const toDate = (instant: Instant) => (instant instanceof Date ? instant : new Date(instant));
const withoutFirstStop = (text: string) => text.replace('.', '');
const withoutStops = (text: string) => text.replace(/\./g, '');

function isoDate(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(day)}`;
}

function parseIsoDate(date: string): [number, number, number] {
  const [y, m, d] = date.split('-').map(Number);
  return [y ?? NaN, m ?? NaN, d ?? NaN];
}

/** A calendar date as an instant at the given UTC hour, so formatting it in UTC never shifts the day. */
function calendarInstant(date: string, hourUtc: number): Date {
  const [y, m, d] = parseIsoDate(date);
  return new Date(Date.UTC(y, m - 1, d, hourUtc));
}

export function zonedParts(instant: Instant, zone: string = DISPLAY_TIMEZONE): ZonedParts {
  const parts = dateFormat(
    {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    },
    'en-US',
  ).formatToParts(toDate(instant));
  const get = (type: Intl.DateTimeFormatPartTypes) => Number(parts.find((p) => p.type === type)?.value);
  const year = get('year');
  const month = get('month');
  const day = get('day');
  return { date: isoDate(year, month, day), year, month, day, hour: get('hour') % 24, minute: get('minute'), second: get('second') };
}

// The zone's offset at an instant, in whole minutes: its wall-clock reading taken as UTC, minus the instant.
function offsetMinutes(epochMs: number, zone: string): number {
  const p = zonedParts(new Date(epochMs), zone);
  const wall = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute, p.second);
  return Math.round((wall - Math.floor(epochMs / 1000) * 1000) / 60_000);
}

const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/;

export function localInputToIso(local: string, zone: string = DISPLAY_TIMEZONE): string {
  const match = LOCAL_INPUT.exec(local);
  if (!match) throw new Error(`Fecha local inválida: ${local}`);
  const [, y, mo, d, h, mi] = match.map(Number) as [number, number, number, number, number, number];
  const naive = Date.UTC(y, mo - 1, d, h, mi);
  const first = offsetMinutes(naive, zone);
  const offset = offsetMinutes(naive - first * 60_000, zone);
  const sign = offset < 0 ? '-' : '+';
  const abs = Math.abs(offset);
  return `${match[0]}:00${sign}${pad2(Math.floor(abs / 60))}:${pad2(abs % 60)}`;
}

export function isoToLocalInput(instant: Instant, zone: string = DISPLAY_TIMEZONE): string {
  const p = zonedParts(instant, zone);
  return `${p.date}T${pad2(p.hour)}:${pad2(p.minute)}`;
}

export function addDays(date: string, days: number): string {
  const [y, m, d] = parseIsoDate(date);
  const moved = new Date(Date.UTC(y, m - 1, d + days));
  return isoDate(moved.getUTCFullYear(), moved.getUTCMonth() + 1, moved.getUTCDate());
}

export function todayInZone(now: Instant = new Date(), zone: string = DISPLAY_TIMEZONE): string {
  return zonedParts(now, zone).date;
}

export function weekdayIndex(date: string): number {
  return (calendarInstant(date, 12).getUTCDay() + 6) % 7;
}

function rangeOf(first: string, count: number): DateRange {
  const days = Array.from({ length: count }, (_, i) => addDays(first, i));
  return {
    from: localInputToIso(`${first}T00:00`),
    to: localInputToIso(`${addDays(first, count)}T00:00`),
    days,
  };
}

export function weekRange(date: string): DateRange {
  return rangeOf(addDays(date, -weekdayIndex(date)), 7);
}

export function dayRange(date: string): DateRange {
  return rangeOf(date, 1);
}

export function formatTime(instant: Instant): string {
  const p = zonedParts(instant);
  return `${pad2(p.hour)}:${pad2(p.minute)}`;
}

export function minutesSinceMidnightInZone(instant: Instant): number {
  const p = zonedParts(instant);
  return p.hour * 60 + p.minute;
}

export function localDateOf(instant: Instant): string {
  return zonedParts(instant).date;
}

export function formatDayHeader(date: string): string {
  return withoutStops(dateFormat({ timeZone: 'UTC', weekday: 'short', day: 'numeric' }).format(calendarInstant(date, 12)));
}

export function formatLongDay(date: string): string {
  return dateFormat({ timeZone: 'UTC', weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }).format(
    calendarInstant(date, 12),
  );
}

function shortMonthOf(date: string, hourUtc = 12): string {
  return withoutStops(dateFormat({ timeZone: 'UTC', month: 'short' }).format(calendarInstant(date, hourUtc)));
}

export function formatRangeLabel(days: readonly string[]): string {
  const first = days[0];
  const last = days[days.length - 1];
  if (!first || !last) return '';
  if (days.length === 1 || first === last) return formatLongDay(first);
  const [fy, fm, fd] = parseIsoDate(first);
  const [ly, lm, ld] = parseIsoDate(last);
  const end = `${ld} ${shortMonthOf(last)} ${ly}`;
  if (fy === ly && fm === lm) return `${fd} – ${end}`;
  return `${fd} ${shortMonthOf(first)} – ${end}`;
}

export function formatDateTimeShort(instant: Instant, timeOnly = false): string {
  if (timeOnly) return formatTime(instant);
  const p = zonedParts(instant);
  return `${formatDayHeader(p.date)} ${shortMonthOf(p.date)}, ${pad2(p.hour)}:${pad2(p.minute)}`;
}

export function isValidLocalDate(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  if (!/^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/.test(value)) return false;
  return !Number.isNaN(Date.parse(`${value}T00:00:00Z`));
}

export function formatDateTime(instant: Instant): string {
  const parts = dateFormat({
    timeZone: DISPLAY_TIMEZONE,
    hourCycle: 'h23',
    weekday: 'short',
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  }).formatToParts(toDate(instant));
  const get = (type: Intl.DateTimeFormatPartTypes) => withoutFirstStop(parts.find((p) => p.type === type)?.value ?? '');
  return `${get('weekday')} ${get('day')} ${get('month')} ${get('year')}, ${get('hour')}:${get('minute')}`;
}

export function formatLongDate(instant: Instant = new Date()): string {
  return formatLongDay(localDateOf(instant));
}

export function hourInOffice(instant: Instant = new Date()): number {
  return zonedParts(instant).hour;
}

export function greeting(instant: Instant = new Date()): string {
  const hour = hourInOffice(instant);
  if (hour < 12) return 'Buenos días';
  if (hour < 19) return 'Buenas tardes';
  return 'Buenas noches';
}

type Amount = number | string;

function asNumberInput(amount: Amount): number {
  // Intl formats decimal strings exactly on current engines; the cast keeps older typings happy.
  return amount as unknown as number;
}

export function formatNumber(value: number, digits = 0): string {
  return numberFormat({ maximumFractionDigits: digits }).format(value);
}

export function formatCompact(value: number): string {
  return numberFormat({ notation: 'compact', maximumFractionDigits: 1 }).format(value);
}

export function formatMoney(amount: Amount, currency = 'MXN', compact = false): string {
  const options: Intl.NumberFormatOptions = compact
    ? { style: 'currency', currency, notation: 'compact', minimumFractionDigits: 0, maximumFractionDigits: 1 }
    : { style: 'currency', currency, minimumFractionDigits: 2, maximumFractionDigits: 2 };
  return numberFormat(options).format(asNumberInput(amount));
}

export function formatPercent(fraction: number, digits = 1): string {
  return `${formatNumber(fraction * 100, digits)} %`;
}

export function formatDelta(fraction: number, digits = 1): string {
  const sign = fraction > 0 ? '+' : fraction < 0 ? '\u2212' : '';
  return `${sign}${formatPercent(Math.abs(fraction), digits)}`;
}

export function valueFormatter(currency?: string): (value: number) => string {
  return currency ? (value) => formatMoney(value, currency) : (value) => formatNumber(value, 2);
}

export function axisFormatter(maxAbs: number, currency?: string): (value: number) => string {
  if (maxAbs >= 10_000) return currency ? (value) => formatMoney(value, currency, true) : formatCompact;
  if (currency)
    return (value) =>
      numberFormat({ style: 'currency', currency, minimumFractionDigits: 0, maximumFractionDigits: 0 }).format(value);
  const digits = maxAbs < 10 ? 1 : 0;
  return (value) => formatNumber(value, digits);
}

/** Chart formats: calendar dates read at midnight UTC. */
export const chart = {
  formatDay(date: string): string {
    const d = calendarInstant(date, 0);
    const day = dateFormat({ timeZone: 'UTC', day: 'numeric' }).format(d);
    const month = withoutFirstStop(dateFormat({ timeZone: 'UTC', month: 'short' }).format(d));
    return `${day} ${month}`;
  },
  formatLongDay(date: string): string {
    return dateFormat({ timeZone: 'UTC', weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }).format(
      calendarInstant(date, 0),
    );
  },
};

export function formatMonthShort(date: string): string {
  return withoutFirstStop(dateFormat({ timeZone: 'UTC', month: 'short' }).format(calendarInstant(date, 0)));
}

export function todayInOffice(now: Instant = new Date()): string {
  return todayInZone(now, DISPLAY_TIMEZONE);
}

// --- typed dates and times -----------------------------------------------------------------
// Forms take and show days as dd/mm/aaaa and times as hh:mm (24 h) whatever the browser's
// language; the values behind them stay ISO (yyyy-mm-dd, HH:MM).

function realIsoDate(year: number, month: number, day: number): string | null {
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return null;
  const at = new Date(Date.UTC(year, month - 1, day));
  return at.getUTCFullYear() === year && at.getUTCMonth() === month - 1 && at.getUTCDate() === day ? isoDate(year, month, day) : null;
}

/** "15/12/2026" for 2026-12-15; anything that is not an ISO date gives "". */
export function formatDayInput(date: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return match ? `${match[3]}/${match[2]}/${match[1]}` : '';
}

/**
 * The ISO date of a typed day: dd/mm/aaaa (also with one-digit day or month, "." or "-" between
 * them, a two-digit year of this century, or the eight digits alone) or a pasted ISO date; null
 * when it is not a real calendar day.
 */
export function parseDayInput(text: string): string | null {
  const t = text.trim();
  let match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (match) return realIsoDate(Number(match[1]), Number(match[2]), Number(match[3]));
  match = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4})$/.exec(t) ?? /^(\d{2})(\d{2})(\d{4})$/.exec(t);
  if (!match) return null;
  const year = match[3]!.length === 2 ? 2000 + Number(match[3]) : Number(match[3]);
  return realIsoDate(year, Number(match[2]), Number(match[1]));
}

/** "09:05" from "9:05", "9.05", "905", "0905" or "9"; null when it is not a time of day. */
export function parseTimeInput(text: string): string | null {
  const t = text.trim();
  const match = /^(\d{1,2})(?:[:.h]?(\d{2}))?$/.exec(t);
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = Number(match[2] ?? 0);
  return hour <= 23 && minute <= 59 ? `${pad2(hour)}:${pad2(minute)}` : null;
}

/** The date moved by whole months, the day kept or cut to the month's last (31 ene + 1 → 28 feb). */
export function addMonths(date: string, months: number): string {
  const [y, m, d] = parseIsoDate(date);
  const first = new Date(Date.UTC(y, m - 1 + months, 1));
  const last = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + 1, 0)).getUTCDate();
  return isoDate(first.getUTCFullYear(), first.getUTCMonth() + 1, Math.min(d, last));
}

/** "diciembre de 2026": the heading of a month in a calendar. */
export function formatMonthYear(date: string): string {
  return dateFormat({ timeZone: 'UTC', month: 'long', year: 'numeric' }).format(calendarInstant(date, 12));
}

/** "jue 12 nov 2026": the heading of one day in a history, without the periods of the short names. */
export function formatDayHeading(date: string): string {
  const parts = dateFormat({ timeZone: 'UTC', weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' }).formatToParts(
    calendarInstant(date, 12),
  );
  const get = (type: Intl.DateTimeFormatPartTypes) => withoutStops(parts.find((p) => p.type === type)?.value ?? '');
  return `${get('weekday')} ${get('day')} ${get('month')} ${get('year')}`;
}

/** A Mexican number in E.164 as "+52 55 5555 0101"; any other value as it is, nothing for none. */
export function formatPhone(value: string | null | undefined): string {
  if (!value) return '';
  const match = /^\+52(\d{2})(\d{4})(\d{4})$/.exec(value);
  return match ? `+52 ${match[1]} ${match[2]} ${match[3]}` : value;
}

/** "12 nov 2026": a calendar date with the short month, without the period of the short name. */
export function formatShortDay(date: string): string {
  return formatDayHeading(date).split(' ').slice(1).join(' ');
}
