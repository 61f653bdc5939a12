// Money, rates and quantities arrive from the server as decimal strings and are shown by cutting and
// padding their text: no floating point, so the screen never disagrees with the stored figure by a cent.

const DECIMAL = /^(-?)(\d+)(?:\.(\d*))?$/;

function split(value: string): { sign: string; int: string; frac: string } | null {
  const match = DECIMAL.exec(value.trim());
  if (!match) return null;
  const int = (match[2] ?? '').replace(/^0+(?=\d)/, '');
  const frac = match[3] ?? '';
  const zero = /^0*$/.test(int) && /^0*$/.test(frac);
  return { sign: match[1] && !zero ? '-' : '', int, frac };
}

function group(int: string): string {
  return int.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** "1,234,567.50 MXN": thousands grouped, two decimals padded or cut (never rounded), "—" when missing. */
export function formatAmount(value: string | null | undefined, currency?: string | null): string {
  if (value == null || value.trim() === '') return '—';
  const parts = split(value);
  if (!parts) return value;
  const cents = parts.frac.slice(0, 2).padEnd(2, '0');
  const cut = /^0*$/.test(parts.int) && cents === '00' ? '' : parts.sign;
  const text = `${cut}${group(parts.int)}.${cents}`;
  return currency ? `${text} ${currency}` : text;
}

/** A stored decimal as typed back into a field: trailing zeros, then a bare point, dropped. */
export function trimZeros(value: string): string {
  if (!value.includes('.')) return value;
  return value.replace(/0+$/, '').replace(/\.$/, '');
}

/** A quantity without its useless trailing zeros: "2.500" → "2.5", "3.0000" → "3". */
export function formatQuantity(value: string | null | undefined): string {
  if (value == null || value.trim() === '') return '—';
  return trimZeros(value.trim());
}

/** A six-decimal fraction as a percentage with up to four decimals: "0.165000" → "16.5 %". */
export function formatRate(rate: string | null | undefined): string {
  if (rate == null) return '—';
  const parts = split(rate);
  if (!parts) return rate;
  const digits = (parts.int + parts.frac.padEnd(6, '0').slice(0, 6)).replace(/^0+(?=\d{7})/, '');
  const padded = digits.padStart(7, '0');
  const int = padded.slice(0, -4).replace(/^0+(?=\d)/, '') || '0';
  const frac = padded.slice(-4).replace(/0+$/, '');
  return `${parts.sign}${int}${frac ? `.${frac}` : ''} %`;
}

/** A four-decimal percentage to one decimal, half up on the magnitude: "33.7500" → "33.8 %". */
export function formatPct(value: string | null | undefined): string {
  if (value == null || value.trim() === '') return '—';
  const parts = split(value);
  if (!parts) return value;
  const frac = parts.frac.padEnd(4, '0');
  let tenths = BigInt(parts.int + frac.slice(0, 1));
  if (Number(frac.slice(1, 4)) >= 500) tenths += 1n;
  const text = tenths.toString().padStart(2, '0');
  const sign = tenths === 0n ? '' : parts.sign;
  return `${sign}${text.slice(0, -1)}.${text.slice(-1)} %`;
}

/**
 * A typed percentage ("16", "0.5", "16.25") as the six-decimal fraction the server stores, by moving the
 * point in the text; null when the form is wrong or the fraction would exceed 1.
 */
export function percentToRate(text: string): string | null {
  const match = /^(\d{1,3})(?:\.(\d{1,4}))?$/.exec(text.trim());
  if (!match) return null;
  const digits = `${match[1]}${(match[2] ?? '').padEnd(4, '0')}`.padStart(7, '0');
  const int = digits.slice(0, -6).replace(/^0+(?=\d)/, '');
  const rate = `${int}.${digits.slice(-6)}`;
  if (Number(int) > 1 || (int === '1' && !/^0+$/.test(digits.slice(-6)))) return null;
  return rate;
}

/** The number form the calculation accepts: 1 to 14 digits, then optionally a point and 1 to 4 decimals. */
export const CALC_NUMBER = /^\d{1,14}(?:\.\d{1,4})?$/;

export function isCalcNumber(text: string): boolean {
  return CALC_NUMBER.test(text);
}

/** Whether a well-formed decimal is zero, judged on its digits. */
export function isZeroDecimal(text: string): boolean {
  return /^0*(?:\.0*)?$/.test(text);
}

/** Compares two well-formed unsigned decimals without converting them to binary floating point. */
export function compareDecimal(a: string, b: string): number {
  const [ai = '', af = ''] = a.split('.');
  const [bi = '', bf = ''] = b.split('.');
  const width = Math.max(af.length, bf.length);
  const x = BigInt((ai || '0') + af.padEnd(width, '0'));
  const y = BigInt((bi || '0') + bf.padEnd(width, '0'));
  return x < y ? -1 : x > y ? 1 : 0;
}
