import { useDeferredValue, useLayoutEffect, useMemo, useRef } from 'react';
import { formatDayHeader, todayInZone } from '../../../lib/format.ts';
import type { MeCompany } from '../../../lib/session.ts';
import { daysOf, HOUR_PX, isAllDayEvent, layoutDay, type CalendarEvent } from '../model.ts';
import { EventCard } from './EventCard.tsx';

const NONE: readonly CalendarEvent[] = [];
const HOURS = Array.from({ length: 23 }, (_, i) => `${String(i + 1).padStart(2, '0')}:00`);

/** The week (or one day) as hour rows of 44 px, opened at 07:00, with the all-day strip above. */
export function WeekGrid({
  days,
  events,
  companies,
  corporate,
  onOpen,
}: {
  days: readonly string[];
  events: readonly CalendarEvent[];
  companies: ReadonlyMap<string, MeCompany>;
  corporate: boolean;
  onOpen: (id: string) => void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const today = todayInZone();
  // A week of thousands of cards is rendered as a transition, which yields to input between slices.
  const deferred = useDeferredValue(events, NONE);
  const byDay = useMemo(() => {
    const timed = new Map<string, CalendarEvent[]>(days.map((d) => [d, []]));
    const allDay = new Map<string, CalendarEvent[]>(days.map((d) => [d, []]));
    for (const e of deferred) {
      const target = isAllDayEvent(e) ? allDay : timed;
      for (const d of daysOf(e)) target.get(d)?.push(e);
    }
    return { timed, allDay };
  }, [days, deferred]);
  const hasAllDay = days.some((d) => (byDay.allDay.get(d)?.length ?? 0) > 0);

  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 7 * HOUR_PX;
  }, [days.length]);

  const columns = { gridTemplateColumns: `3.5rem repeat(${days.length}, minmax(0, 1fr))` };
  return (
    <div className="agenda-grid" role="region" aria-label={days.length === 1 ? 'Día' : 'Semana'}>
      <div className="agenda-grid__head" style={columns}>
        <span />
        {days.map((d) => (
          <span key={d} className={`agenda-grid__day${d === today ? ' agenda-grid__day--today' : ''}`} aria-current={d === today ? 'date' : undefined}>
            {formatDayHeader(d)}
            {d === today && <span className="visually-hidden"> (hoy)</span>}
          </span>
        ))}
      </div>
      {hasAllDay && (
        <div className="agenda-grid__allday" style={columns}>
          <span className="agenda-grid__label">Todo el día</span>
          {days.map((d) => (
            <div key={d} className="agenda-grid__allday-cell">
              {byDay.allDay.get(d)!.map((e) => (
                <EventCard key={e.id} event={e} company={companies.get(e.companyId)} day={d} dense corporate={corporate} onOpen={onOpen} />
              ))}
            </div>
          ))}
        </div>
      )}
      <div className="agenda-grid__scroll" ref={scroller} tabIndex={0} aria-label="Horas del día">
        <div className="agenda-grid__body" style={{ ...columns, height: 24 * HOUR_PX }}>
          <div className="agenda-grid__hours">
            {HOURS.map((h, i) => (
              <span key={h} style={{ top: (i + 1) * HOUR_PX }}>
                {h}
              </span>
            ))}
          </div>
          {days.map((d) => (
            <DayColumn key={d} day={d} today={d === today} events={byDay.timed.get(d)!} companies={companies} corporate={corporate} onOpen={onOpen} />
          ))}
        </div>
      </div>
    </div>
  );
}

function DayColumn({
  day,
  today,
  events,
  companies,
  corporate,
  onOpen,
}: {
  day: string;
  today: boolean;
  events: CalendarEvent[];
  companies: ReadonlyMap<string, MeCompany>;
  corporate: boolean;
  onOpen: (id: string) => void;
}) {
  const placed = useMemo(() => layoutDay(events, day), [events, day]);
  return (
    <div className={`agenda-grid__column${today ? ' agenda-grid__column--today' : ''}`} data-day={day}>
      {placed.map((p) => (
        <EventCard
          key={p.event.id}
          event={p.event}
          company={companies.get(p.event.companyId)}
          day={day}
          dense={p.dense}
          corporate={corporate}
          onOpen={onOpen}
          style={{
            position: 'absolute',
            top: p.top,
            height: p.height,
            left: `${(p.lane / p.lanes) * 100}%`,
            width: `${100 / p.lanes}%`,
          }}
        />
      ))}
    </div>
  );
}
