import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { ForbiddenView } from '../../../components/frame/views.tsx';
import { Alert, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { SegmentedControl } from '../../../components/SegmentedControl.tsx';
import { showsError } from '../../../lib/errors.ts';
import { formatPhone } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { pairsQuery } from '../api.ts';
import { MATCH_LABEL, type DuplicatePair, type SubjectType } from '../model.ts';
import '../crm.css';
import { MergeDialog } from './MergeDialog.tsx';

const side = (s: DuplicatePair['a']) => (
  <>
    <span className="crm-pair__name">{s.displayName}</span>
    <span className="crm-pair__sub muted small">{[s.email, formatPhone(s.phone)].filter(Boolean).join(' · ')}</span>
  </>
);

export function DuplicatesPage() {
  const { can } = useScope();
  if (!can('crm', 'admin')) return <ForbiddenView />;
  return <Pairs />;
}

function Pairs() {
  const { key, scope } = useScope();
  const [subjectType, setSubjectType] = useState<SubjectType>('contact');
  const [reviewing, setReviewing] = useState<DuplicatePair | null>(null);
  const [merged, setMerged] = useState<string | null>(null);
  const query = useQuery(pairsQuery(key, subjectType));

  let body;
  if (query.isPending) body = <Skeleton label="Cargando posibles duplicados" />;
  else if (showsError(query) || !query.data)
    body = <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={scope.kind === 'company' ? scope.company.name : null} />;
  else if (!query.data.length)
    body = <EmptyState title="No encontramos posibles duplicados" text="Revisamos correo, teléfono, nombre y RFC de los registros que puedes ver." />;
  else
    body = (
      <div className="table-wrap">
        <table className="table">
          <caption className="visually-hidden">Posibles duplicados</caption>
          <thead>
            <tr>
              <th scope="col">Se conserva</th>
              <th scope="col">Se fusionaría</th>
              <th scope="col">Motivo</th>
              <th scope="col">
                <span className="visually-hidden">Acción</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {query.data.map((pair) => (
              <tr key={`${pair.a.id}-${pair.b.id}`}>
                <td>{side(pair.a)}</td>
                <td>{side(pair.b)}</td>
                <td>
                  <span className="badge badge--warning">{MATCH_LABEL[pair.reason]}</span>
                </td>
                <td>
                  <button
                    type="button"
                    className="button button--small button--outline"
                    aria-label={`Revisar y fusionar «${pair.b.displayName}» en «${pair.a.displayName}»`}
                    onClick={() => {
                      setMerged(null);
                      setReviewing(pair);
                    }}
                  >
                    Revisar y fusionar
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    );

  return (
    <div className="crm-page stack">
      <PageHeader
        title="Posibles duplicados"
        description="Registros parecidos entre los clientes que puedes ver. Fusionar une identidad y expedientes; no se hace sin tu confirmación."
      />
      <SegmentedControl
        label="Tipo de registro"
        value={subjectType}
        options={[
          { value: 'contact', label: 'Personas' },
          { value: 'organization', label: 'Organizaciones' },
        ]}
        onChange={(v) => {
          setSubjectType(v);
          setMerged(null);
        }}
      />
      {merged && <Alert tone="success">{merged}</Alert>}
      {body}
      {reviewing && (
        <MergeDialog
          pair={reviewing}
          onClose={() => setReviewing(null)}
          onMerged={() => {
            setMerged(`Se fusionó «${reviewing.b.displayName}» en «${reviewing.a.displayName}».`);
            setReviewing(null);
          }}
        />
      )}
    </div>
  );
}
