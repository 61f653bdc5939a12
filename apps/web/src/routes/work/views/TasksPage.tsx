import { useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { Plus } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { FilterSearch } from '../../../components/FilterSearch.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { SegmentedControl } from '../../../components/SegmentedControl.tsx';
import { showsError } from '../../../lib/errors.ts';
import { usePendingOf, type PendingEntry } from '../../../lib/offline/controller.ts';
import { nextSearch } from '../../../lib/search.ts';
import { useScope, type ScopeKey } from '../../../lib/scope.tsx';
import { boardQuery, tasksQuery } from '../api.ts';
import { ALL_STATUSES, hasFilters, PRIORITIES, PRIORITY_LABEL, STATUS_LABEL, STATUSES, type TaskCreateBody, type TaskFilters } from '../model.ts';
import { createTask } from '../offline.ts';
import type { TasksSearch } from '../routes.ts';
import '../work.css';
import { Board } from './Board.tsx';
import { NewTaskDialog } from './dialogs.tsx';
import { TaskList } from './TaskList.tsx';
import { TaskSheet } from './TaskSheet.tsx';

export const VIEW_KEY = 'tsl.tasks.view';

export function storedView(): 'list' | 'board' {
  try {
    return window.localStorage.getItem(VIEW_KEY) === 'board' ? 'board' : 'list';
  } catch {
    return 'list';
  }
}

const TEXT_TARGET = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], [role="listbox"], [role="textbox"]';

/** N opens a new task, unless the person is typing or a dialog is open. */
export function isNewTaskKey(e: KeyboardEvent): boolean {
  if (e.key !== 'n' && e.key !== 'N') return false;
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return false;
  const target = e.target as Element | null;
  if (target && typeof target.closest === 'function' && target.closest(TEXT_TARGET)) return false;
  return !document.querySelector('[role="dialog"], [role="alertdialog"]');
}

/** The tasks page, or with `projectId` the tasks view of one project, embedded in its page. */
export function TasksPage({ projectId }: { projectId?: string } = {}) {
  const { key, scope, can } = useScope();
  const search = useSearch({ strict: false }) as TasksSearch;
  const navigate = useNavigate();
  const ids = useId();
  const [creating, setCreating] = useState(false);
  const [amending, setAmending] = useState<PendingEntry<TaskCreateBody> | null>(null);
  // Subtasks waiting to be sent are listed under their task, not here.
  const queuedCreations = usePendingOf(createTask, (p) => !p.parentTaskId).filter(
    (e) => scope.kind === 'corporate' || e.companyId === scope.company.id,
  );
  const view = search.view ?? storedView();
  const filters: TaskFilters = {
    projectId: projectId ?? search.projectId,
    assignee: search.assignee,
    status: search.status,
    priority: search.priority,
    due: search.due,
    q: search.q,
    trash: search.trash,
  };
  const canCreate = can('tasks', 'create');

  const write = (patch: Partial<Record<keyof TasksSearch, unknown>>, replace = true) => {
    const next = nextSearch('merge-push', search as Record<string, unknown>, patch, { replace });
    void navigate({ to: '.', search: next.search as never, replace: next.replace });
  };

  useEffect(() => {
    if (!canCreate) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isNewTaskKey(e)) return;
      e.preventDefault();
      setCreating(true);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [canCreate]);

  const clearFilters = () =>
    write({ assignee: undefined, status: undefined, priority: undefined, due: undefined, q: undefined, trash: undefined, projectId: undefined });
  const searchRef = useRef(search);
  searchRef.current = search;
  // Stable, so list rows keep their memoised render while the address changes.
  const open = useCallback(
    (id: string) => {
      const next = nextSearch('merge-push', searchRef.current as Record<string, unknown>, { task: id });
      void navigate({ to: '.', search: next.search as never, replace: next.replace });
    },
    [navigate],
  );
  const companyName = scope.kind === 'company' ? scope.company.name : null;

  return (
    <div className="tasks-page stack">
      {projectId ? (
        canCreate && (
          <div className="actions">
            <button type="button" className="button button--primary" onClick={() => setCreating(true)} aria-keyshortcuts="N">
              <Plus size={16} aria-hidden="true" /> Nueva tarea
            </button>
          </div>
        )
      ) : (
        <PageHeader
          title="Tareas"
          description={companyName ?? 'Todas tus empresas'}
          actions={
            canCreate && (
              <button type="button" className="button button--primary" onClick={() => setCreating(true)} aria-keyshortcuts="N">
                <Plus size={16} aria-hidden="true" /> Nueva tarea
              </button>
            )
          }
        />
      )}
      <Filters search={search} view={view} onWrite={write} canTrash={can('tasks', 'update')} fixedProject={!!projectId} />
      <SegmentedControl
        label="Vista"
        value={view}
        options={[
          { value: 'list', label: 'Lista' },
          { value: 'board', label: 'Tablero' },
        ]}
        onChange={(v) => {
          try {
            window.localStorage.setItem(VIEW_KEY, v);
          } catch {
            /* the address still carries the view */
          }
          write({ view: v, trash: undefined });
        }}
      />
      {queuedCreations.length > 0 && (
        <section className="card stack" aria-labelledby={`${ids}-queued`}>
          <h2 id={`${ids}-queued`} className="task-group__head">
            Tareas por enviar
          </h2>
          <ul className="plain-list">
            {queuedCreations.map((entry) => (
              <li key={entry.id}>
                <strong>{entry.payload.title}</strong>{' '}
                <span className="small text-warning">
                  {entry.status === 'conflict' || entry.status === 'rejected'
                    ? 'No se pudo enviar: revísalo en «Cambios pendientes».'
                    : 'Guardada en este equipo: se enviará al reconectar.'}
                </span>{' '}
                {entry.status === 'pending' && entry.attempts === 0 && (
                  <button type="button" className="link-button" onClick={() => setAmending(entry)}>
                    Editar «{entry.payload.title}»
                  </button>
                )}
              </li>
            ))}
          </ul>
        </section>
      )}
      {view === 'board' ? (
        <BoardView scopeKey={key} filters={filters} onOpen={open} onClear={clearFilters} companyName={companyName} canCreate={canCreate} onCreate={() => setCreating(true)} />
      ) : (
        <ListView scopeKey={key} filters={filters} onOpen={open} onClear={clearFilters} companyName={companyName} canCreate={canCreate} onCreate={() => setCreating(true)} />
      )}
      <NewTaskDialog open={creating} onOpenChange={setCreating} onCreated={(t) => open(t.id)} projectId={projectId} />
      <NewTaskDialog open={!!amending} amend={amending} onOpenChange={(o) => !o && setAmending(null)} onCreated={() => undefined} />
      {search.task && <TaskSheet taskId={search.task} onOpenTask={(id) => write({ task: id }, true)} onClose={() => write({ task: undefined }, false)} />}
    </div>
  );
}

interface ViewProps {
  scopeKey: ScopeKey;
  filters: TaskFilters;
  onOpen: (id: string) => void;
  onClear: () => void;
  companyName: string | null;
  canCreate: boolean;
  onCreate: () => void;
}

function Empty({ filters, onClear, companyName, canCreate, onCreate, board }: Omit<ViewProps, 'scopeKey' | 'onOpen'> & { board?: boolean }) {
  const filtered = hasFilters(board ? { ...filters, status: undefined, trash: undefined } : filters);
  if (!board && filters.trash && !hasFilters({ ...filters, trash: undefined }))
    return <EmptyState title="La papelera está vacía." text="Las tareas que envíes a la papelera se pueden restaurar durante 30 días." />;
  if (filtered)
    return <EmptyState title="Ninguna tarea coincide con estos filtros" text="Prueba con otro estado, responsable o fecha." onClearFilters={onClear} />;
  return (
    <EmptyState
      title={companyName ? `Aún no hay tareas en ${companyName}.` : 'Aún no hay tareas en tus empresas.'}
      text="Anota lo que hay que hacer, quién lo hace y para cuándo."
      action={
        canCreate && (
          <button type="button" className="button button--primary button--small" onClick={onCreate}>
            Nueva tarea
          </button>
        )
      }
    />
  );
}

function Loading() {
  return (
    <div className="stack" aria-busy="true">
      <Skeleton label="Cargando tareas" />
      <Skeleton />
      <Skeleton width="80%" />
    </div>
  );
}

function ListView(props: ViewProps) {
  const query = useInfiniteQuery(tasksQuery(props.scopeKey, props.filters));
  if (query.isPending) return <Loading />;
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={props.companyName} />;
  // A task that moved between pages while paging is shown once.
  const seen = new Set<string>();
  const tasks = query.data.pages.flatMap((p) => p.items).filter((t) => !seen.has(t.id) && !!seen.add(t.id));
  if (!tasks.length) return <Empty {...props} />;
  return (
    <>
      <TaskList tasks={tasks} onOpen={props.onOpen} />
      {query.hasNextPage && (
        <button type="button" className="button button--outline" disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
          Cargar más
        </button>
      )}
    </>
  );
}

function BoardView(props: ViewProps) {
  const query = useQuery(boardQuery(props.scopeKey, props.filters));
  if (query.isPending) return <Loading />;
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={props.companyName} />;
  if (query.data.columns.every((c) => c.total === 0)) return <Empty {...props} board />;
  // Other filters are another board: the cards a column had shown beyond its first page start over.
  return <Board key={JSON.stringify(props.filters)} board={query.data} filters={props.filters} onOpen={props.onOpen} />;
}

function Filters({
  search,
  view,
  onWrite,
  canTrash,
  fixedProject = false,
}: {
  search: TasksSearch;
  view: 'list' | 'board';
  onWrite: (patch: Partial<Record<keyof TasksSearch, unknown>>) => void;
  canTrash: boolean;
  fixedProject?: boolean;
}) {
  const ids = useId();

  const statusValue = search.status === ALL_STATUSES ? 'all' : (search.status ?? '');
  return (
    <div className="filters" role="search">
      <FilterSearch id={`${ids}-q`} value={search.q} placeholder="Título o descripción" maxLength={200} delay={350} onWrite={(q) => onWrite({ q })} />
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-assignee`}>
          Responsable
        </label>
        <select id={`${ids}-assignee`} value={search.assignee ?? ''} onChange={(e) => onWrite({ assignee: e.target.value || undefined })}>
          <option value="">Todas las personas</option>
          <option value="me">Yo</option>
          <option value="none">Sin responsable</option>
          <option value="no_access">Responsable sin acceso</option>
        </select>
      </div>
      {view === 'list' && (
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-status`}>
            Estado
          </label>
          <select
            id={`${ids}-status`}
            value={statusValue}
            onChange={(e) => onWrite({ status: e.target.value === 'all' ? ALL_STATUSES : e.target.value || undefined })}
          >
            <option value="">Abiertas</option>
            {STATUSES.map((s) => (
              <option key={s} value={s}>
                {STATUS_LABEL[s]}
              </option>
            ))}
            <option value="all">Todas</option>
          </select>
        </div>
      )}
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-due`}>
          Vence
        </label>
        <select id={`${ids}-due`} value={search.due ?? ''} onChange={(e) => onWrite({ due: e.target.value || undefined })}>
          <option value="">Cualquier fecha</option>
          <option value="overdue">Vencidas</option>
          <option value="today">Hoy</option>
          <option value="week">Esta semana</option>
          <option value="none">Sin fecha</option>
        </select>
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-priority`}>
          Prioridad
        </label>
        <select id={`${ids}-priority`} value={search.priority ?? ''} onChange={(e) => onWrite({ priority: e.target.value || undefined })}>
          <option value="">Todas</option>
          {PRIORITIES.map((p) => (
            <option key={p} value={p}>
              {PRIORITY_LABEL[p]}
            </option>
          ))}
        </select>
      </div>
      {!fixedProject && (
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-project`}>
            Proyecto
          </label>
          <select id={`${ids}-project`} value={search.projectId ?? ''} onChange={(e) => onWrite({ projectId: e.target.value || undefined })}>
            <option value="">Todos</option>
            <option value="none">Sin proyecto</option>
          </select>
        </div>
      )}
      {canTrash && view === 'list' && (
        <label className="check filters__trash">
          <input type="checkbox" checked={!!search.trash} onChange={(e) => onWrite({ trash: e.target.checked ? 1 : undefined })} />
          Ver papelera
        </label>
      )}
    </div>
  );
}
