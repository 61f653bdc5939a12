import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert, Skeleton } from '../../../components/elements.tsx';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatPhone } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { mergePreviewQuery, useMerge } from '../api.ts';
import { impactSentence, mergeFields, type DuplicatePair, type MergePreview, type Side } from '../model.ts';
import { useOnline } from './parts.tsx';

const failureText = (error: unknown) =>
  error instanceof ApiError && error.code === 'MERGE_SCOPE_INSUFFICIENT' && error.body.message ? error.body.message : errorMessage(error);

const shown = (field: string, value: string | null) => (value ? (field === 'phone' ? formatPhone(value) : value) : '—');

/** Merges `b` into `a` once the person has chosen, field by field, what stays. */
export function MergeDialog({ pair, onClose, onMerged }: { pair: DuplicatePair; onClose: () => void; onMerged: () => void }) {
  const { key } = useScope();
  const online = useOnline();
  const preview = useQuery(mergePreviewQuery(key, pair.subjectType, pair.a.id, pair.b.id));
  const merge = useMerge(key);
  const [choices, setChoices] = useState<Record<string, Side>>({});
  const [asking, setAsking] = useState(false);
  const [conflict, setConflict] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const run = (data: MergePreview) => {
    setFailure(null);
    merge.mutate(
      { subjectType: pair.subjectType, winnerId: pair.a.id, loserId: pair.b.id, preview: data, fields: mergeFields(data, choices) },
      {
        onSuccess: onMerged,
        onError: (error) => {
          setAsking(false);
          if (error instanceof ApiError && error.isConflict) setConflict(true);
          else setFailure(failureText(error));
        },
      },
    );
  };

  const title = pair.subjectType === 'contact' ? 'Fusionar contactos' : 'Fusionar organizaciones';
  const data = preview.data;
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={title}
      description="Se conserva el registro de la izquierda. Elige qué dato queda en cada fila."
      preventClose={merge.isPending}
    >
      {preview.isPending && <Skeleton label="Cargando la comparación" />}
      {preview.isError && !data && <Alert tone="danger">{failureText(preview.error)}</Alert>}
      {data && (
        <div className="stack">
          {conflict && (
            <ConflictPanel
              rows={[]}
              onKeepMine={() => {
                setConflict(false);
                void preview.refetch();
              }}
              onUseCurrent={() => {
                setConflict(false);
                setChoices({});
                void preview.refetch();
              }}
            />
          )}
          <div className="table-wrap">
            <table className="table crm-merge">
              <caption className="visually-hidden">Datos de los dos registros</caption>
              <thead>
                <tr>
                  <th scope="col">Dato</th>
                  <th scope="col">{data.winner.displayName}</th>
                  <th scope="col">{data.loser.displayName}</th>
                </tr>
              </thead>
              <tbody>
                {data.fields.map((f) => {
                  const chosen = choices[f.field] ?? 'winner';
                  const pick = (value: Side) => setChoices((c) => ({ ...c, [f.field]: value }));
                  return (
                    <tr key={f.field}>
                      <th scope="row">{f.label}</th>
                      {f.differs ? (
                        (['winner', 'loser'] as const).map((s) => (
                          <td key={s}>
                            <label className="check">
                              <input type="radio" name={`merge-${f.field}`} checked={chosen === s} onChange={() => pick(s)} />
                              {shown(f.field, s === 'winner' ? f.winnerValue : f.loserValue)}
                            </label>
                          </td>
                        ))
                      ) : (
                        <>
                          <td>{shown(f.field, f.winnerValue)}</td>
                          <td>{shown(f.field, f.loserValue)}</td>
                        </>
                      )}
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          <p>
            <strong>Impacto:</strong> {impactSentence(data.impact, pair.subjectType)}
          </p>
          {failure && <Alert tone="danger">{failure}</Alert>}
          {!online && <p className="text-danger small">Sin conexión: no se puede fusionar.</p>}
          {asking ? (
            <InlineConfirm
              question={
                <>
                  <strong>¿Fusionar estos registros?</strong> Esta acción no se puede deshacer desde la aplicación.
                </>
              }
              confirmLabel={merge.isPending ? 'Fusionando…' : 'Sí, fusionar'}
              cancelLabel="Cancelar"
              disabled={merge.isPending || !online}
              onConfirm={() => run(data)}
              onCancel={() => setAsking(false)}
            />
          ) : (
            <div className="form__actions">
              <button type="button" className="button button--primary" disabled={conflict || !online || preview.isFetching} onClick={() => setAsking(true)}>
                Fusionar
              </button>
            </div>
          )}
        </div>
      )}
    </Dialog>
  );
}
