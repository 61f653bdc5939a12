import { describe, expect, it } from 'vitest';
import { lowersPrice, ruleWhen } from './pricing-model.ts';

const rule = { kind: 'season' as const, startMd: null, endMd: null, weekdays: null, minAttendees: null, maxAttendees: null };

describe('ruleWhen', () => {
  it.each([
    [{ ...rule, startMd: '12-01', endMd: '01-06' }, 'Del 12-01 al 01-06 (MM-DD)'],
    [{ ...rule, kind: 'weekday' as const, weekdays: [7, 5, 6] }, 'Vie, Sáb, Dom'],
    [{ ...rule, kind: 'attendance' as const, minAttendees: 100, maxAttendees: 300 }, '100 a 300 asistentes'],
    [{ ...rule, kind: 'attendance' as const, minAttendees: 0 }, '0 o más asistentes'],
    [{ ...rule, kind: 'attendance' as const, maxAttendees: 50 }, 'Hasta 50 asistentes'],
  ])('%o reads %s', (r, text) => expect(ruleWhen(r)).toBe(text));
});

describe('lowersPrice', () => {
  it.each([
    ['0.9', true],
    ['.95', true],
    ['0', true],
    ['1', false],
    ['1.0', false],
    ['10.5', false],
    ['', false],
  ])('%s → %s', (factor, lowers) => expect(lowersPrice(factor)).toBe(lowers));
});
