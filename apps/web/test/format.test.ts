import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import * as f from '../src/lib/format.ts';

// The same answers whatever zone the computer is set to.
describe.each(['America/Mexico_City', 'Asia/Tokyo', 'UTC'])('with the computer in %s', (zone) => {
  const previous = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = previous;
  });

  it('reads instants in the office zone', () => {
    const lateNight = '2026-11-12T05:30:00Z';
    expect(f.localDateOf(lateNight)).toBe('2026-11-11');
    expect(f.formatTime(lateNight)).toBe('23:30');
    expect(f.formatDateTime(lateNight)).toBe('mié 11 nov 2026, 23:30');
    expect(f.formatDateTime('2026-11-11T15:30:00Z')).toBe('mié 11 nov 2026, 09:30');
    expect(f.formatDateTimeShort('2026-11-16T16:00:00Z')).toBe('lun 16 nov, 10:00');
    expect(f.formatDateTimeShort('2026-11-16T16:00:00Z', true)).toBe('10:00');
    expect(f.minutesSinceMidnightInZone(lateNight)).toBe(23 * 60 + 30);
    expect(f.zonedParts('2026-11-12T06:00:00Z')).toMatchObject({ date: '2026-11-12', hour: 0, minute: 0 });
    expect(f.formatLongDate(lateNight)).toBe('miércoles, 11 de noviembre de 2026');
    expect(f.todayInOffice(new Date('2026-01-01T05:59:00Z'))).toBe('2025-12-31');
  });

  it('formats calendar dates without any shift', () => {
    expect(f.formatDayHeader('2026-11-16')).toBe('lun 16');
    expect(f.formatLongDay('2026-11-16')).toBe('lunes, 16 de noviembre de 2026');
    expect(f.chart.formatDay('2026-11-12')).toBe('12 nov');
    expect(f.chart.formatLongDay('2026-11-12')).toBe('jueves, 12 de noviembre de 2026');
    expect(f.formatMonthShort('2026-11-30')).toBe('nov');
    expect(f.weekdayIndex('2026-11-16')).toBe(0);
    expect(f.weekdayIndex('2026-11-22')).toBe(6);
    expect(f.addDays('2026-03-01', -1)).toBe('2026-02-28');
    expect(f.addDays('2026-12-31', 1)).toBe('2027-01-01');
  });

  it('builds weeks from Monday to Sunday and labels ranges', () => {
    const sunday = f.weekRange('2026-11-22');
    expect(sunday.days[0]).toBe('2026-11-16');
    expect(sunday).toMatchObject({ from: '2026-11-16T00:00:00-06:00', to: '2026-11-23T00:00:00-06:00' });
    expect(f.weekRange('2026-11-16').days[0]).toBe('2026-11-16');
    expect(f.formatRangeLabel(sunday.days)).toBe('16 – 22 nov 2026');
    expect(f.formatRangeLabel(f.weekRange('2026-12-01').days)).toBe('30 nov – 6 dic 2026');
    expect(f.formatRangeLabel(['2026-11-16'])).toBe('lunes, 16 de noviembre de 2026');
    expect(f.dayRange('2026-11-16')).toEqual({
      from: '2026-11-16T00:00:00-06:00',
      to: '2026-11-17T00:00:00-06:00',
      days: ['2026-11-16'],
    });
  });

  it('turns a local date and time into an instant, exactly across daylight-saving changes', () => {
    expect(f.localInputToIso('2026-11-20T09:00')).toBe('2026-11-20T09:00:00-06:00');
    expect(f.localInputToIso('2026-11-20T09:00:59.123')).toBe('2026-11-20T09:00:00-06:00');
    // Before Mexico dropped daylight saving in 2022, April–October was −05:00.
    expect(f.localInputToIso('2021-07-01T12:00')).toBe('2021-07-01T12:00:00-05:00');
    expect(f.localInputToIso('2026-03-08T01:59', 'America/New_York')).toBe('2026-03-08T01:59:00-05:00');
    expect(f.localInputToIso('2026-03-08T03:00', 'America/New_York')).toBe('2026-03-08T03:00:00-04:00');
    expect(f.localInputToIso('2026-11-01T03:00', 'America/New_York')).toBe('2026-11-01T03:00:00-05:00');
    expect(f.localInputToIso('2026-07-01T08:00', 'Asia/Kolkata')).toBe('2026-07-01T08:00:00+05:30');
    expect(f.localInputToIso('2026-01-05T03:00', 'Australia/Lord_Howe')).toBe('2026-01-05T03:00:00+11:00');
    expect(f.localInputToIso('2026-07-05T03:00', 'Australia/Lord_Howe')).toBe('2026-07-05T03:00:00+10:30');
    expect(() => f.localInputToIso('20/11/2026 09:00')).toThrow('Fecha local inválida: 20/11/2026 09:00');
    for (const local of ['2026-03-08T03:30', '2026-11-01T00:15', '2026-06-15T23:59'])
      expect(f.isoToLocalInput(f.localInputToIso(local, 'America/New_York'), 'America/New_York')).toBe(local);
  });

  it('greets by the office hour', () => {
    expect(f.greeting('2026-11-16T17:59:00Z')).toBe('Buenos días');
    expect(f.greeting('2026-11-16T18:00:00Z')).toBe('Buenas tardes');
    expect(f.greeting('2026-11-17T00:59:00Z')).toBe('Buenas tardes');
    expect(f.greeting('2026-11-17T01:00:00Z')).toBe('Buenas noches');
    expect(f.hourInOffice('2026-11-17T05:00:00Z')).toBe(23);
  });
});

describe('numbers and money', () => {
  it.each([
    [f.formatNumber(1234), '1,234'],
    [f.formatNumber(1234.5, 2), '1,234.5'],
    [f.formatMoney(1234.5), '$1,234.50'],
    // The locale keeps the code and the amount together with a no-break space.
    [f.formatMoney('1234.5', 'USD'), 'USD\u00a01,234.50'],
    [f.formatMoney(12, 'EUR'), 'EUR\u00a012.00'],
    [f.formatMoney('0.1', 'MXN'), '$0.10'],
    [f.formatPercent(0.1234), '12.3 %'],
    [f.formatDelta(0.1234), '+12.3 %'],
    [f.formatDelta(-0.04, 0), '\u22124 %'],
    [f.formatDelta(0), '0 %'],
    [f.valueFormatter('MXN')(5), '$5.00'],
    [f.valueFormatter()(5.456), '5.46'],
    [f.axisFormatter(9.5)(9.5), '9.5'],
    [f.axisFormatter(9999)(9999), '9,999'],
    [f.axisFormatter(10_000)(10_000), f.formatCompact(10_000)],
    [f.axisFormatter(5000, 'MXN')(5000.4), '$5,000'],
  ])('%s', (actual, expected) => {
    expect(actual).toBe(expected);
  });

  it('keeps a decimal string exact', () => {
    expect(f.formatMoney('12345678901234.15')).toBe('$12,345,678,901,234.15');
  });
});

describe('isValidLocalDate', () => {
  it.each([
    ['2026-11-16', true],
    ['2026-02-31', true],
    ['2026-13-01', false],
    ['2026-00-10', false],
    ['2026-1-01', false],
    ['2026-11-16T00:00', false],
    [20261116, false],
    [null, false],
  ])('%s → %s', (value, expected) => {
    expect(f.isValidLocalDate(value)).toBe(expected);
  });
});

describe('typed days and times', () => {
  it.each([
    ['15/12/2026', '2026-12-15'],
    ['5/1/2026', '2026-01-05'],
    ['05.01.26', '2026-01-05'],
    ['15-12-2026', '2026-12-15'],
    ['15122026', '2026-12-15'],
    ['2026-12-15', '2026-12-15'],
    [' 29/02/2028 ', '2028-02-29'],
    // The browser's own order in another language is not a Mexican date.
    ['12/15/2026', null],
    ['29/02/2026', null],
    ['31/04/2026', null],
    ['00/01/2026', null],
    ['15/12', null],
    ['15/12/202', null],
    ['mañana', null],
    ['', null],
  ])('day %j → %j', (text, expected) => {
    expect(f.parseDayInput(text)).toBe(expected);
  });

  it('shows an ISO day as dd/mm/aaaa and nothing for anything else', () => {
    expect(f.formatDayInput('2026-01-05')).toBe('05/01/2026');
    expect(f.formatDayInput('05/01/2026')).toBe('');
    expect(f.formatDayInput('')).toBe('');
  });

  it.each([
    ['18:30', '18:30'],
    ['9:05', '09:05'],
    ['9.05', '09:05'],
    ['905', '09:05'],
    ['0905', '09:05'],
    ['9', '09:00'],
    ['00:00', '00:00'],
    ['23:59', '23:59'],
    ['24:00', null],
    ['12:60', null],
    ['6:30 PM', null],
    ['183', null],
    ['', null],
  ])('time %j → %j', (text, expected) => {
    expect(f.parseTimeInput(text)).toBe(expected);
  });

  it('moves by months keeping the day or cutting it to the month end', () => {
    expect(f.addMonths('2026-01-31', 1)).toBe('2026-02-28');
    expect(f.addMonths('2028-01-31', 1)).toBe('2028-02-29');
    expect(f.addMonths('2026-12-15', 1)).toBe('2027-01-15');
    expect(f.addMonths('2026-01-15', -1)).toBe('2025-12-15');
    expect(f.addMonths('2026-03-31', -12)).toBe('2025-03-31');
    expect(f.formatMonthYear('2026-12-01')).toBe('diciembre de 2026');
  });
});
