// The agenda's pure rules: the days an event touches, the lanes of a day, the calendar filter,
// labels, the body the form sends, and what is saved on the device.
import { describe, expect, it } from 'vitest';
import { bodyOf, newDraft } from '../src/routes/agenda/form.ts';
import { daysOf, layoutDay, offsetLabel, timeText, toggleCalendar, visibleByCalendar, type CalendarEvent } from '../src/routes/agenda/model.ts';
import { selectSaved } from '../src/routes/agenda/routes.ts';

// Mexico City has kept UTC−6 all year since 30 October 2022.
const at = (local: string) => new Date(`${local}:00-06:00`).toISOString();
const ev = (start: string, end: string, extra: Partial<CalendarEvent> = {}) =>
  ({ id: `${start}|${end}`, startsAt: at(start), endsAt: at(end), allDay: false, calendarId: 'a', ...extra }) as CalendarEvent;

describe('days and lanes', () => {
  it('puts an event crossing midnight on both days, clipped to each', () => {
    const night = ev('2026-03-09T22:00', '2026-03-10T02:00');
    expect(daysOf(night)).toEqual(['2026-03-09', '2026-03-10']);
    expect(layoutDay([night], '2026-03-09')[0]).toMatchObject({ start: 1320, end: 1440 });
    expect(layoutDay([night], '2026-03-10')[0]).toMatchObject({ start: 0, end: 120 });
    expect(timeText(night, '2026-03-09')).toBe('22:00–24:00');
    expect(timeText(night, '2026-03-10')).toBe('00:00–02:00');
    // An end at exactly midnight stays on its own day.
    const toMidnight = ev('2026-03-09T22:00', '2026-03-10T00:00');
    expect(daysOf(toMidnight)).toEqual(['2026-03-09']);
    expect(layoutDay([toMidnight], '2026-03-09')[0]).toMatchObject({ end: 1440 });
    expect(timeText(toMidnight, '2026-03-09')).toBe('22:00–24:00');
  });

  it('shares a cluster of two lanes, the third event taking the first lane', () => {
    const placed = layoutDay([ev('2026-03-09T11:00', '2026-03-09T11:30'), ev('2026-03-09T10:30', '2026-03-09T12:00'), ev('2026-03-09T10:00', '2026-03-09T11:00')], '2026-03-09');
    const lane = (start: string) => placed.find((p) => p.event.startsAt === at(start))!;
    expect([lane('2026-03-09T10:00').lane, lane('2026-03-09T10:30').lane, lane('2026-03-09T11:00').lane]).toEqual([0, 1, 0]);
    expect(placed.every((p) => p.lanes === 2)).toBe(true);
    expect(lane('2026-03-09T10:00')).toMatchObject({ top: 440, height: 42 });
  });

  it('draws a 10-minute event 20 minutes tall, and dense', () => {
    const [p] = layoutDay([ev('2026-03-09T09:00', '2026-03-09T09:10')], '2026-03-09');
    expect(p).toMatchObject({ start: 540, end: 560, dense: true });
    // 20 minutes are 12.7 px, under the 18 px floor of a card.
    expect(p!.height).toBe(18);
  });

  it('keeps the days of a machine in another zone out of it', () => {
    // 02:00 UTC on the 10th is still the 9th in Mexico City.
    expect(daysOf({ startsAt: '2026-03-10T02:00:00Z', endsAt: '2026-03-10T03:00:00Z' })).toEqual(['2026-03-09']);
  });
});

describe('calendar filter', () => {
  const events = [ev('2026-03-09T09:00', '2026-03-09T10:00', { calendarId: 'a' }), ev('2026-03-09T11:00', '2026-03-09T12:00', { calendarId: 'b' }), ev('2026-03-09T13:00', '2026-03-09T14:00', { calendarId: 'other' })];
  const known = new Set(['a', 'b']);
  it('shows the selected calendars and always those outside the person’s list', () => {
    expect(visibleByCalendar(events, ['a'], known).map((e) => e.calendarId)).toEqual(['a', 'other']);
    expect(visibleByCalendar(events, [], known).map((e) => e.calendarId)).toEqual(['other']);
    expect(visibleByCalendar(events, undefined, known)).toHaveLength(3);
  });
  it('starts from all calendars and drops the parameter when all are chosen again', () => {
    expect(toggleCalendar(undefined, ['a', 'b'], 'a')).toEqual(['b']);
    expect(toggleCalendar(['b'], ['a', 'b'], 'a')).toBeUndefined();
  });
});

it('labels reminder offsets', () => {
  expect([0, 10, 60, 120, 1440, 2880].map(offsetLabel)).toEqual(['Al inicio', '10 min antes', '1 h antes', '2 h antes', '1 día antes', '2 días antes']);
});

it('sends an all-day event as its dates and a timed one as instants with the zone’s offset', () => {
  const draft = newDraft({ userId: 'u', date: '2026-03-09', calendars: [], companies: [], scopeCompanyId: 'c' });
  expect(bodyOf({ ...draft, title: ' Junta ' }, false)).toMatchObject({ title: 'Junta', startsAt: '2026-03-09T10:00:00-06:00', endsAt: '2026-03-09T11:00:00-06:00', reminderOffsetsMinutes: [30] });
  const allDay = bodyOf({ ...draft, title: 'Bloqueo', allDay: true, startDate: '2026-03-03', endDate: '2026-03-05' }, true);
  expect(allDay).toMatchObject({ startDate: '2026-03-03', endDate: '2026-03-05', companyId: 'c' });
  expect(allDay).not.toHaveProperty('startsAt');
});

it('saves events without meeting links, e-mails or reminders, and never saves people or delegations', () => {
  const event = { ...ev('2026-03-09T09:00', '2026-03-09T10:00'), meetingUrl: 'https://meet.example.com/x?pwd=1', secret: 1, attendees: [{ id: '1', userId: null, companyContactId: null, displayName: 'Ext', externalEmail: 'ext@example.com', response: 'needs_action', notify: false }] };
  const saved = selectSaved(['calendar', 'events', 'acme', 'f', 't'], [event]) as Array<Record<string, unknown>>;
  expect(saved[0]).toMatchObject({ meetingUrl: null, reminders: [], attendees: [{ displayName: 'Ext', externalEmail: null }] });
  expect(saved[0]).not.toHaveProperty('secret');
  expect(JSON.stringify(saved)).not.toMatch(/pwd|ext@example/);
  for (const kind of ['people', 'delegations', 'reminders', 'conflicts']) expect(selectSaved(['calendar', kind, 'acme'], [{ id: 'x' }])).toBeUndefined();
});
