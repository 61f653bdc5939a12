import { useQuery } from '@tanstack/react-query';
import { EmptyState } from '../../../components/elements.tsx';
import { addDays, formatDateTimeShort, localDateOf, localInputToIso } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { eventsQuery } from '../api.ts';
import { displayTitle, type AgendaView, type CalendarEvent } from '../model.ts';

/** What an empty period says: the filter hid everything, or the next 60 days have something to offer. */
export function AgendaEmpty({
  view,
  rangeEnd,
  anyEvents,
  canCreate,
  filter,
  onNew,
  onShowAll,
  onPick,
}: {
  view: AgendaView;
  rangeEnd: string;
  anyEvents: boolean;
  canCreate: boolean;
  filter: (events: readonly CalendarEvent[]) => CalendarEvent[];
  onNew: () => void;
  onShowAll: () => void;
  onPick: (e: CalendarEvent) => void;
}) {
  const { scope, key, me } = useScope();
  const period = view === 'dia' ? 'en este día' : 'en esta semana';
  const until = localInputToIso(`${addDays(localDateOf(rangeEnd), 60)}T00:00`);
  const next = useQuery(eventsQuery(key, rangeEnd, until, !anyEvents));
  if (anyEvents)
    return (
      <EmptyState
        title={`Ningún calendario seleccionado tiene eventos ${period}`}
        action={
          <button type="button" className="button button--outline" onClick={onShowAll}>
            Mostrar todos los calendarios
          </button>
        }
      />
    );
  const upcoming = filter(next.data ?? []).filter((e) => e.status !== 'cancelled').slice(0, 5);
  const company = (id: string) => me.companies.find((c) => c.id === id)?.name;
  return (
    <EmptyState
      title={view === 'dia' ? 'No hay eventos en este día' : 'No hay eventos en esta semana'}
      text={
        upcoming.length > 0 ? (
          <>
            Lo próximo en la agenda:
            <ul className="plain-list">
              {upcoming.map((e) => (
                <li key={e.id}>
                  <button type="button" className="link-button" onClick={() => onPick(e)}>
                    {`${displayTitle(e)}, ${formatDateTimeShort(e.startsAt)}${scope.kind === 'corporate' && company(e.companyId) ? ` · ${company(e.companyId)}` : ''}`}
                  </button>
                </li>
              ))}
            </ul>
          </>
        ) : (
          'Un espacio libre en la agenda.'
        )
      }
      action={
        canCreate ? (
          <button type="button" className="button button--primary" onClick={onNew}>
            Nuevo evento
          </button>
        ) : undefined
      }
    />
  );
}
