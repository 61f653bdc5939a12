import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { PageHeader } from '../../../components/elements.tsx';
import { ForbiddenView } from '../../../components/frame/views.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { showsError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { calendarsQuery } from '../api.ts';
import { CALENDAR_KIND_LABEL, type CalendarDto } from '../model.ts';
import '../agenda.css';
import { CalendarDialog } from './CalendarDialog.tsx';
import { Delegations } from './Delegations.tsx';

export function accessText(c: CalendarDto, userId: string): string {
  const parts = [
    c.kind === 'personal' && c.ownerUserId === userId
      ? 'Dueño'
      : c.access.viaDelegation
        ? c.access.canWrite
          ? 'Delegada: gestionar'
          : 'Delegada: consulta'
        : c.access.canWrite
          ? 'Escritura'
          : 'Consulta',
  ];
  if (c.access.viaDelegation && c.access.canSeePrivate) parts.push('ve privados');
  if (c.isMaster) parts.push('Maestro');
  return parts.join(' · ');
}

export function CalendarsPage() {
  const { me, scope, key, can } = useScope();
  const calendars = useQuery({ ...calendarsQuery(key), enabled: can('calendar', 'read') });
  const [editing, setEditing] = useState<CalendarDto | 'new' | null>(null);
  if (!can('calendar', 'read')) return <ForbiddenView />;
  const own = calendars.data?.find((c) => c.kind === 'personal' && c.ownerUserId === me.user.id);
  const company = (id: string | null) => (id ? (me.companies.find((c) => c.id === id)?.name ?? 'Empresa sin acceso') : '—');
  return (
    <div className="stack agenda">
      <PageHeader
        title="Calendarios"
        description="Personales, compartidos y de empresa. La sincronización con Google o Microsoft llegará en una entrega posterior."
        actions={
          <>
            <Link to="/c/$scope/agenda" params={{ scope: scope.slug }} className="button button--outline">
              Volver a la agenda
            </Link>
            {can('calendar', 'admin') && (
              <button type="button" className="button button--primary" onClick={() => setEditing('new')}>
                <Plus size={16} aria-hidden="true" /> Nuevo calendario
              </button>
            )}
          </>
        }
      />
      {showsError(calendars) ? (
        <QueryError error={calendars.error} onRetry={() => void calendars.refetch()} />
      ) : (
        <div className="table-wrap">
          <table className="table">
            <caption>Calendarios visibles</caption>
            <thead>
              <tr>
                <th scope="col">Calendario</th>
                <th scope="col">Tipo</th>
                <th scope="col">Empresa</th>
                <th scope="col">Dueño</th>
                <th scope="col">Acceso</th>
                <th scope="col">
                  <span className="visually-hidden">Acciones</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {(calendars.data ?? []).map((c) => (
                <tr key={c.id}>
                  <td>
                    <span className="agenda-filter__swatch" style={{ background: c.color }} aria-hidden="true" /> {c.name}
                  </td>
                  <td>{CALENDAR_KIND_LABEL[c.kind]}</td>
                  <td>{company(c.companyId)}</td>
                  <td>{c.ownerName ?? '—'}</td>
                  <td>{accessText(c, me.user.id)}</td>
                  <td>
                    {c.access.canManage && (
                      <button type="button" className="button button--ghost button--small" onClick={() => setEditing(c)}>
                        Editar
                      </button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {own && <Delegations calendar={own} />}
      {editing && <CalendarDialog calendar={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
    </div>
  );
}
