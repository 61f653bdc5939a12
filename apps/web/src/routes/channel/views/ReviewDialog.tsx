import { useQuery } from '@tanstack/react-query';
import { useEffect, useId, useState } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useStore } from '../../../lib/store.ts';
import { reviewQuery, useCompleteReview, type ReviewKind } from '../api.ts';
import type { Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';

export const REVIEW_TITLE: Record<ReviewKind, string> = {
  day_start: 'Revisión de inicio del día',
  day_end: 'Cierre del día',
  weekly: 'Revisión semanal',
};

const FOCUS_LIMIT = 10;

export function ReviewDialog({ channel, kind, onClose }: { channel: Channel; kind: ReviewKind; onClose: () => void }) {
  const ids = useId();
  const connected = useStore(connectionStore);
  const query = useQuery(reviewQuery(channel.id, kind));
  const complete = useCompleteReview(channel.id);
  const data = query.data;
  const [summary, setSummary] = useState('');
  const [focus, setFocus] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!data || focus !== null) return;
    setFocus((data.groups.find((g) => g.key === 'focus')?.items ?? []).map((i) => i.id).slice(0, FOCUS_LIMIT));
    setSummary(data.review?.summary ?? '');
  }, [data, focus]);

  const nameOf = (who: string) => channel.members.find((m) => m.userId === who)?.displayName ?? who;
  const chosen = focus ?? [];
  const toggle = (id: string, on: boolean) =>
    setFocus((list) => {
      const current = list ?? [];
      if (!on) return current.filter((x) => x !== id);
      return current.length >= FOCUS_LIMIT || current.includes(id) ? current : [...current, id];
    });

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (!data) return;
    setError(null);
    const text = summary.trim();
    complete.mutate(
      {
        kind,
        periodKey: data.periodKey,
        summary: text ? text : null,
        ...(kind === 'weekly' ? { focusItemIds: chosen } : {}),
        ...(data.review ? { version: data.review.version } : {}),
      },
      { onSuccess: onClose, onError: (err) => setError(itemError(err)) },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={REVIEW_TITLE[kind]} preventClose={complete.isPending}>
      {query.isError ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} />
      ) : !data ? (
        <Skeleton height="6rem" label="Cargando la revisión" />
      ) : (
        <form className="form" onSubmit={submit} noValidate>
          {data.previous && <p className="small">{`Última: ${formatDateTime(data.previous.completedAt)} por ${nameOf(data.previous.completedBy)}.`}</p>}
          {data.review && (
            <Alert tone="info">{`Ya se completó para este periodo (${formatDateTime(data.review.completedAt)}). Guardarla de nuevo la actualiza.`}</Alert>
          )}
          {data.groups
            .filter((g) => g.key !== 'focus')
            .map((g) => (
              <section key={g.key} aria-labelledby={`${ids}-${g.key}`} className="channel-detail__section">
                <h3 id={`${ids}-${g.key}`} className="channel-waiting__title">{`${g.label} (${g.items.length})`}</h3>
                {kind === 'weekly' && g.key === 'candidates' && <p className="small">Marca hasta 10 pendientes como foco de la semana.</p>}
                <ul className="channel-detail__list">
                  {g.items.slice(0, 15).map((i) =>
                    kind === 'weekly' && g.key === 'candidates' ? (
                      <li key={i.id}>
                        <label className="checkbox">
                          <input
                            type="checkbox"
                            checked={chosen.includes(i.id)}
                            disabled={!chosen.includes(i.id) && chosen.length >= FOCUS_LIMIT}
                            onChange={(e) => toggle(i.id, e.target.checked)}
                          />
                          {`#${i.number} ${i.title}`}
                        </label>
                      </li>
                    ) : (
                      <li key={i.id}>{`#${i.number} ${i.title}`}</li>
                    ),
                  )}
                </ul>
              </section>
            ))}
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-summary`}>
              Nota para el canal
            </label>
            <textarea id={`${ids}-summary`} rows={3} maxLength={4000} value={summary} onChange={(e) => setSummary(e.target.value)} />
          </div>
          {error && <Alert tone="danger">{error}</Alert>}
          <div className="form__actions">
            <button type="button" className="button button--outline" onClick={onClose} disabled={complete.isPending}>
              Cancelar
            </button>
            <button type="submit" className="button button--primary" disabled={!connected || complete.isPending || channel.status !== 'active'}>
              Terminar revisión
            </button>
          </div>
          {!connected && <p className="text-danger small">Sin conexión: no se puede guardar.</p>}
        </form>
      )}
    </Dialog>
  );
}
