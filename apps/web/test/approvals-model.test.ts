import { describe, expect, it } from 'vitest';
import { createBody, draftFrom, emptyDraft, evaluationInput, validateDraft, type Draft } from '../src/routes/approvals/draft.ts';
import { approvalErrorText, pctText, previewDiscount, shortHash, type ApprovalDetail } from '../src/routes/approvals/model.ts';
import { ApiError } from '../src/lib/errors.ts';

describe('discount preview', () => {
  it.each([
    ['1000.00', '15', '150.00', '850.00'],
    ['0.05', '50', '0.03', '0.02'],
    ['0.01', '50', '0.01', '0.00'],
    ['0.01', '49.9999', '0.00', '0.01'],
    ['100', '100', '100.00', '0.00'],
    [' 250.5 ', ' 12.5 ', '31.31', '219.19'],
    // The largest base: beyond what a double holds exactly.
    ['9999999999999999.99', '33.3333', '3333330000000000.00', '6666669999999999.99'],
    ['9999999999999999.99', '100', '9999999999999999.99', '0.00'],
  ])('%s at %s %% gives %s and %s', (base, pct, discount, final) => {
    expect(previewDiscount(base, pct)).toEqual({ discount, final });
  });

  it.each([
    ['1000', '0'],
    ['1000', '100.0001'],
    ['1000', '101'],
    ['1000', '-5'],
    ['1000', '1.23456'],
    ['1,000', '10'],
    ['10.001', '10'],
    ['-10', '10'],
    ['', '10'],
    ['12345678901234567', '10'],
  ])('no preview for %s at %s', (base, pct) => {
    expect(previewDiscount(base, pct)).toBeNull();
  });
});

describe('display helpers', () => {
  it.each([
    ['a'.repeat(64), 'aaaaaaaa…aaaa'],
    ['0123456789abcdef0123', '01234567…0123'],
    ['0123456789ab', '0123456789ab'],
  ])('shortHash(%s)', (hash, short) => expect(shortHash(hash)).toBe(short));

  it.each([
    ['15.0000', '15'],
    ['12.5000', '12.5'],
    ['0.0100', '0.01'],
    ['100', '100'],
  ])('pctText(%s)', (pct, text) => expect(pctText(pct)).toBe(text));

  it('takes the server words for its own refusals but not for generic ones', () => {
    const issues = new ApiError(400, { code: 'VALIDATION_ERROR', message: 'x', issues: [{ path: 'title', message: 'Escribe un título.' }, { path: 'summary', message: 'Escribe un resumen.' }] } as never);
    expect(approvalErrorText(issues)).toBe('Escribe un título. · Escribe un resumen.');
    const policy = new ApiError(422, { code: 'APPROVAL_NOT_REQUIRED', message: 'La política «Descuentos» indica que esta solicitud no requiere aprobación.' });
    expect(approvalErrorText(policy)).toBe('La política «Descuentos» indica que esta solicitud no requiere aprobación.');
    const version = new ApiError(409, { code: 'VERSION_CONFLICT', message: 'server text' });
    expect(approvalErrorText(version)).not.toBe('server text');
  });
});

const draft = (patch: Partial<Draft>): Draft => ({ ...emptyDraft('c1'), ...patch });

describe('new request validation', () => {
  it.each<[string, Partial<Draft>, string[]]>([
    ['an empty payment', {}, ['Escribe un título.', 'Escribe un resumen.', 'Monto inválido (hasta 2 decimales).', 'Indica el beneficiario.', 'Indica el concepto.', 'Indica la fecha de vencimiento.']],
    [
      'an empty discount',
      { type: 'discount', companyId: '' },
      ['Elige la empresa.', 'Escribe un título.', 'Escribe un resumen.', 'Monto base inválido (hasta 2 decimales).', 'Porcentaje entre 0 y 100.', 'Indica el cliente.', 'Indica el motivo.'],
    ],
    ['a discount of 0 %', { type: 'discount', title: 't', summary: 's', baseAmount: '10', discountPct: '0', counterparty: 'c', reason: 'r' }, ['Porcentaje entre 0 y 100.']],
    ['a discount of 100 %', { type: 'discount', title: 't', summary: 's', baseAmount: '10', discountPct: '100', counterparty: 'c', reason: 'r' }, []],
    ['a contract without terms', { type: 'contract', title: 't', summary: 's', counterparty: 'c', keyTerms: ' \n  ' }, ['Agrega al menos un término clave.']],
    ['a contract with a bad optional amount', { type: 'contract', title: 't', summary: 's', counterparty: 'c', keyTerms: 'x', amount: '1.234' }, ['Monto inválido.']],
    [
      'evidence rows, each text once',
      {
        type: 'contract',
        title: 't',
        summary: 's',
        counterparty: 'c',
        keyTerms: 'x',
        evidence: [
          { kind: 'note', label: '', note: ' ', url: '' },
          { kind: 'link', label: '', note: '', url: '' },
          { kind: 'link', label: '', note: '', url: 'http://a' },
          { kind: 'link', label: '', note: '', url: 'https://a b' },
        ],
      },
      ['Completa o quita la evidencia vacía.', 'Los enlaces deben empezar con https://', 'Ponle nombre al enlace.'],
    ],
  ])('%s', (_, patch, texts) => {
    expect(validateDraft(draft(patch))).toEqual(texts);
  });
});

describe('request body and policy input', () => {
  it('sends the exact preview with a discount and trims the key terms of a contract', () => {
    const discount = createBody(draft({ type: 'discount', title: ' T ', summary: 'S', baseAmount: '1000.00', discountPct: '15', counterparty: 'C', reason: 'R' }), 'k');
    expect(discount).toMatchObject({ subjectType: 'discount', idempotencyKey: 'k', title: 'T', discountPct: '15', proposal: { discountAmount: '150.00', finalAmount: '850.00' } });
    expect(discount).not.toHaveProperty('evidence');
    const contract = createBody(draft({ type: 'contract', title: 'T', summary: 'S', counterparty: 'C', keyTerms: ' a \n\n b ' }), 'k');
    expect(contract).not.toHaveProperty('amount');
    expect(contract.proposal).toEqual({ counterparty: 'C', keyTerms: ['a', 'b'] });
  });

  it.each<[Partial<Draft>, object | null]>([
    [{ type: 'discount', baseAmount: '1000', discountPct: '15' }, { subjectType: 'discount', amount: '150.00', currency: 'MXN', discountPct: '15' }],
    [{ type: 'discount', baseAmount: '1000' }, null],
    [{ type: 'payment', amount: '60000' }, { subjectType: 'payment', amount: '60000', currency: 'MXN' }],
    [{ type: 'payment', amount: 'x' }, null],
    [{ type: 'contract' }, { subjectType: 'contract' }],
  ])('evaluation input of %o', (patch, input) => {
    expect(evaluationInput(draft(patch))).toEqual(input);
  });

  it('prefills from a rejected request, other subjects as a payment', () => {
    const base = {
      title: 'T',
      summary: 'S',
      currency: 'USD',
      amount: '37.50',
      discountPct: '12.5000',
      proposal: { baseAmount: '300.00', counterparty: 'C', reason: 'R' },
    };
    const d = draftFrom({ ...base, subjectType: 'discount' } as unknown as ApprovalDetail, 'c1');
    expect(d).toMatchObject({ type: 'discount', currency: 'USD', amount: '', discountPct: '12.5', baseAmount: '300.00', counterparty: 'C', method: 'transfer' });
    const q = draftFrom({ ...base, subjectType: 'quote_version', currency: null, proposal: { keyTerms: ['a', 'b'] } } as unknown as ApprovalDetail, 'c1');
    expect(q).toMatchObject({ type: 'payment', currency: 'MXN', amount: '37.50', keyTerms: 'a\nb' });
  });
});
