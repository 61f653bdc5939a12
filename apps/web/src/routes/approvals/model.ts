import type { components } from '@tsl/contracts';
import { ApiError, errorMessage } from '../../lib/errors.ts';

/** The module's one name: folder, permission and query keys. */
export { APPROVALS } from '../module-names.ts';

type S = components['schemas'];
export type ApprovalSummary = S['ApprovalSummary'];
export type ApprovalDetail = S['ApprovalDetail'];
export type ApprovalEvidence = S['ApprovalEvidence'];
export type ApprovalPage = S['ApprovalPage'];
export type SubjectType = S['ApprovalSubjectType'];
export type ApprovalStatus = S['ApprovalStatus'];
export type EvidenceInput = S['ApprovalEvidenceInput'];
export type CreateBody = S['ApprovalCreateRequest'];
export type ApprovalPolicy = S['ApprovalPolicy'];
export type PolicyInput = S['ApprovalPolicyInput'];
export type ApproverRole = S['ApproverRole'];

export const SUBJECT_TYPES: readonly SubjectType[] = ['discount', 'payment', 'contract', 'quote_version', 'social_post'];
export const SUBJECT_LABEL: Record<SubjectType, string> = {
  discount: 'Descuento',
  payment: 'Pago',
  contract: 'Contrato',
  quote_version: 'Cotización',
  social_post: 'Publicación',
};
/** The types asked for from this module; quotes and publications come from their own. */
export const DIRECT_TYPES = ['discount', 'payment', 'contract'] as const;
export type DirectType = (typeof DIRECT_TYPES)[number];

export const STATUSES: readonly ApprovalStatus[] = ['pending', 'approved', 'rejected', 'withdrawn', 'invalidated'];
export const STATUS_LABEL: Record<ApprovalStatus, string> = {
  pending: 'Pendiente',
  approved: 'Aprobada',
  rejected: 'Rechazada',
  withdrawn: 'Retirada',
  invalidated: 'Sin validez',
};
export const STATUS_PAST: Record<ApprovalStatus, string> = {
  pending: 'dejada pendiente',
  approved: 'aprobada',
  rejected: 'rechazada',
  withdrawn: 'retirada',
  invalidated: 'invalidada',
};
export const STATUS_TONE: Record<ApprovalStatus, 'warning' | 'success' | 'danger' | 'neutral'> = {
  pending: 'warning',
  approved: 'success',
  rejected: 'danger',
  withdrawn: 'neutral',
  invalidated: 'neutral',
};

const INVALIDATED_TEXT: Record<string, string> = {
  content_changed: 'el contenido del registro cambió',
  hash_mismatch: 'la propuesta no coincide con su huella',
  expired: 'el registro venció',
  subject_cancelled: 'el registro se canceló',
  new_version: 'se creó una nueva versión',
};
export const invalidatedText = (reason: string | null | undefined) => INVALIDATED_TEXT[reason ?? ''] ?? 'el registro cambió';

export const METHODS = ['transfer', 'cash', 'card', 'check', 'other'] as const;
export type Method = (typeof METHODS)[number];
export const METHOD_LABEL: Record<Method, string> = { transfer: 'Transferencia', cash: 'Efectivo', card: 'Tarjeta', check: 'Cheque', other: 'Otro' };
export const CURRENCIES = ['MXN', 'USD', 'EUR'] as const;

// --- decimal text ----------------------------------------------------------------------------------

const MONEY_RE = /^\d{1,16}(\.\d{1,2})?$/;
const PCT_RE = /^\d{1,3}(\.\d{1,4})?$/;
export const isMoney = (value: string) => MONEY_RE.test(value.trim());
export const isPercent = (value: string) => PCT_RE.test(value.trim());

/** Fixed-point digits of a decimal string already checked by its pattern. */
function scaled(value: string, decimals: number): bigint {
  const [int, frac = ''] = value.trim().split('.');
  return BigInt(int + frac.padEnd(decimals, '0'));
}

function centsText(cents: bigint): string {
  const negative = cents < 0n;
  const digits = (negative ? -cents : cents).toString().padStart(3, '0');
  return `${negative ? '-' : ''}${digits.slice(0, -2)}.${digits.slice(-2)}`;
}

/** Ten-thousandths of a percent, or null outside (0, 100]. */
export function percentUnits(pct: string): bigint | null {
  if (!isPercent(pct)) return null;
  const units = scaled(pct, 4);
  return units > 0n && units <= 1_000_000n ? units : null;
}

/** The informative discount, in exact integers; the server computes it again. */
export function previewDiscount(base: string, pct: string): { discount: string; final: string } | null {
  if (!isMoney(base)) return null;
  const units = percentUnits(pct);
  if (units === null) return null;
  const cents = scaled(base, 2);
  const discount = (2n * cents * units + 1_000_000n) / 2_000_000n;
  return { discount: centsText(discount), final: centsText(cents - discount) };
}

/** "15.5000" reads "15.5"; "15.0000" reads "15". */
export function pctText(pct: string): string {
  if (!pct.includes('.')) return pct;
  return pct.replace(/0+$/, '').replace(/\.$/, '');
}

/** "$1,234.50 MXN": exact from the decimal text. */
export function moneyText(amount: string, currency: string): string {
  const [int = '0', frac = ''] = amount.trim().split('.');
  const grouped = (int.replace(/^0+(?=\d)/, '') || '0').replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `$${grouped}.${(frac + '00').slice(0, 2)} ${currency}`;
}

export function shortHash(hash: string): string {
  return hash.length > 12 ? `${hash.slice(0, 8)}…${hash.slice(-4)}` : hash;
}

/** The module's failure sentence: the server's own words where it has them for this case. */
export function approvalErrorText(error: unknown): string {
  if (error instanceof ApiError) {
    const issues = error.body.issues;
    if (error.code === 'VALIDATION_ERROR' && Array.isArray(issues) && issues.length)
      return issues.map((i) => (i as { message?: string }).message ?? '').filter(Boolean).join(' · ');
    const own = !['COMPANY_FORBIDDEN', 'CSRF_INVALID', 'VERSION_CONFLICT'].includes(error.code);
    const message = error.body.message;
    if ([403, 409, 422].includes(error.status) && own && typeof message === 'string' && message.trim()) return message;
  }
  return errorMessage(error);
}

/** A UUID where the platform has one; otherwise time and randomness are enough for one dialog. */
export function newIdempotencyKey(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  let tail = '';
  for (let i = 0; i < 10; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `k-${Date.now()}-${tail}`;
}

/** `https://` and then something, with no blank anywhere. */
export const isHttpsLink = (value: string) => /^https:\/\/\S+$/.test(value);
