/**
 * Search-parameter validators. A validator never fails: a value that is missing, of the wrong
 * type or outside its set becomes absent. Values arrive JSON-parsed, so `?q=5` is the number 5
 * and is read back as the text "5" where text is expected.
 */
export type Check<T> = (value: unknown) => T | undefined;

const asText = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : undefined;

/** Non-empty text of at most `max` characters; longer values are dropped. */
export const text =
  (max: number): Check<string> =>
  (value) => {
    const s = asText(value);
    return s && s.length <= max ? s : undefined;
  };

/** Text kept and shortened to `max` characters; `trim` first when asked; blank is absent. */
export const cut =
  (max: number, options: { trim?: boolean; minLength?: number } = {}): Check<string> =>
  (value) => {
    let s = asText(value);
    if (s === undefined) return undefined;
    if (options.trim) s = s.trim();
    if (!s.trim() || s.trim().length < (options.minLength ?? 1)) return undefined;
    return s.slice(0, max);
  };

export const oneOf =
  <const T extends string>(values: readonly T[]): Check<T> =>
  (value) => {
    const s = asText(value);
    return s !== undefined && (values as readonly string[]).includes(s) ? (s as T) : undefined;
  };

/** The flag `1`, as text or number. */
export const flag: Check<1> = (value) => (value === 1 || value === '1' ? 1 : undefined);

export const pattern =
  (re: RegExp): Check<string> =>
  (value) => {
    const s = asText(value);
    return s !== undefined && re.test(s) ? s : undefined;
  };

export const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const uuid = pattern(UUID_RE);
export const isoDateShape = pattern(/^\d{4}-\d{2}-\d{2}$/);

/** A date that exists in the calendar (2026-02-30 does not). */
export const realDate: Check<string> = (value) => {
  const s = isoDateShape(value);
  if (!s) return undefined;
  const [y, m, d] = s.split('-').map(Number) as [number, number, number];
  const date = new Date(Date.UTC(y, m - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d ? s : undefined;
};

/** A date of the right shape that the engine also parses. */
export const parsableDate: Check<string> = (value) => {
  const s = isoDateShape(value);
  return s && !Number.isNaN(Date.parse(`${s}T00:00:00Z`)) ? s : undefined;
};

export const positiveInt: Check<number> = (value) => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : NaN;
  return Number.isInteger(n) && n > 0 ? n : undefined;
};

export const intAbove =
  (min: number): Check<number> =>
  (value) => {
    const n = positiveInt(value);
    return n !== undefined && n > min ? n : undefined;
  };

/** Comma-separated list whose every element is empty or a UUID. */
export const uuidList: Check<string> = (value) => {
  const s = asText(value);
  if (s === undefined) return undefined;
  return s.split(',').every((part) => part === '' || UUID_RE.test(part)) ? s : undefined;
};

export type Shape = Record<string, Check<unknown>>;
export type SearchOf<S extends Shape> = { [K in keyof S]?: NonNullable<ReturnType<S[K]>> };

/** Builds the validator of a view from one check per accepted parameter; others are dropped. */
export function searchValidator<S extends Shape>(shape: S): (input: Record<string, unknown>) => SearchOf<S> {
  return (input) => {
    const out: Record<string, unknown> = {};
    for (const [key, check] of Object.entries(shape)) {
      const value = check(input[key]);
      if (value !== undefined) out[key] = value;
    }
    return out as SearchOf<S>;
  };
}

export type SearchWriteMode =
  /** The view hands over its complete parameter set and replaces the history entry. */
  | 'set-replace'
  /** A patch is merged; a new entry is pushed unless the caller asks to replace. */
  | 'merge-push'
  /** A patch is merged and always pushed. */
  | 'merge-always-push'
  /** A patch is merged and replaces the entry. */
  | 'merge-replace'
  /** Only `tab` is written; the entry is replaced. */
  | 'tab-replace'
  /** Only `tab` is written; a new entry is pushed. */
  | 'tab-push';

/** The next search and whether it replaces the history entry, by the view's writing rule. */
export function nextSearch(
  mode: SearchWriteMode,
  current: Record<string, unknown>,
  patch: Record<string, unknown>,
  options: { replace?: boolean } = {},
): { search: Record<string, unknown>; replace: boolean } {
  const clean = (o: Record<string, unknown>) =>
    Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined && v !== null && v !== ''));
  switch (mode) {
    case 'set-replace':
      return { search: clean(patch), replace: true };
    case 'merge-push':
      return { search: clean({ ...current, ...patch }), replace: options.replace ?? false };
    case 'merge-always-push':
      return { search: clean({ ...current, ...patch }), replace: false };
    case 'merge-replace':
      return { search: clean({ ...current, ...patch }), replace: true };
    case 'tab-replace':
      return { search: clean({ tab: patch.tab }), replace: true };
    case 'tab-push':
      return { search: clean({ tab: patch.tab }), replace: false };
  }
}
