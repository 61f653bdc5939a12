import type { PriceRule } from './pricing-api.ts';

export const RULE_KIND_LABEL: Record<PriceRule['kind'], string> = { season: 'Temporada', weekday: 'Día de la semana', attendance: 'Asistentes' };
export const APPLIES_TO_LABEL: Record<PriceRule['appliesTo'], string> = { all: 'Servicios y artistas', services: 'Solo servicios', talent: 'Solo artistas' };
/** 1 = Monday … 7 = Sunday. */
export const WEEKDAY_LABELS = ['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom'] as const;

/** The "Cuándo" column: the part of the rule its kind uses. */
export function ruleWhen(rule: Pick<PriceRule, 'kind' | 'startMd' | 'endMd' | 'weekdays' | 'minAttendees' | 'maxAttendees'>): string {
  if (rule.kind === 'season') return `Del ${rule.startMd ?? '—'} al ${rule.endMd ?? '—'} (MM-DD)`;
  if (rule.kind === 'weekday')
    return [...(rule.weekdays ?? [])]
      .sort((a, b) => a - b)
      .map((d) => WEEKDAY_LABELS[d - 1] ?? String(d))
      .join(', ');
  const { minAttendees: min, maxAttendees: max } = rule;
  if (min != null && max != null) return `${min} a ${max} asistentes`;
  if (min != null) return `${min} o más asistentes`;
  if (max != null) return `Hasta ${max} asistentes`;
  return 'Cualquier asistencia';
}

/** A factor below 1 lowers the price, which the direction must authorise. */
export function lowersPrice(factor: string): boolean {
  const [whole = '', fraction = ''] = factor.trim().split('.');
  return /^0*$/.test(whole) && /[0-9]/.test(whole + fraction);
}

/** A whole number typed in a field, or null when blank; NaN stays for the server to refuse. */
export function optionalInt(text: string): number | null {
  const t = text.trim();
  return t === '' ? null : Number(t);
}
