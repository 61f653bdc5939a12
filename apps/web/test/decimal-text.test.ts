import { describe, expect, it } from 'vitest';
import {
  compareDecimal,
  formatAmount,
  formatPct,
  formatQuantity,
  formatRate,
  isCalcNumber,
  percentToRate,
  trimZeros,
} from '../src/lib/decimal-text.ts';

describe('formatAmount', () => {
  it.each([
    ['1234567.5', 'MXN', '1,234,567.50 MXN'],
    ['-0.5', undefined, '-0.50'],
    ['0.009', undefined, '0.00'],
    ['-0.004', undefined, '0.00'],
    ['12.999', 'USD', '12.99 USD'],
    ['0012', undefined, '12.00'],
    ['100', undefined, '100.00'],
    ['999999999999.9999', undefined, '999,999,999,999.99'],
  ])('%s %s → %s (cut, never rounded)', (value, currency, expected) => {
    expect(formatAmount(value, currency)).toBe(expected);
  });

  it.each([null, undefined, '', '  '])('shows a dash for %j', (value) => {
    expect(formatAmount(value)).toBe('—');
  });
});

describe('trimZeros and formatQuantity', () => {
  it.each([
    ['2.500', '2.5'],
    ['3.0000', '3'],
    ['100', '100'],
    ['10.', '10'],
    ['0.0100', '0.01'],
  ])('%s → %s', (value, expected) => {
    expect(trimZeros(value)).toBe(expected);
    expect(formatQuantity(value)).toBe(expected);
  });
});

describe('formatRate', () => {
  it.each([
    ['0.160000', '16 %'],
    ['0.165000', '16.5 %'],
    ['0.005000', '0.5 %'],
    ['1.000000', '100 %'],
    ['0.000100', '0.01 %'],
    ['0.123456', '12.3456 %'],
    ['0.000000', '0 %'],
  ])('%s → %s', (rate, expected) => {
    expect(formatRate(rate)).toBe(expected);
  });
});

describe('formatPct', () => {
  it.each([
    ['33.7500', '33.8 %'],
    ['99.9500', '100.0 %'],
    ['12.3499', '12.3 %'],
    ['12.3500', '12.4 %'],
    ['-0.0500', '-0.1 %'],
    ['-0.0499', '0.0 %'],
    ['-12.3500', '-12.4 %'],
    ['0.0000', '0.0 %'],
    ['250', '250.0 %'],
  ])('%s → %s', (value, expected) => {
    expect(formatPct(value)).toBe(expected);
  });

  it('shows a dash when missing', () => {
    expect(formatPct(null)).toBe('—');
  });
});

describe('percentToRate', () => {
  it.each([
    ['16', '0.160000'],
    ['16.5', '0.165000'],
    ['0.5', '0.005000'],
    ['100', '1.000000'],
    ['0.0001', '0.000001'],
    [' 8 ', '0.080000'],
  ])('%s → %s', (text, expected) => {
    expect(percentToRate(text)).toBe(expected);
  });

  it.each(['150', '100.5', '1000', '16.12345', '-1', '', '1e2', '16.', '.5'])('refuses %j', (text) => {
    expect(percentToRate(text)).toBeNull();
  });
});

describe('calculation number form', () => {
  it.each([
    ['1', true],
    ['12345678901234.1234', true],
    ['123456789012345', false],
    ['1.12345', false],
    ['-1', false],
    ['1.', false],
    ['', false],
    [' 1', false],
  ])('%j → %s', (text, ok) => {
    expect(isCalcNumber(text)).toBe(ok);
  });

  it('compares decimals by their digits', () => {
    expect(compareDecimal('100.5', '100')).toBe(1);
    expect(compareDecimal('100.00', '100')).toBe(0);
    expect(compareDecimal('99.9999', '100')).toBe(-1);
  });
});
