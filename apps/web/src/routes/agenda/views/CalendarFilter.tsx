import { toggleCalendar, type CalendarDto } from '../model.ts';

/** One check box per calendar, each in its colour; nothing chosen means every calendar. */
export function CalendarFilter({
  calendars,
  selected,
  onChange,
}: {
  calendars: readonly CalendarDto[];
  selected: readonly string[] | undefined;
  onChange: (next: string[] | undefined) => void;
}) {
  if (calendars.length === 0) return null;
  const all = calendars.map((c) => c.id);
  return (
    <fieldset className="agenda-filter">
      <legend>Calendarios:</legend>
      {calendars.map((c) => (
        <label key={c.id} className="agenda-filter__item">
          <input type="checkbox" checked={!selected || selected.includes(c.id)} onChange={() => onChange(toggleCalendar(selected, all, c.id))} />
          <span className="agenda-filter__swatch" style={{ background: c.color }} aria-hidden="true" />
          {c.name}
          {c.access.viaDelegation && ' (delegada)'}
        </label>
      ))}
    </fieldset>
  );
}
