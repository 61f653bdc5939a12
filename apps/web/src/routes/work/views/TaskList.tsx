import { memo, useMemo, useRef } from 'react';
import { usePageView } from '../../../components/pageView.ts';
import { useScope } from '../../../lib/scope.tsx';
import { formatDue, PRIORITIES, PRIORITY_HINT, PRIORITY_LABEL, type Task, type TaskPriority } from '../model.ts';
import { CompanyChip, PendingEditMark, PriorityTag, StatusBadge } from './parts.tsx';

type Row = { kind: 'group'; priority: TaskPriority; count: number } | { kind: 'task'; task: Task };

// Two lines per row: the main text, and below it the marks that must never be cut off.
const ROW_HEIGHT = 60;
const GROUP_HEIGHT = 72;
const OVERSCAN = 8;

/** Flat rows of the list: a heading per priority, then its tasks, urgent first. */
export function groupRows(tasks: readonly Task[]): Row[] {
  const rows: Row[] = [];
  for (const priority of PRIORITIES) {
    const of = tasks.filter((t) => t.priority === priority);
    if (!of.length) continue;
    rows.push({ kind: 'group', priority, count: of.length });
    for (const task of of) rows.push({ kind: 'task', task });
  }
  return rows;
}

/** Only the rows in view are in the page, so ten thousand tasks scroll like fifty. */
export function TaskList({ tasks, onOpen }: { tasks: readonly Task[]; onOpen: (id: string) => void }) {
  const { scope } = useScope();
  const corporate = scope.kind === 'corporate';
  const rows = useMemo(() => groupRows(tasks), [tasks]);
  const offsets = useMemo(() => {
    const out: number[] = [];
    let y = 0;
    for (const row of rows) {
      out.push(y);
      y += row.kind === 'group' ? GROUP_HEIGHT : ROW_HEIGHT;
    }
    out.push(y);
    return out;
  }, [rows]);
  const root = useRef<HTMLDivElement>(null);
  const view = usePageView(root);

  const total = offsets[offsets.length - 1] ?? 0;
  let first = 0;
  let lo = 0;
  let hi = rows.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if ((offsets[mid] ?? 0) <= view.top) {
      first = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  first = Math.max(0, first - OVERSCAN);
  let last = first;
  while (last < rows.length && (offsets[last] ?? 0) < view.top + view.height) last++;
  last = Math.min(rows.length, last + OVERSCAN);

  // Segments of consecutive rows of one priority, each its own table with its caption.
  const segments: { priority: TaskPriority; start: number; group: Row | null; tasks: Task[] }[] = [];
  for (let i = first; i < last; i++) {
    const row = rows[i]!;
    if (row.kind === 'group') segments.push({ priority: row.priority, start: i, group: row, tasks: [] });
    else {
      const current = segments[segments.length - 1];
      if (current && current.priority === row.task.priority) current.tasks.push(row.task);
      else segments.push({ priority: row.task.priority, start: i, group: null, tasks: [row.task] });
    }
  }

  return (
    <div className="task-list" ref={root}>
      <div style={{ height: total, position: 'relative' }}>
        <div style={{ position: 'absolute', top: offsets[first] ?? 0, left: 0, right: 0 }}>
          {segments.map((segment) => (
            // Keyed by priority: a segment stays mounted while it scrolls, only its edge rows change.
            <div key={segment.priority}>
              {segment.group && segment.group.kind === 'group' && (
                <h2 className="task-group__head" style={{ height: GROUP_HEIGHT - 32 }}>
                  <PriorityTag priority={segment.priority} /> <span className="badge">{segment.group.count}</span>{' '}
                  <span className="muted small">{PRIORITY_HINT[segment.priority]}</span>
                </h2>
              )}
              {segment.tasks.length > 0 && (
                <table className="table task-table">
                  <caption className="visually-hidden">Tareas de prioridad {PRIORITY_LABEL[segment.priority].toLowerCase()}</caption>
                  {/* Widths live on the columns: a segment that starts mid-group hides its header row. */}
                  <colgroup>
                    <col className="col-status" />
                    <col />
                    {corporate && <col className="col-company" />}
                    <col className="col-project" />
                    <col className="col-person" />
                    <col className="col-due" />
                    <col className="col-priority" />
                  </colgroup>
                  <thead className={segment.group ? undefined : 'visually-hidden'}>
                    <tr>
                      <th scope="col">Estado</th>
                      <th scope="col">Tarea</th>
                      {corporate && <th scope="col">Empresa</th>}
                      <th scope="col">Proyecto</th>
                      <th scope="col">Responsable</th>
                      <th scope="col">Vence</th>
                      <th scope="col">Prioridad</th>
                    </tr>
                  </thead>
                  <tbody>
                    {segment.tasks.map((t) => (
                      <TaskRow key={t.id} task={t} corporate={corporate} onOpen={onOpen} />
                    ))}
                  </tbody>
                </table>
              )}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

const TaskRow = memo(function TaskRow({ task: t, corporate, onOpen }: { task: Task; corporate: boolean; onOpen: (id: string) => void }) {
  const { me } = useScope();
  const company = corporate ? me.companies.find((c) => c.id === t.companyId) : undefined;
  const marks = t.requiresEvidence || t.subtaskCounts.total > 0 || !!t.deletedAt;
  return (
    <tr style={{ height: ROW_HEIGHT }}>
      <td>
        <StatusBadge status={t.status} />
      </td>
      <td>
        <button type="button" className="link-button task-title cell-main" title={t.title} onClick={() => onOpen(t.id)}>
          {t.title}
        </button>
        {marks && (
          <span className="cell-sub">
            {t.requiresEvidence && <span className="mark">Exige evidencia</span>}
            {t.subtaskCounts.total > 0 && (
              <span className="mark">
                {t.subtaskCounts.total - t.subtaskCounts.open}/{t.subtaskCounts.total}
              </span>
            )}
            {t.deletedAt && <span className="mark">En la papelera</span>}
          </span>
        )}
        <PendingEditMark taskId={t.id} />
      </td>
      {corporate && <td>{company && <CompanyChip name={company.name} color={company.uiColor} />}</td>}
      <td>{t.project ? <span title={t.project.name}>{t.project.code}</span> : '—'}</td>
      <td>
        {t.assignee ? (
          // Up to two lines: a long name wraps instead of being cut, the lost access mark after it.
          <span className="cell-wrap" title={t.assignee.displayName}>
            {t.assignee.displayName}
            {!t.assignee.hasAccess && (
              <>
                {' '}
                <span className="mark mark--warning">Sin acceso</span>
              </>
            )}
          </span>
        ) : (
          <span className="muted">Sin responsable</span>
        )}
      </td>
      <td>
        <span className="cell-main">{formatDue(t.dueAt, t.dueAllDay)}</span>
        {t.isOverdue && <span className="cell-sub text-danger"> (vencida)</span>}
      </td>
      <td>
        <PriorityTag priority={t.priority} />
      </td>
    </tr>
  );
});
