import type { EvaluationInput } from './api.ts';
import {
  CURRENCIES,
  DIRECT_TYPES,
  isHttpsLink,
  isMoney,
  pctText,
  percentUnits,
  previewDiscount,
  type ApprovalDetail,
  type CreateBody,
  type DirectType,
  type EvidenceInput,
  type Method,
} from './model.ts';

export interface EvidenceDraft {
  kind: 'note' | 'link';
  label: string;
  note: string;
  url: string;
}

/** What the new-request dialog holds, every field as typed. */
export interface Draft {
  companyId: string;
  type: DirectType;
  title: string;
  summary: string;
  currency: string;
  counterparty: string;
  baseAmount: string;
  discountPct: string;
  reason: string;
  payee: string;
  concept: string;
  amount: string;
  dueOn: string;
  method: Method;
  startsOn: string;
  endsOn: string;
  keyTerms: string;
  evidence: EvidenceDraft[];
}

export const MAX_EVIDENCE = 10;

export function emptyDraft(companyId: string): Draft {
  return {
    companyId,
    type: 'payment',
    title: '',
    summary: '',
    currency: 'MXN',
    counterparty: '',
    baseAmount: '',
    discountPct: '',
    reason: '',
    payee: '',
    concept: '',
    amount: '',
    dueOn: '',
    method: 'transfer',
    startsOn: '',
    endsOn: '',
    keyTerms: '',
    evidence: [],
  };
}

const str = (value: unknown) => (typeof value === 'string' ? value : '');

/** A new draft from a rejected request: the same proposal, to be corrected and asked for again. */
export function draftFrom(detail: ApprovalDetail, companyId: string): Draft {
  const p = detail.proposal as Record<string, unknown>;
  const type: DirectType = (DIRECT_TYPES as readonly string[]).includes(detail.subjectType) ? (detail.subjectType as DirectType) : 'payment';
  const method = str(p.method);
  return {
    ...emptyDraft(companyId),
    type,
    title: detail.title,
    summary: detail.summary,
    currency: detail.currency && (CURRENCIES as readonly string[]).includes(detail.currency) ? detail.currency : 'MXN',
    amount: type === 'discount' ? '' : (detail.amount ?? ''),
    discountPct: detail.discountPct ? pctText(detail.discountPct) : '',
    counterparty: str(p.counterparty),
    baseAmount: str(p.baseAmount),
    reason: str(p.reason),
    payee: str(p.payee),
    concept: str(p.concept),
    dueOn: str(p.dueOn),
    method: (['transfer', 'cash', 'card', 'check', 'other'].includes(method) ? method : 'transfer') as Method,
    startsOn: str(p.startsOn),
    endsOn: str(p.endsOn),
    keyTerms: Array.isArray(p.keyTerms) ? (p.keyTerms as unknown[]).map(str).join('\n') : '',
  };
}

export const keyTermLines = (text: string) =>
  text
    .split('\n')
    .map((l) => l.trim())
    .filter(Boolean);

/** Every problem of the draft at once, each text once, in the dialog's order. */
export function validateDraft(d: Draft): string[] {
  const found = new Set<string>();
  if (!d.companyId) found.add('Elige la empresa.');
  if (!d.title.trim()) found.add('Escribe un título.');
  if (!d.summary.trim()) found.add('Escribe un resumen.');
  if (d.type === 'discount') {
    if (!isMoney(d.baseAmount)) found.add('Monto base inválido (hasta 2 decimales).');
    if (percentUnits(d.discountPct) === null) found.add('Porcentaje entre 0 y 100.');
    if (!d.counterparty.trim()) found.add('Indica el cliente.');
    if (!d.reason.trim()) found.add('Indica el motivo.');
  } else if (d.type === 'payment') {
    if (!isMoney(d.amount)) found.add('Monto inválido (hasta 2 decimales).');
    if (!d.payee.trim()) found.add('Indica el beneficiario.');
    if (!d.concept.trim()) found.add('Indica el concepto.');
    if (!d.dueOn) found.add('Indica la fecha de vencimiento.');
  } else {
    if (d.amount.trim() && !isMoney(d.amount)) found.add('Monto inválido.');
    if (!d.counterparty.trim()) found.add('Indica la contraparte.');
    if (keyTermLines(d.keyTerms).length === 0) found.add('Agrega al menos un término clave.');
  }
  for (const e of d.evidence) {
    if (e.kind === 'note' && !e.note.trim()) found.add('Completa o quita la evidencia vacía.');
    if (e.kind === 'link') {
      if (!e.url.trim() && !e.label.trim()) found.add('Completa o quita la evidencia vacía.');
      else {
        if (!isHttpsLink(e.url.trim())) found.add('Los enlaces deben empezar con https://');
        if (!e.label.trim()) found.add('Ponle nombre al enlace.');
      }
    }
  }
  return [...found];
}

function evidenceInputs(list: EvidenceDraft[]): EvidenceInput[] {
  return list.map((e) =>
    e.kind === 'note' ? { kind: 'note', note: e.note.trim(), ...(e.label.trim() ? { label: e.label.trim() } : {}) } : { kind: 'link', url: e.url.trim(), label: e.label.trim() },
  );
}

// The contract leaves the proposal's fields to each type.
const proposal = (fields: Record<string, unknown>) => fields as unknown as CreateBody['proposal'];

export function createBody(d: Draft, idempotencyKey: string): CreateBody {
  const evidence = evidenceInputs(d.evidence);
  const common = { title: d.title.trim(), summary: d.summary.trim(), idempotencyKey, ...(evidence.length ? { evidence } : {}) };
  if (d.type === 'discount') {
    const preview = previewDiscount(d.baseAmount, d.discountPct);
    return {
      ...common,
      subjectType: 'discount',
      currency: d.currency as CreateBody['currency'],
      discountPct: d.discountPct.trim(),
      proposal: proposal({
        baseAmount: d.baseAmount.trim(),
        discountAmount: preview?.discount ?? '',
        finalAmount: preview?.final ?? '',
        counterparty: d.counterparty.trim(),
        reason: d.reason.trim(),
      }),
    };
  }
  if (d.type === 'payment')
    return {
      ...common,
      subjectType: 'payment',
      amount: d.amount.trim(),
      currency: d.currency as CreateBody['currency'],
      proposal: proposal({ payee: d.payee.trim(), concept: d.concept.trim(), dueOn: d.dueOn, method: d.method }),
    };
  return {
    ...common,
    subjectType: 'contract',
    ...(d.amount.trim() ? { amount: d.amount.trim(), currency: d.currency as CreateBody['currency'] } : {}),
    proposal: proposal({
      counterparty: d.counterparty.trim(),
      ...(d.startsOn ? { startsOn: d.startsOn } : {}),
      ...(d.endsOn ? { endsOn: d.endsOn } : {}),
      keyTerms: keyTermLines(d.keyTerms),
    }),
  };
}

/** What the policy hint asks the server, or null until the figures it needs are there. */
export function evaluationInput(d: Draft): EvaluationInput | null {
  if (d.type === 'discount') {
    const preview = previewDiscount(d.baseAmount, d.discountPct);
    return preview ? { subjectType: 'discount', amount: preview.discount, currency: d.currency, discountPct: d.discountPct.trim() } : null;
  }
  if (d.type === 'payment') return isMoney(d.amount) ? { subjectType: 'payment', amount: d.amount.trim(), currency: d.currency } : null;
  return isMoney(d.amount) ? { subjectType: 'contract', amount: d.amount.trim(), currency: d.currency } : { subjectType: 'contract' };
}
