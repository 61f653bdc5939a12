import { ArrowDown, ArrowUp, ChevronsUp, Minus, type LucideIcon } from 'lucide-react';
import { useId, useRef, type KeyboardEvent } from 'react';
import { DateField, TimeField } from '../../../components/DateTimeFields.tsx';
import { Badge } from '../../../components/elements.tsx';
import { usePendingOf } from '../../../lib/offline/controller.ts';
import { updateTask } from '../offline.ts';
import { PRIORITIES, PRIORITY_LABEL, STATUS_LABEL, STATUS_TONE, type TaskPriority, type TaskStatus } from '../model.ts';

export const PRIORITY_ICON: Record<TaskPriority, LucideIcon> = { urgent: ChevronsUp, high: ArrowUp, medium: Minus, low: ArrowDown };

export function StatusBadge({ status }: { status: TaskStatus }) {
  return <Badge tone={STATUS_TONE[status]}>{STATUS_LABEL[status]}</Badge>;
}

/** A task's edits kept on this device and not yet sent: the row already shows them. */
export function PendingEditMark({ taskId }: { taskId: string }) {
  const queued = usePendingOf(updateTask, (p) => p.taskId === taskId);
  return queued.length > 0 ? <span className="mark mark--warning">Por enviar</span> : null;
}

/** Icon and word together: urgent and high are never told by colour alone. */
export function PriorityTag({ priority }: { priority: TaskPriority }) {
  const Icon = PRIORITY_ICON[priority];
  return (
    <span className={`priority priority--${priority}`}>
      <Icon size={14} aria-hidden="true" />
      {PRIORITY_LABEL[priority]}
    </span>
  );
}

export function CompanyChip({ name, color }: { name: string; color?: string | null }) {
  return (
    <span className="company-chip">
      <span className="company-chip__dot" style={{ background: color ?? 'var(--muted, #888)' }} aria-hidden="true" />
      {name}
    </span>
  );
}

/** Radio group of the four priorities; arrows move the choice, wrapping around. */
export function PriorityPicker({
  value,
  onChange,
  disabled = false,
  label = 'Prioridad',
}: {
  value: TaskPriority;
  onChange: (p: TaskPriority) => void;
  disabled?: boolean;
  label?: string;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  function onKey(e: KeyboardEvent, index: number) {
    const step = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    const next = (index + step + PRIORITIES.length) % PRIORITIES.length;
    refs.current[next]?.focus();
    onChange(PRIORITIES[next]!);
  }
  return (
    <div role="radiogroup" aria-label={label} className="priority-picker">
      {PRIORITIES.map((p, i) => {
        const Icon = PRIORITY_ICON[p];
        const checked = p === value;
        return (
          <button
            key={p}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={checked ? 0 : -1}
            disabled={disabled}
            className={`priority-picker__option priority--${p}${checked ? ' is-checked' : ''}`}
            onClick={() => onChange(p)}
            onKeyDown={(e) => onKey(e, i)}
          >
            <Icon size={14} aria-hidden="true" />
            {PRIORITY_LABEL[p]}
          </button>
        );
      })}
    </div>
  );
}

export interface DueInput {
  date: string;
  time: string;
}

/** Due day and optional time of a task form; a time needs a day, so clearing the day clears it. */
export function DueFields({
  value,
  onChange,
  disabled = false,
  hint,
}: {
  value: DueInput;
  onChange: (next: DueInput) => void;
  disabled?: boolean;
  hint?: string;
}) {
  const ids = useId();
  return (
    <div className="field-row">
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-date`}>
          Vence
        </label>
        <DateField
          id={`${ids}-date`}
          value={value.date}
          disabled={disabled}
          describedBy={hint ? `${ids}-date-hint` : undefined}
          onChange={(date) => onChange({ date, time: date ? value.time : '' })}
        />
        {hint && (
          <p className="field__hint" id={`${ids}-date-hint`}>
            {hint}
          </p>
        )}
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-time`}>
          Hora (opcional)
        </label>
        <TimeField id={`${ids}-time`} value={value.time} disabled={disabled || !value.date} onChange={(time) => onChange({ date: value.date, time })} />
      </div>
    </div>
  );
}
