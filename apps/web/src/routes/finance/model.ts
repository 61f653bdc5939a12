// Finance's types and pure rules. Amounts stay decimal text; the only arithmetic here is in BigInt
// cents, for input checks, previews and per-currency sums. The server owns every balance.
import type { components } from '@tsl/contracts';
import { formatAmount } from '../../lib/decimal-text.ts';

export const FINANCE = 'finance';

export type Obligation = components['schemas']['ObligationDto'];
export type ObligationDetail = components['schemas']['ObligationDetailDto'];
export type ObligationPage = components['schemas']['ObligationPageDto'];
export type Payment = components['schemas']['PaymentDto'];
export type Kind = 'receivable' | 'payable';
type Tone = 'neutral' | 'info' | 'success' | 'warning' | 'danger';

export const KIND_PATH: Record<Kind, 'receivables' | 'payables'> = { receivable: 'receivables', payable: 'payables' };
export const KIND_SLUG: Record<Kind, 'por-cobrar' | 'por-pagar'> = { receivable: 'por-cobrar', payable: 'por-pagar' };
export const KIND_LABEL: Record<Kind, { one: string; many: string; counterpart: string }> = {
  receivable: { one: 'cuenta por cobrar', many: 'Cuentas por cobrar', counterpart: 'Cliente' },
  payable: { one: 'cuenta por pagar', many: 'Cuentas por pagar', counterpart: 'Proveedor' },
};

// ---- money
const AMOUNT = /^(\d{1,16})(?:\.(\d{1,2}))?$/;

/** Cents of a typed amount, or null when it is not one (no sign, comma or exponent; up to 16 digits and 2 decimals). */
export function toCents(text: string): bigint | null {
  const match = AMOUNT.exec(text.trim());
  if (!match) return null;
  return BigInt(match[1]!) * 100n + BigInt((match[2] ?? '').padEnd(2, '0'));
}

/** "-1234.50" from -123450n. */
export function fromCents(cents: bigint): string {
  const negative = cents < 0n;
  const abs = negative ? -cents : cents;
  const frac = (abs % 100n).toString().padStart(2, '0');
  return `${negative ? '-' : ''}${(abs / 100n).toString()}.${frac}`;
}

/** "129,920.00 MXN": grouped thousands, two decimals, never through a floating-point number. */
export function formatMoney(amount: string, currency: string): string {
  return formatAmount(amount, currency);
}

/** The balance left after paying `amount`, possibly negative; null when either does not parse. */
export function balanceAfter(balance: string, amount: string): string | null {
  const b = toCents(balance.replace(/^-/, ''));
  const a = toCents(amount);
  if (b === null || a === null) return null;
  return fromCents((balance.trim().startsWith('-') ? -b : b) - a);
}

/** Per-currency sums in cents, printed. */
export function sumByCurrency(rows: readonly { amount: string; currency: string }[]): Record<string, string> {
  const sums = new Map<string, bigint>();
  for (const r of rows) {
    const negative = r.amount.trim().startsWith('-');
    const c = toCents(r.amount.trim().replace(/^-/, ''));
    if (c !== null) sums.set(r.currency, (sums.get(r.currency) ?? 0n) + (negative ? -c : c));
  }
  return Object.fromEntries([...sums].map(([k, v]) => [k, fromCents(v)]));
}

/** "1,000.00 MXN · 50.00 USD": zero totals dropped, currencies never added together; "0.00" when none is left. */
export function moneyByCurrency(rows: readonly { amount: string; currency: string }[]): string {
  const parts = Object.entries(sumByCurrency(rows))
    .filter(([, v]) => toCents(v.replace(/^-/, '')) !== 0n)
    .map(([currency, amount]) => formatMoney(amount, currency));
  return parts.length ? parts.join(' · ') : '0.00';
}

/** What may still be paid: on a payable, the balance less what pending payments reserve. */
export function availableBalance(o: Pick<Obligation, 'kind' | 'balance' | 'pendingAmount'>): string {
  if (o.kind !== 'payable') return o.balance;
  return balanceAfter(o.balance, o.pendingAmount) ?? o.balance;
}

// ---- labels
export const STATUS: Record<Obligation['status'], [string, Tone]> = {
  open: ['Pendiente', 'warning'],
  partially_paid: ['Pago parcial', 'info'],
  paid: ['Pagada', 'success'],
  cancelled: ['Cancelada', 'neutral'],
};
export const STAGE: Record<NonNullable<Obligation['paymentStage']>, [string, Tone]> = {
  scheduled: ['Programado', 'neutral'],
  pending_authorization: ['Por autorizar', 'warning'],
  authorized: ['Autorizado', 'info'],
  partially_paid: ['Pagado parcial', 'info'],
  paid: ['Pagado', 'success'],
  cancelled: ['Cancelado', 'neutral'],
};
export const METHOD: Record<Payment['method'], string> = {
  transfer: 'Transferencia',
  cash: 'Efectivo',
  card: 'Tarjeta',
  check: 'Cheque',
  other: 'Otro',
  advance: 'Anticipo aplicado',
};

/** The badge of an obligation: its payment stage when it has one, else its status; plus the overdue one. */
export function obligationBadges(o: Pick<Obligation, 'status' | 'paymentStage' | 'overdue'>): [string, Tone][] {
  const main = o.paymentStage ? STAGE[o.paymentStage] : STATUS[o.status];
  const overdue: [string, Tone] = [o.paymentStage ? 'Vencido' : 'Vencida', 'danger'];
  return o.overdue ? [main, overdue] : [main];
}

/** First match wins. */
export function paymentState(p: Pick<Payment, 'voided' | 'authorizationStatus'>): [string, Tone] {
  if (p.voided) return ['Anulado', 'neutral'];
  if (p.authorizationStatus === 'pending') return ['Pendiente de autorización', 'warning'];
  if (p.authorizationStatus === 'authorized') return ['Autorizado', 'success'];
  if (p.authorizationStatus === 'rejected') return ['Rechazado', 'danger'];
  return ['Registrado', 'success'];
}

// ---- list filters from the address
export type Estado = 'pendientes' | 'pagadas' | 'canceladas' | 'todas';
export const ESTADO_STATUS: Record<Estado, string | undefined> = {
  pendientes: 'open,partially_paid',
  pagadas: 'paid',
  canceladas: 'cancelled',
  todas: undefined,
};

export interface ListSearch {
  estado?: Estado;
  autorizacion?: 'scheduled' | 'requested' | 'authorized';
  vencidas?: boolean;
  q?: string;
  pagina?: number;
}

/** The list request a view's search keys make; `estado` defaults to pending ones. */
export function listQuery(kind: Kind, s: ListSearch): Record<string, string | number> {
  const status = ESTADO_STATUS[s.estado ?? 'pendientes'];
  return {
    ...(status ? { status } : {}),
    ...(s.vencidas ? { overdue: 'true' } : {}),
    ...(s.q ? { q: s.q } : {}),
    ...(kind === 'payable' && s.autorizacion ? { approval: s.autorizacion } : {}),
    page: s.pagina ?? 1,
    pageSize: 50,
  };
}

export function hasFilters(s: ListSearch): boolean {
  return Boolean(s.q || s.vencidas || s.autorizacion || (s.estado && s.estado !== 'pendientes'));
}

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

/** "Total pendiente:" figures, per currency as the server sums them. */
export function outstandingLine(map: Record<string, string>): string {
  const parts = Object.entries(map).map(([currency, amount]) => formatMoney(amount, currency));
  return parts.length ? parts.join(' · ') : '—';
}

/** At least `min` characters after trimming. */
export function reasonOk(text: string, min: number): boolean {
  return text.trim().length >= min;
}

const DAY_FORMAT = new Intl.DateTimeFormat('es-MX', { day: '2-digit', month: 'short', year: '2-digit', timeZone: 'UTC' });

/** "05 nov 25": computed in UTC so that a calendar day never shifts, first period removed. */
export function formatDay(date: string): string {
  const ms = Date.parse(`${date}T00:00:00Z`);
  if (Number.isNaN(ms)) return date;
  return DAY_FORMAT.format(ms).replace('.', '').replace(/\s+de\s+/g, ' ');
}

// ---- obligation form
export interface FormValues {
  contactId: string | null;
  projectId: string | null;
  concept: string;
  amount: string;
  currency: string;
  dueOn: string;
  invoiceReference: string;
  notes: string;
  requiresApproval: boolean;
}

export function formValuesOf(o: Obligation): FormValues {
  return {
    contactId: o.contact.id,
    projectId: o.projectId,
    concept: o.concept,
    amount: o.amount,
    currency: o.currency,
    dueOn: o.dueOn,
    invoiceReference: o.invoiceReference ?? '',
    notes: o.notes ?? '',
    requiresApproval: o.requiresApproval,
  };
}

/** The body fields as sent: trimmed, upper-cased currency, empty texts as null. */
export function formBody(kind: Kind, v: FormValues): Record<string, unknown> {
  const blank = (s: string) => (s.trim() ? s.trim() : null);
  return {
    companyContactId: v.contactId,
    projectId: v.projectId,
    concept: v.concept.trim(),
    amount: v.amount.trim(),
    currency: v.currency.trim().toUpperCase(),
    dueOn: v.dueOn,
    invoiceReference: blank(v.invoiceReference),
    notes: blank(v.notes),
    ...(kind === 'payable' ? { supplierId: null, requiresApproval: v.requiresApproval } : {}),
  };
}

/** Only the fields whose normalised value changed; empty when nothing did. */
export function changedFields(kind: Kind, loaded: FormValues, edited: FormValues): Record<string, unknown> {
  const before = formBody(kind, loaded);
  const after = formBody(kind, edited);
  // Amounts compare by value: "1000" is the loaded "1000.00".
  const same = (k: string) =>
    k === 'amount' ? toCents(String(before[k])) === toCents(String(after[k])) && toCents(String(after[k])) !== null : before[k] === after[k];
  return Object.fromEntries(Object.keys(after).filter((k) => !same(k)).map((k) => [k, after[k]]));
}

/** The local checks, each under its field. */
export function formErrors(kind: Kind, v: FormValues): Record<string, string> {
  const errors: Record<string, string> = {};
  if (!v.contactId) errors.companyContactId = kind === 'receivable' ? 'Elige la contraparte.' : 'Elige el proveedor o la contraparte del CRM.';
  if (!v.concept.trim()) errors.concept = 'Escribe el concepto.';
  const cents = toCents(v.amount);
  if (cents === null || cents <= 0n) errors.amount = 'Monto inválido (usa punto decimal, máximo 2 decimales).';
  if (!/^[A-Z]{3}$/.test(v.currency.trim().toUpperCase())) errors.currency = 'Moneda inválida.';
  if (!v.dueOn) errors.dueOn = 'Indica el vencimiento.';
  return errors;
}
