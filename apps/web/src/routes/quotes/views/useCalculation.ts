import { useQuery } from '@tanstack/react-query';
import { useRef } from 'react';
import { useDebounced } from '../../../lib/use-debounced.ts';
import type { ScopeKey } from '../../../lib/scope.tsx';
import { calcQuery, type CalcResult } from '../api.ts';
import { calcRequest, type Currency, type ItemRowState } from '../model.ts';

export interface Calculation {
  /** The last answer received, kept while the next one loads or after a failure. */
  result: CalcResult | null;
  /** Line amounts only when the answer was for exactly the lines now on screen; amounts arrive by position. */
  lineTotals: readonly string[] | null;
  calculating: boolean;
  error: unknown;
}

/** Asks the server for the amounts 300 ms after the last change, and only when every line is well formed. */
export function useCalculation(key: ScopeKey, rows: readonly ItemRowState[], currency: Currency, withCosts: boolean, enabled: boolean): Calculation & { body: string | null } {
  const request = enabled ? calcRequest(rows, currency, withCosts) : null;
  const body = request ? JSON.stringify(request) : null;
  const settled = useDebounced(body, 300);
  const query = useQuery({ ...calcQuery(key, settled ?? ''), enabled: settled !== null });
  const last = useRef<CalcResult | null>(null);
  if (query.data && !query.isPlaceholderData) last.current = query.data;
  const result = last.current;
  const current = result && body !== null && result.body === body ? result : null;
  return {
    body,
    result,
    lineTotals: current ? current.answer.items.map((i) => i.lineTotal) : null,
    calculating: query.isFetching,
    error: query.isError ? query.error : null,
  };
}
