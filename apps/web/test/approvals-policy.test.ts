import { describe, expect, it } from 'vitest';
import { conditionText, conflictCondition, policyForm, policyInput, validatePolicy, type PolicyForm } from '../src/routes/approvals/policy.ts';

const form = (patch: Partial<PolicyForm>): PolicyForm => ({ ...policyForm(null, 'role-dg'), name: 'Pagos grandes', ...patch });

describe('policy input', () => {
  it('keeps the currency with a single bound and drops it with none', () => {
    expect(policyInput(form({ minAmount: ' 50000 ' }))).toMatchObject({ minAmount: '50000', maxAmount: null, currency: 'MXN', priority: 100 });
    expect(policyInput(form({ currency: 'USD' }))).toMatchObject({ minAmount: null, maxAmount: null, currency: null });
  });

  it('sends no role and no self-approval when approval is not required', () => {
    expect(policyInput(form({ requiresApproval: false, allowSelfApproval: true }))).toMatchObject({ approverRoleId: null, allowSelfApproval: false });
  });

  it('keeps a minimum discount only for discounts', () => {
    expect(policyInput(form({ subjectType: 'payment', minDiscountPct: '10' })).minDiscountPct).toBeNull();
    expect(policyInput(form({ subjectType: 'discount', minDiscountPct: '10' })).minDiscountPct).toBe('10');
  });
});

describe('policy validation', () => {
  it.each<[Partial<PolicyForm>, string[]]>([
    [{}, []],
    [{ priority: '0' }, ['La prioridad va de 1 a 1000.']],
    [{ priority: '1001' }, ['La prioridad va de 1 a 1000.']],
    [{ priority: '2.5' }, ['La prioridad va de 1 a 1000.']],
    [{ priority: '1000' }, []],
    [{ name: ' ', minAmount: '1,000', maxAmount: '5.555' }, ['Escribe un nombre.', 'Monto mínimo inválido.', 'Monto máximo inválido.']],
    [{ subjectType: 'discount', minDiscountPct: '12.34567' }, ['Porcentaje inválido.']],
    [{ subjectType: 'quote_version', requiresApproval: false }, ['Una cotización siempre requiere aprobación.']],
    [{ approverRoleId: '' }, ['Elige el rol que decide.']],
  ])('%o', (patch, texts) => expect(validatePolicy(form(patch))).toEqual(texts));
});

describe('condition text', () => {
  const none = { minAmount: null, maxAmount: null, currency: null, minDiscountPct: null };
  it.each([
    [{ ...none, minAmount: '50000.00', currency: 'MXN' }, '≥ $50,000.00 MXN', '≥ $50,000.00 MXN'],
    [{ ...none, minAmount: '100.00', maxAmount: '200.00', currency: 'USD', minDiscountPct: '10.5000' }, '≥ $100.00 USD y < $200.00 USD y ≥ 10.5 %', '≥ $100.00 USD < $200.00 USD ≥ 10.5 %'],
    [none, 'Todas', 'Sin condición'],
  ])('%o', (bounds, table, conflict) => {
    expect(conditionText(bounds)).toBe(table);
    expect(conflictCondition(bounds)).toBe(conflict);
  });
});
