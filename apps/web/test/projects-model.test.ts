import { describe, expect, it } from 'vitest';
import { BUDGET_PATTERN, formatBudget, formatSpan, progress, projectListQuery } from '../src/routes/work/projects-model.ts';

describe('project figures', () => {
  it.each([
    ['180000', 'MXN', '180,000.00 MXN'],
    ['180000.5', 'MXN', '180,000.50 MXN'],
    ['9999999999999999.99', 'USD', '9,999,999,999,999,999.99 USD'],
    ['0.05', 'EUR', '0.05 EUR'],
    ['999', null, '999.00 MXN'],
  ])('shows the budget %s exactly, grouped by commas', (amount, currency, shown) => {
    expect(formatBudget(amount, currency)).toBe(shown);
  });

  it('takes only plain amounts with up to two decimals', () => {
    for (const ok of ['1', '180000', '180000.5', '9999999999999999.99']) expect(BUDGET_PATTERN.test(ok), ok).toBe(true);
    for (const bad of ['1,000', '1.005', '12345678901234567', '.5', '1.', '-1', '1e3']) expect(BUDGET_PATTERN.test(bad), bad).toBe(false);
  });

  it('shows dates as a span with a dash for a missing end', () => {
    expect(formatSpan(null, '2026-12-15')).toBe('— a 15 dic 2026');
    expect(formatSpan('2026-01-01', '2026-12-01')).toBe('01 ene 2026 a 01 dic 2026');
    expect(formatSpan(null, null, 'Sin fechas')).toBe('Sin fechas');
  });

  it('leaves cancelled tasks out of the progress', () => {
    expect(progress({ done: 3, pending: 2, in_progress: 0, blocked: 0, cancelled: 4 })).toEqual({ done: 3, total: 5 });
  });

  it('sends only the filters that have a value', () => {
    expect(projectListQuery({ q: '', status: undefined, owner: 'me', trash: false })).toEqual({ ownerId: 'me' });
    expect(projectListQuery({ status: 'closed', trash: true })).toEqual({ status: 'closed', trash: 'true' });
  });
});
