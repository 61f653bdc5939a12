import type { components } from '@tsl/contracts';
import { compareDecimal, isCalcNumber, isZeroDecimal, trimZeros } from '../../lib/decimal-text.ts';

/** The module's one name: folder, permission and query keys. */
export { QUOTES } from '../module-names.ts';

type S = components['schemas'];
export type QuoteDetail = S['QuoteDetailDto'];
export type QuoteVersion = S['QuoteVersionDto'];
export type QuoteItem = S['QuoteItemDto'];
export type QuoteSummary = S['QuotePage']['items'][number];
export type QuoteContent = S['QuoteContent'];
export type CalcRequest = S['QuoteCalculationRequest'];
export type CalcAnswer = S['QuoteCalculation'];
export type TotalsView = S['QuoteTotals'];
export type CatalogItem = S['CatalogItemDto'];
export type TaxRate = S['TaxRateDto'];
export type Issuer = S['QuoteIssuer'];
export type CatalogUnit = S['CatalogUnit'];
export type Currency = 'MXN' | 'USD';

export const CATALOG_UNITS: readonly CatalogUnit[] = ['servicio', 'hora', 'día', 'pieza', 'evento', 'mes', 'proyecto', 'canción'];

export const CURRENCIES: readonly { value: Currency; label: string }[] = [
  { value: 'MXN', label: 'MXN — peso mexicano' },
  { value: 'USD', label: 'USD — dólar estadounidense' },
];

/** One row of the lines table, as typed. `key` names the row on screen only and is never sent. */
export interface ItemRowState {
  key: string;
  id?: string;
  catalogItemId: string | null;
  description: string;
  unit: CatalogUnit;
  quantity: string;
  unitPrice: string;
  discountPct: string;
  taxRateId: string | null;
  unitCost: string;
  costTouched: boolean;
}

export interface HeaderState {
  title: string;
  companyContactId: string;
  brandId: string | null;
  issuerLegalEntityId: string | null;
  currency: Currency;
  validUntil: string;
  scopeText: string;
  termsText: string;
  internalNotes: string;
}

let rowCounter = 0;
export function nextRowKey(): string {
  rowCounter += 1;
  return `fila-${rowCounter}`;
}

export function rowFromItem(item: QuoteItem): ItemRowState {
  return {
    key: nextRowKey(),
    id: item.id,
    catalogItemId: item.catalogItemId,
    description: item.description,
    unit: item.unit,
    quantity: trimZeros(item.quantity),
    unitPrice: trimZeros(item.unitPrice),
    discountPct: trimZeros(item.discountPct),
    taxRateId: item.taxRateId,
    unitCost: item.unitCost ? trimZeros(item.unitCost) : '',
    costTouched: false,
  };
}

export function headerFromVersion(title: string, v: QuoteVersion): HeaderState {
  return {
    title,
    companyContactId: v.companyContactId,
    brandId: v.brandId,
    issuerLegalEntityId: v.issuerLegalEntityId,
    currency: v.currency === 'USD' ? 'USD' : 'MXN',
    validUntil: v.validUntil,
    scopeText: v.scopeText ?? '',
    termsText: v.termsText ?? '',
    internalNotes: v.internalNotes ?? '',
  };
}

export function emptyHeader(): HeaderState {
  return {
    title: '',
    companyContactId: '',
    brandId: null,
    issuerLegalEntityId: null,
    currency: 'MXN',
    validUntil: '',
    scopeText: '',
    termsText: '',
    internalNotes: '',
  };
}

/** Whether the server would accept the row's figures; the server alone decides the amounts. */
export function isCalculable(row: ItemRowState): boolean {
  const quantity = row.quantity.trim();
  const price = row.unitPrice.trim();
  const discount = row.discountPct.trim() || '0';
  const cost = row.unitCost.trim();
  return (
    isCalcNumber(quantity) &&
    !isZeroDecimal(quantity) &&
    isCalcNumber(price) &&
    isCalcNumber(discount) &&
    compareDecimal(discount, '100') <= 0 &&
    (cost === '' || isCalcNumber(cost))
  );
}

/**
 * The calculation request for the rows, or null when a row is not calculable or there are none: an
 * invalid figure sends nothing rather than a request the server would refuse.
 */
export function calcRequest(rows: readonly ItemRowState[], currency: Currency, withCosts: boolean): CalcRequest | null {
  if (rows.length === 0 || !rows.every(isCalculable)) return null;
  return {
    currency,
    items: rows.map((r) => {
      const cost = r.unitCost.trim();
      return {
        quantity: r.quantity.trim(),
        unitPrice: r.unitPrice.trim(),
        discountPct: r.discountPct.trim() || '0',
        taxRateId: r.taxRateId,
        ...(withCosts && cost ? { unitCost: cost } : {}),
      };
    }),
  };
}

const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());

/** What a save sends; a line carries `unitCost` only when the person may edit costs and changed it. */
export function quoteContent(header: HeaderState, rows: readonly ItemRowState[], canEditCosts: boolean): QuoteContent {
  return {
    title: header.title.trim(),
    companyContactId: header.companyContactId,
    brandId: header.brandId,
    issuerLegalEntityId: header.issuerLegalEntityId,
    currency: header.currency,
    ...(header.validUntil ? { validUntil: header.validUntil } : {}),
    scopeText: blankToNull(header.scopeText),
    termsText: blankToNull(header.termsText),
    internalNotes: blankToNull(header.internalNotes),
    items: rows.map((r) => ({
      ...(r.id ? { id: r.id } : {}),
      catalogItemId: r.catalogItemId,
      description: r.description.trim(),
      unit: r.unit,
      quantity: r.quantity.trim(),
      unitPrice: r.unitPrice.trim(),
      discountPct: r.discountPct.trim() || '0',
      taxRateId: r.taxRateId,
      ...(canEditCosts && r.costTouched ? { unitCost: blankToNull(r.unitCost) } : {}),
    })),
  };
}

/** Rows compared without their screen keys or cost marks: whether the form differs from what is stored. */
export function sameContent(a: QuoteContent, b: QuoteContent): boolean {
  const strip = (c: QuoteContent) => ({ ...c, items: c.items.map(({ unitCost: _cost, ...rest }) => rest) });
  return JSON.stringify(strip(a)) === JSON.stringify(strip(b));
}

export function moveRow<T>(rows: readonly T[], index: number, delta: -1 | 1): T[] {
  const target = index + delta;
  if (target < 0 || target >= rows.length) return [...rows];
  const next = [...rows];
  [next[index], next[target]] = [next[target] as T, next[index] as T];
  return next;
}

/** Where a field issue `items.{index}.{field}` or a header field points. */
export function issuesByPath(body: unknown): Map<string, string> {
  const issues = (body as { issues?: { path?: string; message?: string }[] } | null)?.issues ?? [];
  return new Map(issues.filter((i) => i.path && i.message).map((i) => [i.path as string, i.message as string]));
}
