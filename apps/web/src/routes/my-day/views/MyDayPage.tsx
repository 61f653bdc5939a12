import { useQuery } from '@tanstack/react-query';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useId } from 'react';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Alert } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage, showsError } from '../../../lib/errors.ts';
import { addDays, greeting, todayInZone } from '../../../lib/format.ts';
import { realDate } from '../../../lib/search.ts';
import { firstName } from '../../../lib/session.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { dayQuery } from '../api.ts';
import { businessDate, relativeTime, type MyDay } from '../model.ts';
import type { MyDaySearch } from '../routes.ts';
import '../my-day.css';
import { DayCards } from './cards.tsx';

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The summary line: only the parts whose section the server answered. */
export function summaryLine(day: Pick<MyDay, 'sections' | 'counts'>): string {
  const parts: string[] = [];
  const ok = (name: keyof MyDay['sections']) => day.sections[name]?.status === 'ok';
  if (ok('agenda')) parts.push(plural(day.counts.agenda ?? 0, 'evento', 'eventos'));
  if (ok('overdue')) parts.push(plural(day.counts.overdue ?? 0, 'tarea vencida', 'tareas vencidas'));
  if (ok('approvalsInbox')) parts.push(plural(day.counts.approvalsPending ?? 0, 'aprobación', 'aprobaciones'));
  if (ok('alerts')) parts.push(plural(day.counts.alerts ?? 0, 'alerta', 'alertas'));
  return parts.length ? parts.join(', ') : 'Sin pendientes que mostrar.';
}

export function MyDayPage() {
  const { me, scope, key, label } = useScope();
  const search = useSearch({ strict: false }) as MyDaySearch;
  const navigate = useNavigate();
  const today = todayInZone();
  const day = realDate(search.fecha) ?? today;
  const mine = search.solo === 'mias';
  const query = useQuery(dayQuery(key, day, mine));
  const connected = useStore(connectionStore);
  const ids = useId();

  const go = (next: { fecha?: string; solo?: 'mias' }) =>
    void navigate({ to: '.', search: { ...(next.fecha && next.fecha !== today ? { fecha: next.fecha } : {}), ...(next.solo ? { solo: next.solo } : {}) } as never, replace: true });
  const headline = businessDate(day) + (day === today ? ' (hoy)' : '');
  const companyName = scope.kind === 'company' ? scope.company.name : null;

  return (
    <div className="my-day stack">
      <header className="my-day__head">
        <h1 className="visually-hidden">Mi día</h1>
        <p className="muted">{headline.charAt(0).toUpperCase() + headline.slice(1)}</p>
        <p className="page-header__title">
          {greeting()}, {firstName(me.user.displayName)}.
        </p>
        <p>
          {scope.kind === 'company' ? `Estás viendo ${label}.` : 'Estás viendo Corporativo: la suma de las empresas a las que tienes acceso.'}
        </p>
        <div className="actions" role="group" aria-label="Cambiar de día">
          <button type="button" className="button button--outline button--small" onClick={() => go({ fecha: addDays(day, -1), solo: search.solo })}>
            Día anterior
          </button>
          <button type="button" className="button button--outline button--small" aria-pressed={day === today} onClick={() => go({ solo: search.solo })}>
            Hoy
          </button>
          <button type="button" className="button button--outline button--small" onClick={() => go({ fecha: addDays(day, 1), solo: search.solo })}>
            Día siguiente
          </button>
          <label className="visually-hidden" htmlFor={`${ids}-date`}>
            Fecha
          </label>
          <DateField
            id={`${ids}-date`}
            value={day}
            onChange={(value) => {
              const chosen = realDate(value);
              if (chosen) go({ fecha: chosen, solo: search.solo });
            }}
          />
          <label className="check">
            <input type="checkbox" role="switch" checked={mine} onChange={(e) => go({ fecha: day, solo: e.target.checked ? 'mias' : undefined })} />
            Solo mis tareas
          </label>
        </div>
        {query.data && (
          <p aria-live="polite" className="my-day__summary">
            {summaryLine(query.data)}
          </p>
        )}
        {query.data && !query.data.isToday && <Alert tone="info">Estás viendo otro día; los estados son los actuales.</Alert>}
        {query.data && !connected && (
          <Alert tone="warning">
            Sin conexión: se muestra lo guardado en este equipo ({relativeTime(query.data.generatedAt)}); puede estar desactualizado.
          </Alert>
        )}
      </header>
      {showsError(query) ? (
        <div className="alert alert--danger" role="status">
          <div className="alert__body">
            <p className="alert__title">No se pudo cargar Mi día</p>
            <p className="alert__text">{errorMessage(query.error, companyName)}</p>
          </div>
          <button type="button" className="button button--outline button--small" aria-label="Reintentar cargar Mi día" onClick={() => void query.refetch()}>
            Reintentar
          </button>
        </div>
      ) : (
        <DayCards day={query.data} loading={query.isPending} shownDay={day} onRetry={() => void query.refetch()} />
      )}
    </div>
  );
}
