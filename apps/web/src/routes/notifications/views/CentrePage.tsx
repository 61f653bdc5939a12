import { useInfiniteQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { Fragment, useState } from 'react';
import { Alert, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { SegmentedControl } from '../../../components/SegmentedControl.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage, showsError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { listQuery, useBulkAction } from '../api.ts';
import { dayGroup, EMPTY_HINT, EMPTY_TEXT, VIEW_LABEL, VIEW_STATUS, type View } from '../model.ts';
import { NotificationRow } from './NotificationRow.tsx';
import '../notifications.css';
import { LoadMore } from '../../../components/LoadMore.tsx';

const VIEWS: View[] = ['sin-leer', 'todas', 'archivadas'];

export function CentrePage() {
  const { scope, label } = useScope();
  const search = useSearch({ strict: false }) as { vista?: View; empresa?: 'actual' };
  const navigate = useNavigate();
  const online = useStore(connectionStore);
  const view = search.vista ?? 'sin-leer';
  const status = VIEW_STATUS[view];
  const companyId = scope.kind === 'company' && search.empresa === 'actual' ? scope.company.id : null;
  const list = useInfiniteQuery(listQuery(status, companyId, 30));
  const bulk = useBulkAction();
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const items = list.data?.pages.flatMap((p) => p.items) ?? [];
  const chosen = items.filter((n) => selected.has(n.id)).map((n) => n.id);

  function setView(next: View) {
    setSelected(new Set());
    void navigate({ to: '.', search: { ...search, vista: next === 'sin-leer' ? undefined : next } as never });
  }
  function run(action: 'read' | 'archive' | 'unarchive') {
    bulk.mutate({ action, ids: chosen }, { onSuccess: () => setSelected(new Set()) });
  }

  let lastGroup = '';
  return (
    <div className="page">
      <PageHeader
        title="Notificaciones"
        description="Avisos personales: solo tú los ves. Los de empresas a las que ya no tienes acceso desaparecen."
        actions={
          <Link to="/c/$scope/notificaciones/preferencias" params={{ scope: scope.slug }} className="button button--outline button--small">
            Preferencias
          </Link>
        }
      />
      <SegmentedControl label="Vistas" value={view} onChange={setView} options={VIEWS.map((v) => ({ value: v, label: VIEW_LABEL[v] }))} />
      {scope.kind === 'company' && (
        <Link
          to="."
          search={{ ...search, empresa: search.empresa === 'actual' ? undefined : 'actual' } as never}
          role="checkbox"
          aria-checked={search.empresa === 'actual'}
          className="button button--ghost button--small"
        >
          Solo {label}
        </Link>
      )}
      {!online && <Alert tone="warning">Sin conexión: puedes leer lo cargado, pero las acciones se habilitan al reconectar.</Alert>}
      <div className="notice-toolbar">
        <span>{chosen.length ? `${chosen.length} seleccionados` : 'Selecciona avisos para actuar sobre varios.'}</span>
        <button type="button" className="button button--small button--outline" disabled={!online || !chosen.length || bulk.isPending} onClick={() => run('read')}>
          Marcar como leídas
        </button>
        <button
          type="button"
          className="button button--small button--outline"
          disabled={!online || !chosen.length || bulk.isPending}
          onClick={() => run(status === 'archived' ? 'unarchive' : 'archive')}
        >
          {status === 'archived' ? 'Sacar del archivo' : 'Archivar'}
        </button>
        {bulk.isError && <span role="alert" className="text-danger">{errorMessage(bulk.error)}</span>}
      </div>
      {showsError(list) ? (
        <QueryError error={list.error} onRetry={() => void list.refetch()} />
      ) : list.isPending ? (
        <Skeleton height="4rem" label="Cargando notificaciones" />
      ) : items.length === 0 ? (
        <EmptyState title={EMPTY_TEXT[status]} text={EMPTY_HINT} />
      ) : (
        <ul className="notice-list">
          {items.map((n) => {
            const group = dayGroup(n.createdAt);
            const heading = group !== lastGroup;
            lastGroup = group;
            return (
              <Fragment key={n.id}>
                {heading && (
                  <li className="notice-day">
                    {group}
                  </li>
                )}
                <NotificationRow
                  item={n}
                  online={online}
                  selection={{
                    checked: selected.has(n.id),
                    onChange: (checked) =>
                      setSelected((s) => {
                        const next = new Set(s);
                        if (checked) next.add(n.id);
                        else next.delete(n.id);
                        return next;
                      }),
                  }}
                />
              </Fragment>
            );
          })}
        </ul>
      )}
      <LoadMore query={list} />
    </div>
  );
}
