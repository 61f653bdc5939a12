import type { ReactNode } from 'react';
import { moneyText, pctText, METHOD_LABEL, type ApprovalDetail, type Method } from '../model.ts';

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : typeof value === 'number' ? String(value) : null);

function Rows({ rows }: { rows: [string, ReactNode][] }) {
  return (
    <dl className="appr-props">
      {rows.map(([label, value]) => (
        <div key={label} style={{ display: 'contents' }}>
          <dt>{label}</dt>
          <dd>{value ?? '—'}</dd>
        </div>
      ))}
    </dl>
  );
}

export function Proposal({ detail }: { detail: ApprovalDetail }) {
  const p = detail.proposal as Record<string, unknown>;
  const currency = detail.currency ?? 'MXN';
  const money = (value: unknown) => {
    const v = text(value);
    return v ? moneyText(v, currency) : null;
  };
  const amount = detail.amount && detail.currency ? moneyText(detail.amount, detail.currency) : null;

  if (detail.hashAlgorithm === 'subject-handler') {
    const rows: [string, ReactNode][] = amount ? [['Monto', amount]] : [];
    for (const [name, value] of Object.entries(p)) if (text(value) !== null) rows.push([name, text(value)]);
    return <Rows rows={rows} />;
  }
  if (detail.subjectType === 'discount')
    return (
      <Rows
        rows={[
          ['Cliente', text(p.counterparty)],
          ['Monto base', money(p.baseAmount)],
          [`Descuento ${detail.discountPct ? pctText(detail.discountPct) : '—'} %`, money(p.discountAmount)],
          ['Monto final', money(p.finalAmount)],
          ['Motivo', text(p.reason)],
        ]}
      />
    );
  if (detail.subjectType === 'payment') {
    const method = text(p.method);
    const rows: [string, ReactNode][] = [
      ['Beneficiario', text(p.payee)],
      ['Concepto', text(p.concept)],
      ['Monto', amount],
      ['Vence', text(p.dueOn)],
      ['Forma de pago', method ? (METHOD_LABEL[method as Method] ?? method) : null],
    ];
    return <Rows rows={rows.filter(([, v]) => v !== null)} />;
  }
  const terms = Array.isArray(p.keyTerms) ? (p.keyTerms as unknown[]).map(text).filter((t): t is string => !!t) : [];
  return (
    <Rows
      rows={[
        ['Contraparte', text(p.counterparty)],
        ['Monto', amount ?? 'Sin monto'],
        ['Vigencia', `${text(p.startsOn) ?? '—'} a ${text(p.endsOn) ?? '—'}`],
        [
          'Términos clave',
          terms.length ? (
            <ul>
              {terms.map((t, i) => (
                <li key={i}>{t}</li>
              ))}
            </ul>
          ) : null,
        ],
      ]}
    />
  );
}
