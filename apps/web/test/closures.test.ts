import { describe, expect, it } from 'vitest';
import { adoption, blockNote, createLabel, listOrder, missingCompanies, reopenedText, selectedCompany, type ClosureCompany, type ClosureSummary } from '../src/routes/my-day/closures.ts';
import { shortDateTime } from '../src/routes/my-day/model.ts';

const texts = (notes: string | null, nextSteps: string | null = null) => ({ notes, nextSteps });
const local = (notes: string, nextSteps = '') => ({ notes, nextSteps });

describe('adopting a newer server version in the closure editor', () => {
  it.each([
    ['nothing typed: takes the server’s texts', texts('a'), local('a'), texts('b'), 'adopt'],
    ['typed spaces only count as nothing', texts('a'), local('  a  '), texts('b'), 'adopt'],
    ['typed, server texts unchanged (a refresh): keeps mine', texts('a'), local('mine'), texts('a'), 'keep'],
    ['typed, server already has my text: keeps mine', texts('a'), local('mine'), texts('mine'), 'keep'],
    ['typed, server changed otherwise: asks', texts('a'), local('mine'), texts('theirs'), 'conflict'],
    ['typed in the other field, server changed the first: asks', texts('a'), local('a', 'next'), texts('b'), 'conflict'],
  ] as const)('%s', (_, base, mine, server, expected) => {
    expect(adoption(base, mine, server)).toBe(expected);
  });
});

describe('closure view and list rules', () => {
  const summary = (id: string, date: string, status: ClosureSummary['status']): ClosureSummary => ({
    id,
    date,
    status,
    companyId: 'c',
    submittedAt: null,
    submittedByName: null,
    counts: { completed: 0, payments: 0, blockers: 0, decisions: 0 },
  });

  it('lists sent closures first, then newest first', () => {
    const rows = listOrder([summary('reviewed-yesterday', '2026-12-15', 'reviewed'), summary('sent-last-week', '2026-12-08', 'submitted'), summary('draft', '2026-12-14', 'draft')]);
    expect(rows.map((r) => r.id)).toEqual(['sent-last-week', 'reviewed-yesterday', 'draft']);
  });

  const company = (id: string, slug: string, canCreate = true): ClosureCompany => ({ id, name: id, slug, uiColor: '#000000', canCreate, canUpdate: true });
  const companies = [company('a', 'alfa'), company('b', 'beta'), company('c', 'gama', false)];

  it('picks the company named in the address, else the first with a closure, else the first', () => {
    expect(selectedCompany(companies, [{ companyId: 'b' }], 'gama')?.id).toBe('c');
    expect(selectedCompany(companies, [{ companyId: 'b' }], 'nadie')?.id).toBe('b');
    expect(selectedCompany(companies, [], undefined)?.id).toBe('a');
  });

  it('counts as missing only companies without a closure where the person may create', () => {
    expect(missingCompanies(companies, [{ companyId: 'a' }]).map((c) => c.id)).toEqual(['b']);
    expect(createLabel(true, 2)).toBe('Crear los borradores (2 empresas)');
    expect(createLabel(true, 1)).toBe('Crear borrador del cierre');
    expect(createLabel(false, 3)).toBe('Crear borrador del cierre');
  });

  it('words block notes, reopen counts and send times', () => {
    expect(blockNote('payments', 'not_permitted')).toBe('No tienes permiso para ver esta sección.');
    expect(blockNote('payments', 'not_available')).toBe('Disponible cuando se active Cobros y pagos.');
    expect(blockNote('progress', 'error')).toBe('No se pudo calcular esta sección al generar el cierre.');
    expect(blockNote('blockers', 'ok')).toBeNull();
    expect(reopenedText(1)).toBe('Reabierto 1 vez.');
    expect(reopenedText(3)).toBe('Reabierto 3 veces.');
    expect(shortDateTime('2026-11-12T00:02:00Z')).toBe('11 nov 18:02');
  });
});
