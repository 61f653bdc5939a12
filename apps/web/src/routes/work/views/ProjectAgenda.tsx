import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { EmptyState, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { addDays, formatDateTime, formatLongDay, formatTime, localDateOf, localInputToIso, todayInZone } from '../../../lib/format.ts';
import { projectEventsQuery } from '../../agenda/api.ts';
import type { CalendarEvent } from '../../agenda/model.ts';
import type { ProjectDetail } from '../projects-model.ts';

const dayStart = (date: string) => localInputToIso(`${date}T00:00`);

function when(e: CalendarEvent): string {
  const time = e.allDay ? `${formatLongDay(e.startDate ?? localDateOf(e.startsAt))} · todo el día` : `${formatDateTime(e.startsAt)} – ${formatTime(e.endsAt)}`;
  return `${time}${e.status === 'cancelled' ? ' · cancelado' : ''}${e.responsibleName ? ` · ${e.responsibleName}` : ''}`;
}

/** The project's events from a week ago to eight weeks ahead, each opening in the company's agenda. */
export function ProjectAgenda({ project, companySlug, canSchedule }: { project: ProjectDetail; companySlug: string; canSchedule: boolean }) {
  const today = todayInZone();
  const events = useQuery(projectEventsQuery(project.companyId, project.id, dayStart(addDays(today, -7)), dayStart(addDays(today, 54))));
  return (
    <section className="stack" aria-labelledby="project-agenda-title">
      <h2 id="project-agenda-title">Agenda</h2>
      <p className="muted">Eventos ligados al proyecto de la semana pasada a las próximas ocho semanas.</p>
      {canSchedule && (
        <Link to="/c/$scope/agenda" params={{ scope: companySlug }} search={{ nuevo: 1, proyecto: project.id } as never} className="button button--outline">
          Agendar para este proyecto
        </Link>
      )}
      {events.isPending ? (
        <Skeleton height="3rem" label="Cargando los eventos del proyecto" />
      ) : events.isError ? (
        <QueryError error={events.error} onRetry={() => void events.refetch()} />
      ) : events.data.length === 0 ? (
        <EmptyState title="No hay eventos ligados en estas fechas." />
      ) : (
        <ul className="stack">
          {events.data.map((e) => (
            <li key={e.id}>
              <Link to="/c/$scope/agenda" params={{ scope: companySlug }} search={{ evento: e.id } as never}>
                {e.title}
              </Link>
              <span className="muted small"> {when(e)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
