import { describe, expect, it } from 'vitest';
import { alertTitle, channelDueLabel, dueText } from '../src/routes/my-day/views/cards.tsx';
import { summaryLine } from '../src/routes/my-day/views/MyDayPage.tsx';
import { businessDate, daysOverdueText, formatMoneyText, reduceForDevice, relativeTime, type MyDay } from '../src/routes/my-day/model.ts';
import { carryOverNotice, failureNotice, proposalOutcome, reorderedList } from '../src/routes/my-day/views/Priorities.tsx';
import { ApiError } from '../src/lib/errors.ts';

const section = (status: string, total = 0, items: unknown[] = []) => ({ status, total, truncated: false, availableIn: null, items });

describe('My Day formats', () => {
  it('money from decimal text is cut, never rounded', () => {
    expect(formatMoneyText('-1234.5', 'USD')).toBe('-$1,234.50 USD');
    expect(formatMoneyText('10.999', 'MXN')).toBe('$10.99 MXN');
    expect(formatMoneyText('185600', 'MXN')).toBe('$185,600.00 MXN');
  });

  it('business dates name the real weekday', () => {
    // 12 Nov 2026 is a Thursday.
    expect(businessDate('2026-11-12')).toBe('jue 12 nov 2026');
    expect(businessDate('2026-11-11')).toBe('mié 11 nov 2026');
  });

  it('relative and overdue texts', () => {
    const now = Date.parse('2026-11-12T12:00:00Z');
    expect(relativeTime('2026-11-12T11:59:45Z', now)).toBe('hace un momento');
    expect(relativeTime('2026-11-12T11:55:00Z', now)).toBe('hace 5 min');
    expect(relativeTime('2026-11-12T09:10:00Z', now)).toBe('hace 2 h');
    expect(relativeTime('2026-11-09T12:00:00Z', now)).toBe('hace 3 d');
    expect([null, 0, 1, 4].map(daysOverdueText)).toEqual(['vence hoy', 'vence hoy', 'ayer', 'hace 4 d']);
    expect(dueText({ dueAt: '2026-11-10T18:00:00Z', daysOverdue: 1 }, true)).toBe('Vencida ayer · mar 10 nov');
    // Overdue since earlier today: one phrase, with or without a due instant.
    expect(dueText({ dueAt: '2026-11-12T15:00:00Z', daysOverdue: 0 }, true)).toBe('Vencida hoy · jue 12 nov');
    expect(dueText({ dueAt: null, daysOverdue: null }, true)).toBe('Vencida hoy');
    expect(dueText({ dueAt: '2026-11-12T22:00:00Z', daysOverdue: 0 }, false)).toBe('16:00');
    expect(dueText({ dueAt: null, daysOverdue: null }, false)).toBe('Sin hora');
  });

  it('channel due labels', () => {
    const day = '2026-11-12';
    expect(channelDueLabel({ dueAt: '2026-11-12T22:00:00Z', dueAllDay: false, overdue: false }, day)).toBe('16:00');
    expect(channelDueLabel({ dueAt: '2026-11-13T06:00:00Z', dueAllDay: true, overdue: false }, day)).toBe('vie 13 nov');
    expect(channelDueLabel({ dueAt: '2026-11-11T06:00:00Z', dueAllDay: true, overdue: true }, day)).toBe('Vencido');
    expect(channelDueLabel({ dueAt: null, dueAllDay: false, overdue: false }, day)).toBeNull();
  });

  it('alert titles', () => {
    expect(alertTitle({ kind: 'integration_unhealthy', title: 'Bancos', dataAsOf: null })).toBe('Bancos: sin datos recientes');
    expect(alertTitle({ kind: 'integration_unhealthy', title: 'Bancos', dataAsOf: '2026-11-12T00:02:00Z' })).toBe('Bancos: sin actualizar desde 11 nov 18:02');
    expect(alertTitle({ kind: 'closure_missing', title: 'Falta el cierre del 2026-11-11', dataAsOf: null })).toBe('Falta el cierre del mié 11 nov 2026');
  });

  it('summary lists only answered sections, zeros included', () => {
    const day = {
      sections: { agenda: section('ok', 1), overdue: section('ok'), approvalsInbox: section('not_permitted'), alerts: section('ok', 2) },
      counts: { agenda: 1, overdue: 0, dueToday: 0, channelItems: 0, approvalsPending: 3, alerts: 2 },
    } as unknown as MyDay;
    expect(summaryLine(day)).toBe('1 evento, 0 tareas vencidas, 2 alertas');
    expect(summaryLine({ sections: {}, counts: {} } as unknown as MyDay)).toBe('Sin pendientes que mostrar.');
  });
});

describe('My Day saved copy', () => {
  it('keeps the safe sections whole and empties the rest', () => {
    const day = {
      date: '2026-11-12',
      timezone: 'America/Mexico_City',
      isToday: true,
      scope: { kind: 'company', companyId: 'c1' },
      generatedAt: '2026-11-12T12:00:00Z',
      companies: [],
      secret: 'dropped',
      sections: {
        agenda: section('ok', 1, [{ id: 'e' }]),
        myTasks: section('ok', 1, [{ id: 't' }]),
        approvalsInbox: section('not_permitted'),
        finance: { ...section('ok', 1, [{ id: 'f', balance: '10.00' }]), totals: [{ balance: '10.00' }] },
        later: section('ok', 1, [{ id: 'x' }]),
      },
      counts: { agenda: 1, overdue: 2, dueToday: 0, channelItems: 4, approvalsPending: 3, alerts: 5 },
    } as unknown as MyDay;
    const saved = reduceForDevice(day) as unknown as Record<string, unknown> & { sections: Record<string, unknown>; counts: Record<string, number> };
    expect(saved.secret).toBeUndefined();
    expect(saved.sections.myTasks).toEqual(day.sections.myTasks);
    expect(saved.sections.approvalsInbox).toEqual({ status: 'not_permitted', total: 0, truncated: false, availableIn: null, items: [], totals: [] });
    expect(saved.sections.finance).toEqual({ status: 'not_available', total: 0, truncated: false, availableIn: null, items: [], totals: [] });
    expect((saved.sections.later as { items: unknown[] }).items).toEqual([]);
    expect(saved.counts).toEqual({ agenda: 1, overdue: 2, dueToday: 0, channelItems: 4, approvalsPending: 0, alerts: 0 });
  });
});

describe('priorities', () => {
  const p = (id: string, companyId = 'A', status = 'active', version = 1) => ({ id, companyId, status, version }) as never;

  it('moving the second up sends the whole list with the proposals last', () => {
    expect(reorderedList([p('1'), p('2', 'A', 'active', 3)], [p('x', 'A', 'proposed', 7)], 1, -1)).toEqual([
      { id: '2', version: 3 },
      { id: '1', version: 1 },
      { id: 'x', version: 7 },
    ]);
    // The corporate list: no swap across companies.
    expect(reorderedList([p('1', 'A'), p('2', 'B')], [], 1, -1)).toBeNull();
  });

  it('carry-over notices', () => {
    expect(carryOverNotice(0, true).text).toBe('No se trajo ningún pendiente de ayer. El resto no cupo: máximo 20 prioridades abiertas por día.');
    expect(carryOverNotice(3, false)).toEqual({ tone: 'success', text: 'Se trajeron 3 pendientes de ayer.' });
    expect(carryOverNotice(0, false).text).toBe('No había pendientes de ayer por traer.');
  });

  it('failure notices by code', () => {
    const err = (code: string) => new ApiError(409, { statusCode: 409, code, message: 'x' } as never);
    expect(failureNotice(err('INVALID_TRANSITION')).text).toBe('Esta prioridad ya cambió de estado. Se actualizó la lista.');
    expect(failureNotice(err('ORDER_STALE'))).toEqual({ tone: 'warning', text: 'La lista cambió mientras la ordenabas.', stale: true });
    expect(failureNotice(err('VERSION_CONFLICT')).stale).toBe(true);
  });

  it('proposal outcomes', () => {
    expect(proposalOutcome({ status: 'proposed', ownerName: null })).toBe('Pendiente de respuesta');
    expect(proposalOutcome({ status: 'declined', ownerName: 'Ana' })).toBe('Declinada por Ana');
    expect(proposalOutcome({ status: 'done', ownerName: 'Ana' })).toBe('Aceptada y cumplida');
    expect(proposalOutcome({ status: 'active', ownerName: null })).toBe('Aceptada por la persona');
  });
});
