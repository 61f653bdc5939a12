import { DndContext, PointerSensor, TouchSensor, useDraggable, useDroppable, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { Ban, CheckCircle2, Circle, CircleDot, MoreHorizontal, OctagonAlert, type LucideIcon } from 'lucide-react';
import { keepPreviousData, useQueries } from '@tanstack/react-query';
import { useState, type KeyboardEvent } from 'react';
import { Menu, MenuItem } from '../../../components/Menu.tsx';
import { reorderControl, reorderRow, useReorderFocus } from '../../../components/reorderFocus.ts';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { firstName } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { boardColumnQuery, useReorderTask, useTaskCommand } from '../api.ts';
import { CONFLICT_TEXT, moveOptions, movedText, OFFLINE_TEXT, planMove, planReorder } from '../board-rules.ts';
import { formatDue, STATUS_LABEL, STATUSES, type TaskBoard, type TaskCard, type TaskFilters, type TaskStatus } from '../model.ts';
import { TransitionDialog, type TransitionRequest } from './dialogs.tsx';
import { CompanyChip, PendingEditMark, PriorityTag } from './parts.tsx';
import { dropZoneAt, useReleasePoint } from '../../../components/releasePoint.ts';

const STATUS_ICON: Record<TaskStatus, LucideIcon> = {
  pending: Circle,
  in_progress: CircleDot,
  blocked: OctagonAlert,
  done: CheckCircle2,
  cancelled: Ban,
};

/** Five columns; dropping a card in another one asks the server for the command that leads there. */
export function Board({ board, filters, onOpen }: { board: TaskBoard; filters: TaskFilters; onOpen: (id: string) => void }) {
  const { key } = useScope();
  const connected = useStore(connectionStore);
  const taskCommand = useTaskCommand();
  const reorderTask = useReorderTask();
  const [announcement, setAnnouncement] = useState('');
  const [placed, setPlaced] = useState<{ id: string; status: TaskStatus } | null>(null);
  const [dialog, setDialog] = useState<TransitionRequest | null>(null);
  const keepFocus = useReorderFocus();
  const releasePoint = useReleasePoint();
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 200, tolerance: 6 } }),
  );
  // Announcing the same sentence twice must still be heard.
  const announce = (text: string) => {
    setAnnouncement('');
    requestAnimationFrame(() => setAnnouncement(text));
  };

  // A column holding more than its first page shows more cards on request, a page at a time; they are
  // fetched again from the board's own cursor whenever the board is.
  const [extra, setExtra] = useState<Partial<Record<TaskStatus, number>>>({});
  const more = useQueries({
    queries: STATUSES.map((status) => {
      const start = board.columns.find((c) => c.status === status)?.nextCursor ?? '';
      const count = extra[status] ?? 0;
      return { ...boardColumnQuery(key, filters, status, start, count), enabled: !!start && count > 0, placeholderData: keepPreviousData };
    }),
  });
  const merged = STATUSES.map((status, i) => {
    const column = board.columns.find((c) => c.status === status) ?? { status, items: [], nextCursor: null, total: 0, hiddenCount: 0 };
    const page = column.nextCursor && extra[status] ? more[i]?.data : undefined;
    if (!page) return { ...column, fetching: false };
    // A card that moved up while the pages were read is shown once.
    const seen = new Set(column.items.map((t) => t.id));
    const items = [...column.items, ...page.items.filter((t) => !seen.has(t.id))];
    return { ...column, items, nextCursor: page.nextCursor, hiddenCount: Math.max(0, column.total - items.length), fetching: !!more[i]?.isFetching };
  });
  const showMore = (status: TaskStatus) => setExtra((e) => ({ ...e, [status]: (e[status] ?? 0) + 100 }));

  const all = merged.flatMap((c) => c.items);
  const find = (id: string) => all.find((t) => t.id === id);

  async function move(task: TaskCard, target: TaskStatus) {
    const plan = planMove(task, target, connected);
    if (!plan) return;
    if (plan.kind === 'announce') return announce(plan.text);
    if (plan.kind === 'dialog') return setDialog({ task, command: plan.command });
    setPlaced({ id: task.id, status: target });
    try {
      const result = await taskCommand.mutateAsync({ task, command: plan.command, extra: plan.to ? { to: plan.to } : {} });
      announce(movedText(task.title, result.status));
    } catch (err) {
      announce(err instanceof ApiError && err.code === 'VERSION_CONFLICT' ? CONFLICT_TEXT : errorMessage(err));
    } finally {
      setPlaced(null);
    }
  }

  async function reorder(task: TaskCard, column: readonly TaskCard[], direction: -1 | 1) {
    if (!connected) return announce(OFFLINE_TEXT);
    const plan = planReorder(column, column.indexOf(task), direction);
    if (!plan) return;
    if (plan.kind === 'announce') return announce(plan.text);
    keepFocus(task.id, ['card']);
    try {
      await reorderTask.mutateAsync({ task, beforeTaskId: plan.beforeTaskId, afterTaskId: plan.afterTaskId });
      announce(`«${task.title}» cambió de lugar.`);
    } catch (err) {
      announce(err instanceof ApiError && err.code === 'VERSION_CONFLICT' ? CONFLICT_TEXT : errorMessage(err));
    }
  }

  function onDragEnd(event: DragEndEvent) {
    const task = find(String(event.active.id));
    // The column under the released pointer, not the last one the library got round to measuring.
    const released = releasePoint.current;
    const dragged = document.querySelector(`.board [data-task-id="${CSS.escape(String(event.active.id))}"]`);
    const target = (released ? dropZoneAt(released, 'data-drop-status', dragged) : event.over?.id) as TaskStatus | undefined;
    if (task && target) void move(task, target);
  }

  const columns = merged.map((column) => {
    const status = column.status;
    let items = column.items.filter((t) => t.id !== placed?.id);
    if (placed?.status === status) {
      const t = find(placed.id);
      if (t) items = [t, ...items];
    }
    return { ...column, items };
  });

  return (
    <div className="board-wrap">
      <p className="visually-hidden" aria-live="polite" role="status" data-testid="board-live">
        {announcement}
      </p>
      <DndContext sensors={sensors} onDragEnd={onDragEnd}>
        <div className="board">
          {columns.map((column) => (
            <Column
              key={column.status}
              column={column}
              onMore={column.nextCursor && connected ? () => showMore(column.status) : undefined}
              fetching={column.fetching}
            >
              {column.items.map((task) => (
                <Card
                  key={task.id}
                  task={task}
                  connected={connected}
                  onOpen={onOpen}
                  onMove={(target) => void move(task, target)}
                  onKey={(e) => {
                    if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') || !task.allowedActions.length) return;
                    e.preventDefault();
                    void reorder(task, column.items, e.key === 'ArrowUp' ? -1 : 1);
                  }}
                />
              ))}
            </Column>
          ))}
        </div>
      </DndContext>
      {!connected && <p className="text-warning">{OFFLINE_TEXT}</p>}
      <TransitionDialog
        request={dialog}
        onClose={() => setDialog(null)}
        onDone={(t) => announce(movedText(t.title, t.status))}
      />
    </div>
  );
}

function Column({
  column,
  onMore,
  fetching,
  children,
}: {
  column: TaskBoard['columns'][number];
  onMore?: () => void;
  fetching: boolean;
  children: React.ReactNode;
}) {
  const { setNodeRef, isOver } = useDroppable({ id: column.status });
  const Icon = STATUS_ICON[column.status];
  const label = STATUS_LABEL[column.status];
  const n = column.total;
  return (
    <section
      className={`board__column${isOver ? ' is-over' : ''}`}
      ref={setNodeRef}
      aria-labelledby={`col-${column.status}`}
      data-drop-status={column.status}
    >
      <h2 className="board__head" id={`col-${column.status}`}>
        <Icon size={16} aria-hidden="true" /> {label} <span className="badge">{n}</span>
      </h2>
      {(column.status === 'done' || column.status === 'cancelled') && <p className="small muted">Últimos 30 días</p>}
      <ul className="board__cards" aria-label={`Columna ${label}, ${n} ${n === 1 ? 'tarea' : 'tareas'}`}>
        {children}
      </ul>
      {column.hiddenCount > 0 && <p className="small muted">+{column.hiddenCount} anteriores</p>}
      {onMore && (
        <button type="button" className="button button--outline button--small" disabled={fetching} onClick={onMore}>
          Cargar más
        </button>
      )}
    </section>
  );
}

function Card({
  task,
  connected,
  onOpen,
  onMove,
  onKey,
}: {
  task: TaskCard;
  connected: boolean;
  onOpen: (id: string) => void;
  onMove: (target: TaskStatus) => void;
  onKey: (e: KeyboardEvent) => void;
}) {
  const { scope, me } = useScope();
  const [menuOpen, setMenuOpen] = useState(false);
  const draggable = connected && task.allowedActions.length > 0;
  const { setNodeRef, attributes, listeners, transform, isDragging } = useDraggable({ id: task.id, disabled: !draggable });
  const options = moveOptions(task);
  const company = scope.kind === 'corporate' ? me.companies.find((c) => c.id === task.companyId) : undefined;
  const name = `${task.title}, ${STATUS_LABEL[task.status]}${task.isOverdue ? ', vencida' : ''}`;
  const style = transform ? { transform: `translate(${transform.x}px, ${transform.y}px)`, zIndex: 5 } : undefined;
  return (
    <li
      ref={setNodeRef}
      className={`board-card${isDragging ? ' is-dragging' : ''}`}
      style={style}
      data-task-id={task.id}
      {...reorderRow(task.id)}
      {...reorderControl('card')}
      {...(draggable ? listeners : {})}
      {...attributes}
      role="listitem"
      aria-roledescription={undefined}
      aria-label={name}
      tabIndex={0}
      onKeyDown={(e) => {
        onKey(e);
        if (!e.defaultPrevented && draggable) listeners?.onKeyDown?.(e);
      }}
    >
      <div className="board-card__top">
        <button type="button" className="link-button board-card__title" onClick={() => onOpen(task.id)}>
          {task.title}
        </button>
        {options.length > 0 && (
          <Menu
            open={menuOpen}
            onOpenChange={setMenuOpen}
            label={`Mover «${task.title}» a…`}
            align="end"
            trigger={(props) => (
              <button type="button" className="button button--ghost button--icon" aria-label={`Mover «${task.title}» a…`} {...props}>
                <MoreHorizontal size={16} aria-hidden="true" />
              </button>
            )}
          >
            {options.map((o) => (
              <MenuItem key={o.label} onSelect={() => onMove(o.target)}>
                {o.label}
              </MenuItem>
            ))}
          </Menu>
        )}
      </div>
      {task.status === 'blocked' && task.blockedReason && <p className="small text-danger">{task.blockedReason}</p>}
      <div className="board-card__meta small">
        {company && <CompanyChip name={company.name} color={company.uiColor} />}
        <span>
          {task.assignee ? firstName(task.assignee.displayName) : 'Sin responsable'}
          {task.assignee && !task.assignee.hasAccess && <span className="mark mark--warning">Sin acceso</span>}
        </span>
        {task.dueAt && (
          <span>
            {formatDue(task.dueAt, task.dueAllDay)}
            {task.isOverdue && <span className="mark mark--danger">Vencida</span>}
          </span>
        )}
        <PriorityTag priority={task.priority} />
        {task.requiresEvidence && <span className="mark">{task.hasEvidence ? 'Con evidencia' : 'Exige evidencia'}</span>}
        {task.subtaskCounts.total > 0 && (
          <span>
            {task.subtaskCounts.total - task.subtaskCounts.open}/{task.subtaskCounts.total}
          </span>
        )}
        {task.commentCount > 0 && <span>{task.commentCount} coment.</span>}
        <PendingEditMark taskId={task.id} />
      </div>
    </li>
  );
}
