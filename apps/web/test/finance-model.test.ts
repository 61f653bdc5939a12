import { describe, expect, it } from 'vitest';
import {
  availableBalance,
  balanceAfter,
  changedFields,
  formErrors,
  type FormValues,
  formatMoney,
  fromCents,
  listQuery,
  moneyByCurrency,
  obligationBadges,
  outstandingLine,
  paymentState,
  toCents,
} from '../src/routes/finance/model.ts';

describe('money in cents', () => {
  it.each([
    ['1234.5', 123450n],
    [' 7 ', 700n],
    ['0.01', 1n],
    ['9999999999999999.99', 999999999999999999n],
  ])('reads %j', (text, cents) => expect(toCents(text)).toBe(cents));

  it.each(['0.001', '-1', '1,000.00', '', '1e3', '12345678901234567', '1.', '.5'])('refuses %j', (text) =>
    expect(toCents(text)).toBeNull(),
  );

  it('prints cents with a sign and two decimals', () => {
    expect(fromCents(123450n)).toBe('1234.50');
    expect(fromCents(-5n)).toBe('-0.05');
    expect(fromCents(0n)).toBe('0.00');
  });

  it('formats amounts without floating point', () => {
    expect(formatMoney('129920.00', 'MXN')).toBe('129,920.00 MXN');
    expect(formatMoney('-1234567.5', 'USD')).toBe('-1,234,567.50 USD');
    expect(formatMoney('-5', 'USD')).toBe('-5.00 USD');
    expect(formatMoney('9999999999999999.99', 'MXN')).toBe('9,999,999,999,999,999.99 MXN');
  });

  it('previews the balance after a payment, negative included', () => {
    const payable = { kind: 'payable' as const, balance: '1000.00', pendingAmount: '300.00' };
    expect(balanceAfter(availableBalance(payable), '200.00')).toBe('500.00');
    expect(balanceAfter(availableBalance(payable), '900.00')).toBe('-200.00');
    expect(availableBalance({ ...payable, kind: 'receivable' })).toBe('1000.00');
    expect(balanceAfter('1000.00', 'abc')).toBeNull();
  });

  it('sums per currency and never adds currencies together', () => {
    const rows = [
      { amount: '600.00', currency: 'MXN' },
      { amount: '400', currency: 'MXN' },
      { amount: '50.00', currency: 'USD' },
      { amount: '0.00', currency: 'EUR' },
    ];
    expect(moneyByCurrency(rows)).toBe('1,000.00 MXN · 50.00 USD');
    expect(moneyByCurrency([])).toBe('0.00');
    expect(outstandingLine({ MXN: '10.00', USD: '2.50' })).toBe('10.00 MXN · 2.50 USD');
    expect(outstandingLine({})).toBe('—');
  });
});

describe('labels and filters', () => {
  it('shows the payment stage when there is one, and overdue in words', () => {
    expect(obligationBadges({ status: 'partially_paid', paymentStage: null, overdue: false })).toEqual([['Pago parcial', 'info']]);
    expect(obligationBadges({ status: 'open', paymentStage: 'pending_authorization', overdue: true })).toEqual([
      ['Por autorizar', 'warning'],
      ['Vencido', 'danger'],
    ]);
    expect(obligationBadges({ status: 'open', paymentStage: null, overdue: true })[1]).toEqual(['Vencida', 'danger']);
  });

  it('names a payment state, first match wins', () => {
    expect(paymentState({ voided: true, authorizationStatus: 'pending' })[0]).toBe('Anulado');
    expect(paymentState({ voided: false, authorizationStatus: 'pending' })[0]).toBe('Pendiente de autorización');
    expect(paymentState({ voided: false, authorizationStatus: 'not_required' })[0]).toBe('Registrado');
  });

  it('turns the address keys into the list request', () => {
    expect(listQuery('receivable', {})).toEqual({ status: 'open,partially_paid', page: 1, pageSize: 50 });
    expect(listQuery('receivable', { estado: 'todas', autorizacion: 'requested', vencidas: true, q: 'x', pagina: 3 })).toEqual({
      overdue: 'true',
      q: 'x',
      page: 3,
      pageSize: 50,
    });
    expect(listQuery('payable', { autorizacion: 'requested' })).toMatchObject({ approval: 'requested' });
  });
});

describe('the edit sends only what changed', () => {
  const loaded: FormValues = {
    contactId: 'c1',
    projectId: null,
    concept: 'Renta',
    amount: '1000.00',
    currency: 'MXN',
    dueOn: '2026-05-01',
    invoiceReference: '',
    notes: '',
    requiresApproval: true,
  };
  it('sends nothing without changes, and only the notes when only they changed', () => {
    expect(changedFields('payable', loaded, { ...loaded, concept: ' Renta ', amount: '1000' })).toEqual({});
    expect(changedFields('receivable', loaded, { ...loaded, notes: ' Pagar en junio ' })).toEqual({ notes: 'Pagar en junio' });
    expect(changedFields('receivable', loaded, { ...loaded, currency: 'usd' })).toEqual({ currency: 'USD' });
  });
  it('checks the fields before sending', () => {
    expect(formErrors('payable', { ...loaded, contactId: null, concept: ' ', amount: '0', currency: 'MX', dueOn: '' })).toEqual({
      companyContactId: 'Elige el proveedor o la contraparte del CRM.',
      concept: 'Escribe el concepto.',
      amount: 'Monto inválido (usa punto decimal, máximo 2 decimales).',
      currency: 'Moneda inválida.',
      dueOn: 'Indica el vencimiento.',
    });
  });
});
