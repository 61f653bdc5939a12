import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { Popover } from 'radix-ui';
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import {
  addDays,
  addMonths,
  formatDayInput,
  formatLongDay,
  formatMonthYear,
  parseDayInput,
  parseTimeInput,
  todayInZone,
  weekdayIndex,
} from '../lib/format.ts';
import { DAY_ERROR, TIME_ERROR } from '../lib/form.ts';

// The browser's own date and time inputs follow the machine's language (12/15/2026, 3:30 PM);
// these fields always read and write dd/mm/aaaa and 24-hour hh:mm, and hand ISO values to forms.

interface FieldProps {
  id?: string;
  /** ISO value (yyyy-mm-dd or HH:MM), "" when empty, or the text of a failed entry as given back. */
  value: string;
  /**
   * Called when an entry is complete: on leaving the field, on Enter, on a whole dd/mm/aaaa or
   * hh:mm, or on a day picked in the calendar. Gives the ISO value, "" when emptied, or the typed
   * text when it is not a real date or time, so the form refuses it instead of dropping it.
   */
  onChange: (value: string) => void;
  disabled?: boolean;
  /** Accessible name when no visible label points at the field. */
  label?: string;
  describedBy?: string;
}

/** One typed entry: the text the person sees, committed to the form's value when complete. */
function useTypedValue(value: string, show: (value: string) => string, parse: (text: string) => string | null, onChange: (value: string) => void) {
  const [text, setText] = useState(() => show(value) || value);
  const [invalid, setInvalid] = useState(false);
  const last = useRef(value);

  // A value set from outside (a reset form, another day chosen) replaces what is shown.
  useEffect(() => {
    if (value === last.current) return;
    last.current = value;
    setText(show(value) || value);
    setInvalid(false);
  }, [value, show]);

  function emit(next: string) {
    if (next === last.current) return;
    last.current = next;
    onChange(next);
  }

  function commit(raw: string = text) {
    const typed = raw.trim();
    if (!typed) {
      setInvalid(false);
      setText('');
      return emit('');
    }
    const parsed = parse(typed);
    if (parsed === null) {
      setInvalid(true);
      return emit(typed);
    }
    setInvalid(false);
    setText(show(parsed));
    emit(parsed);
  }

  return { text, setText, invalid, commit };
}

const COMPLETE_DAY = /^\d{2}\/\d{2}\/\d{4}$/;
const COMPLETE_TIME = /^\d{2}:\d{2}$/;

/** Slashes after the day and the month while typing forward; deleting is left alone. */
function maskDay(next: string, previous: string): string {
  if (next.length <= previous.length) return next;
  if (/^\d{8}$/.test(next)) return `${next.slice(0, 2)}/${next.slice(2, 4)}/${next.slice(4)}`;
  if (/^\d{2}$/.test(next) || /^\d{1,2}\/\d{2}$/.test(next)) return `${next}/`;
  return next;
}

function maskTime(next: string, previous: string): string {
  if (next.length <= previous.length) return next;
  if (/^\d{4}$/.test(next)) return `${next.slice(0, 2)}:${next.slice(2)}`;
  if (/^([01]\d|2[0-3])$/.test(next)) return `${next}:`;
  return next;
}

/** The text box both fields share: masked while typing, read when complete, on leaving and on Enter. */
function TypedInput({
  id,
  typed: { text, setText, invalid, commit },
  mask,
  complete,
  placeholder,
  maxLength,
  className,
  disabled,
  label,
  describedBy,
}: {
  id?: string;
  typed: ReturnType<typeof useTypedValue>;
  mask: (next: string, previous: string) => string;
  complete: RegExp;
  placeholder: string;
  maxLength: number;
  className: string;
  disabled: boolean;
  label?: string;
  describedBy?: string;
}) {
  return (
    <input
      id={id}
      type="text"
      inputMode="numeric"
      autoComplete="off"
      placeholder={placeholder}
      maxLength={maxLength}
      className={className}
      value={text}
      disabled={disabled}
      aria-label={label}
      aria-invalid={invalid || undefined}
      aria-describedby={describedBy}
      onChange={(e) => {
        const next = mask(e.target.value, text);
        setText(next);
        if (complete.test(next)) commit(next);
      }}
      onBlur={() => commit()}
      onKeyDown={(e) => {
        // Before the form sees Enter, so what was typed is what gets sent.
        if (e.key === 'Enter') commit();
      }}
    />
  );
}

/** A day typed as dd/mm/aaaa, with a calendar to pick it; the value is the ISO date. */
export function DateField({ id, value, onChange, disabled = false, label, describedBy }: FieldProps) {
  const ids = useId();
  const inputId = id ?? `${ids}-input`;
  const typed = useTypedValue(value, formatDayInput, parseDayInput, onChange);
  const { text, invalid, commit } = typed;
  const [open, setOpen] = useState(false);
  const described = [describedBy, invalid ? `${ids}-error` : null].filter(Boolean).join(' ') || undefined;
  const picked = parseDayInput(text) ?? (/^\d{4}-\d{2}-\d{2}$/.test(value) ? value : null);

  return (
    <div className="date-field">
      <div className="date-field__row">
        <TypedInput
          id={inputId}
          typed={typed}
          mask={maskDay}
          complete={COMPLETE_DAY}
          placeholder="dd/mm/aaaa"
          maxLength={10}
          className="date-field__input"
          disabled={disabled}
          label={label}
          describedBy={described}
        />
        <Popover.Root open={open} onOpenChange={setOpen} modal>
          <Popover.Trigger asChild>
            <button
              type="button"
              className="button button--outline button--icon date-field__button"
              disabled={disabled}
              aria-label={label ? `Abrir calendario de ${label}` : 'Abrir calendario'}
            >
              <CalendarDays size={16} aria-hidden="true" />
            </button>
          </Popover.Trigger>
          <Popover.Portal>
            <Popover.Content
              className="calendar"
              align="end"
              sideOffset={4}
              collisionPadding={8}
              role="dialog"
              aria-label="Elegir fecha"
              onOpenAutoFocus={(e) => {
                // Into the grid, on the chosen day (or today), not on the month buttons.
                e.preventDefault();
                (e.currentTarget as HTMLElement | null)?.querySelector<HTMLElement>('[data-day][tabindex="0"]')?.focus();
              }}
            >
              <Calendar
                selected={picked}
                onPick={(day) => {
                  setOpen(false);
                  commit(formatDayInput(day));
                }}
              />
            </Popover.Content>
          </Popover.Portal>
        </Popover.Root>
      </div>
      {invalid && (
        <p className="field__hint text-danger" id={`${ids}-error`}>
          {DAY_ERROR}
        </p>
      )}
    </div>
  );
}

const WEEKDAYS = [
  ['lu', 'lunes'],
  ['ma', 'martes'],
  ['mi', 'miércoles'],
  ['ju', 'jueves'],
  ['vi', 'viernes'],
  ['sá', 'sábado'],
  ['do', 'domingo'],
] as const;

/** The weeks (Monday first) of the month of a date; days of other months are empty cells. */
function monthWeeks(date: string): (string | null)[][] {
  const first = `${date.slice(0, 8)}01`;
  const next = addMonths(first, 1);
  const cells: (string | null)[] = Array.from({ length: weekdayIndex(first) }, () => null);
  for (let day = first; day < next; day = addDays(day, 1)) cells.push(day);
  while (cells.length % 7) cells.push(null);
  return Array.from({ length: cells.length / 7 }, (_, i) => cells.slice(i * 7, i * 7 + 7));
}

/** A month grid: arrows move by day and week, Home and End to the week's ends, Page Up and Page Down by month (with Shift, by year), Enter picks. */
function Calendar({ selected, onPick }: { selected: string | null; onPick: (day: string) => void }) {
  const ids = useId();
  const today = todayInZone();
  const [focused, setFocused] = useState(selected ?? today);
  const grid = useRef<HTMLTableElement>(null);

  // Every key moves focus with the day (opening puts it on the chosen day).
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) grid.current?.querySelector<HTMLButtonElement>(`[data-day="${focused}"]`)?.focus();
    opened.current = true;
  }, [focused]);

  function onKey(e: KeyboardEvent) {
    const step: Record<string, () => string> = {
      ArrowLeft: () => addDays(focused, -1),
      ArrowRight: () => addDays(focused, 1),
      ArrowUp: () => addDays(focused, -7),
      ArrowDown: () => addDays(focused, 7),
      Home: () => addDays(focused, -weekdayIndex(focused)),
      End: () => addDays(focused, 6 - weekdayIndex(focused)),
      PageUp: () => addMonths(focused, e.shiftKey ? -12 : -1),
      PageDown: () => addMonths(focused, e.shiftKey ? 12 : 1),
    };
    const to = step[e.key];
    if (to) {
      e.preventDefault();
      setFocused(to());
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onPick(focused);
    }
  }

  return (
    <div className="calendar__body">
      <div className="calendar__head">
        <button type="button" className="button button--ghost button--icon" aria-label="Mes anterior" onClick={() => setFocused(addMonths(focused, -1))}>
          <ChevronLeft size={16} aria-hidden="true" />
        </button>
        <h2 className="calendar__title" id={`${ids}-month`} aria-live="polite">
          {formatMonthYear(focused)}
        </h2>
        <button type="button" className="button button--ghost button--icon" aria-label="Mes siguiente" onClick={() => setFocused(addMonths(focused, 1))}>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
      </div>
      <table className="calendar__grid" role="grid" aria-labelledby={`${ids}-month`} ref={grid} onKeyDown={onKey}>
        <thead>
          <tr>
            {WEEKDAYS.map(([short, long]) => (
              <th key={short} scope="col" abbr={long}>
                {short}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {monthWeeks(focused).map((week, i) => (
            <tr key={i}>
              {week.map((day, j) =>
                day ? (
                  <td key={day} aria-selected={day === selected}>
                    <button
                      type="button"
                      className="calendar__day"
                      data-day={day}
                      tabIndex={day === focused ? 0 : -1}
                      aria-label={formatLongDay(day)}
                      aria-current={day === today ? 'date' : undefined}
                      onClick={() => onPick(day)}
                    >
                      {Number(day.slice(8))}
                    </button>
                  </td>
                ) : (
                  <td key={`empty-${j}`} />
                ),
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** A time of day typed as hh:mm on a 24-hour clock; the value is HH:MM. */
export function TimeField({ id, value, onChange, disabled = false, label, describedBy }: FieldProps) {
  const ids = useId();
  const typed = useTypedValue(value, showTime, parseTimeInput, onChange);
  const { invalid } = typed;
  const described = [describedBy, invalid ? `${ids}-error` : null].filter(Boolean).join(' ') || undefined;
  return (
    <div className="date-field">
      <TypedInput
        id={id}
        typed={typed}
        mask={maskTime}
        complete={COMPLETE_TIME}
        placeholder="hh:mm"
        maxLength={5}
        className="date-field__input time-field__input"
        disabled={disabled}
        label={label}
        describedBy={described}
      />
      {invalid && (
        <p className="field__hint text-danger" id={`${ids}-error`}>
          {TIME_ERROR}
        </p>
      )}
    </div>
  );
}

const showTime = (value: string) => (/^\d{2}:\d{2}$/.test(value) ? value : '');
