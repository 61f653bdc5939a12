import { Lock } from 'lucide-react';
import type { CSSProperties } from 'react';
import type { MeCompany } from '../../../lib/session.ts';
import { accessibleName, displayTitle, KIND_LABEL, timeText, type CalendarEvent } from '../model.ts';

export const NO_ACCESS_COLOR = '#64748b';

/** One event as a card: its company's colour, its state in words, and a name that says it all. */
export function EventCard({
  event,
  company,
  day,
  dense = false,
  corporate,
  style,
  onOpen,
}: {
  event: CalendarEvent;
  company: MeCompany | undefined;
  day?: string;
  dense?: boolean;
  corporate: boolean;
  style?: CSSProperties;
  onOpen: (id: string) => void;
}) {
  const hidden = event.detailsHidden;
  const color = hidden ? NO_ACCESS_COLOR : (company?.uiColor ?? NO_ACCESS_COLOR);
  const classes = [
    'agenda-card',
    hidden && 'agenda-card--hidden',
    event.status === 'tentative' && 'agenda-card--tentative',
    event.status === 'cancelled' && 'agenda-card--cancelled',
    dense && 'agenda-card--dense',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <button
      type="button"
      className={classes}
      style={{ ...style, '--agenda-color': color } as CSSProperties}
      aria-label={accessibleName(event, company?.name, day)}
      onClick={() => onOpen(event.id)}
    >
      <span className="agenda-card__title">
        {hidden && <Lock size={12} aria-hidden="true" />} {displayTitle(event)}
      </span>
      {!dense && (
        <span className="agenda-card__meta">
          {timeText(event, day)}
          {!event.allDay && !hidden && ` · ${KIND_LABEL[event.kind]}`}
          {event.status === 'cancelled' && ' · Cancelado'}
        </span>
      )}
      {!dense && corporate && (
        <span className="agenda-chip" style={{ color: company ? undefined : NO_ACCESS_COLOR }}>
          {company?.name ?? 'Empresa sin acceso'}
        </span>
      )}
    </button>
  );
}
