import { Lock } from 'lucide-react';
import { Badge } from '../../../components/elements.tsx';
import { formatLongDay } from '../../../lib/format.ts';
import type { MeCompany } from '../../../lib/session.ts';
import { displayTitle, groupByDay, KIND_LABEL, STATUS_LABEL, STATUS_TONE, timeText, type CalendarEvent } from '../model.ts';
import { NO_ACCESS_COLOR } from './EventCard.tsx';

/** One table per day of the range that has events; an event appears on every day it touches. */
export function ListView({
  days,
  events,
  companies,
  onOpen,
}: {
  days: readonly string[];
  events: readonly CalendarEvent[];
  companies: ReadonlyMap<string, MeCompany>;
  onOpen: (id: string) => void;
}) {
  return (
    <div className="stack agenda-list">
      {groupByDay(events, days).map(({ day, events: list }) => (
        <section key={day} className="agenda-list__day" aria-labelledby={`agenda-dia-${day}`}>
          <h2 id={`agenda-dia-${day}`} className="agenda-list__heading">
            {formatLongDay(day)}
          </h2>
          <div className="table-wrap">
            <table className="table">
              <thead>
                <tr>
                  <th scope="col">Hora</th>
                  <th scope="col">Empresa</th>
                  <th scope="col">Título</th>
                  <th scope="col">Tipo</th>
                  <th scope="col">Responsable</th>
                  <th scope="col">Estado</th>
                </tr>
              </thead>
              <tbody>
                {list.map((e) => {
                  const company = companies.get(e.companyId);
                  return (
                    <tr key={e.id}>
                      <td className="nowrap">{timeText(e, day)}</td>
                      <td style={company ? undefined : { color: NO_ACCESS_COLOR }}>{company?.name ?? 'Empresa sin acceso'}</td>
                      <td>
                        <button type="button" className={`link-button${e.status === 'cancelled' ? ' agenda-struck' : ''}`} onClick={() => onOpen(e.id)}>
                          {e.detailsHidden && <Lock size={12} aria-hidden="true" />} {displayTitle(e)}
                        </button>
                      </td>
                      <td>{e.detailsHidden ? 'Privado' : KIND_LABEL[e.kind]}</td>
                      <td>{e.responsibleName ?? '—'}</td>
                      <td>
                        <Badge tone={STATUS_TONE[e.status]}>{STATUS_LABEL[e.status]}</Badge>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </section>
      ))}
    </div>
  );
}
