import { describe, expect, it } from 'vitest';
import { calcRequest, emptyHeader, isCalculable, moveRow, quoteContent, type ItemRowState } from '../src/routes/quotes/model.ts';

const row = (over: Partial<ItemRowState> = {}): ItemRowState => ({
  key: 'fila-x',
  catalogItemId: null,
  description: ' Audio ',
  unit: 'servicio',
  quantity: '1',
  unitPrice: '100',
  discountPct: '',
  taxRateId: 'tasa',
  unitCost: '',
  costTouched: false,
  ...over,
});

describe('which lines may be calculated', () => {
  it.each([
    [{}, true],
    [{ quantity: '0' }, false],
    [{ quantity: '0.0000' }, false],
    [{ quantity: '0.0001' }, true],
    [{ quantity: '-1' }, false],
    [{ quantity: '' }, false],
    [{ unitPrice: '1.12345' }, false],
    [{ unitPrice: '0' }, true],
    [{ unitPrice: '123456789012345' }, false],
    [{ discountPct: '100' }, true],
    [{ discountPct: '100.0000' }, true],
    [{ discountPct: '100.5' }, false],
    [{ discountPct: '100.0001' }, false],
    [{ unitCost: 'abc' }, false],
    [{ unitCost: '12.5' }, true],
    [{ quantity: '1,5' }, false],
  ] as const)('%j → %s', (over, ok) => {
    expect(isCalculable(row(over))).toBe(ok);
  });

  it('sends nothing without lines or with one bad line', () => {
    expect(calcRequest([], 'MXN', true)).toBeNull();
    expect(calcRequest([row(), row({ quantity: '0' })], 'MXN', true)).toBeNull();
  });

  it('sends a blank discount as 0 and the cost only to those who may see it', () => {
    const lines = [row({ unitCost: ' 40 ' }), row({ quantity: ' 2 ' })];
    expect(calcRequest(lines, 'USD', true)).toEqual({
      currency: 'USD',
      items: [
        { quantity: '1', unitPrice: '100', discountPct: '0', taxRateId: 'tasa', unitCost: '40' },
        { quantity: '2', unitPrice: '100', discountPct: '0', taxRateId: 'tasa' },
      ],
    });
    expect(calcRequest(lines, 'USD', false)?.items[0]).not.toHaveProperty('unitCost');
  });
});

describe('saved content', () => {
  it('trims texts, omits an empty validity and carries a cost only for changed lines of a cost editor', () => {
    const header = { ...emptyHeader(), title: '  Boda  ', companyContactId: 'c1', scopeText: '   ' };
    const rows = [row({ id: 'l1', unitCost: '10', costTouched: false }), row({ unitCost: '', costTouched: true })];
    const content = quoteContent(header, rows, true);
    expect(content.title).toBe('Boda');
    expect(content).not.toHaveProperty('validUntil');
    expect(content.scopeText).toBeNull();
    expect(content.items[0]).toEqual({ id: 'l1', catalogItemId: null, description: 'Audio', unit: 'servicio', quantity: '1', unitPrice: '100', discountPct: '0', taxRateId: 'tasa' });
    expect(content.items[1]).toHaveProperty('unitCost', null);
    expect(quoteContent(header, rows, false).items[1]).not.toHaveProperty('unitCost');
  });
});

it('moves a row within the ends only', () => {
  expect(moveRow(['a', 'b', 'c'], 0, 1)).toEqual(['b', 'a', 'c']);
  expect(moveRow(['a', 'b', 'c'], 2, -1)).toEqual(['a', 'c', 'b']);
  expect(moveRow(['a', 'b', 'c'], 0, -1)).toEqual(['a', 'b', 'c']);
  expect(moveRow(['a', 'b', 'c'], 2, 1)).toEqual(['a', 'b', 'c']);
});
