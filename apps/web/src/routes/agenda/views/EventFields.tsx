import { useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { useId } from 'react';
import { DateField, TimeField } from '../../../components/DateTimeFields.tsx';
import { ClientSelector, ProjectSelector } from '../../../components/LinkSelectors.tsx';
import { formatDateTimeShort } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { peopleQuery } from '../api.ts';
import { mayMarkPrivate, type EventDraft } from '../form.ts';
import { KIND_LABEL, MAX_OFFSETS, OFFERED_OFFSETS, offsetLabel, TRAVEL_MODE_LABEL, type CalendarDto, type CalendarEvent, type EventKind } from '../model.ts';

export type Errors = Partial<Record<string, string>>;

function FieldError({ id, text }: { id: string; text?: string }) {
  return text ? (
    <p id={id} className="field__error">
      {text}
    </p>
  ) : null;
}

/** The people, times, place and reminders of an event; the form owns the draft. */
export function EventFields({
  draft,
  set,
  errors,
  company,
  calendar,
  loadedEvents,
  editingId,
  responsibleName,
}: {
  draft: EventDraft;
  set: (patch: Partial<EventDraft>) => void;
  errors: Errors;
  company: MeCompany | undefined;
  calendar: CalendarDto | undefined;
  loadedEvents: readonly CalendarEvent[];
  editingId?: string;
  /** The responsible's name as the event had it, for one no longer among the company's people. */
  responsibleName?: string | null;
}) {
  const id = useId();
  const { me, key } = useScope();
  const people = useQuery(peopleQuery(key, draft.companyId || null));
  const readers = (people.data ?? []).filter((p) => p.canReadCalendar);
  const responsibleKnown = (people.data ?? []).some((p) => p.id === draft.responsibleUserId);
  const privacyAllowed = mayMarkPrivate(draft, calendar, me.user.id);
  const readsProjects = !!company?.permissions.includes('projects:read');
  const readsClients = !!company?.permissions.includes('crm:read');
  const related = loadedEvents.filter((e) => e.companyId === draft.companyId && !e.detailsHidden && e.kind !== 'travel' && e.id !== editingId);
  const toggleOffset = (m: number) =>
    set({ offsets: draft.offsets.includes(m) ? draft.offsets.filter((o) => o !== m) : draft.offsets.length < MAX_OFFSETS ? [...draft.offsets, m] : draft.offsets });

  return (
    <>
      <div className="field">
        <label htmlFor={`${id}-title`}>Título</label>
        <input id={`${id}-title`} autoFocus value={draft.title} maxLength={200} onChange={(e) => set({ title: e.target.value })} aria-invalid={!!errors.title} aria-describedby={`${id}-title-e`} />
        <FieldError id={`${id}-title-e`} text={errors.title} />
      </div>
      <div className="field">
        <label htmlFor={`${id}-kind`}>Tipo</label>
        <select id={`${id}-kind`} value={draft.kind} onChange={(e) => set({ kind: e.target.value as EventKind })}>
          {(Object.keys(KIND_LABEL) as EventKind[]).map((k) => (
            <option key={k} value={k}>
              {KIND_LABEL[k]}
            </option>
          ))}
        </select>
      </div>
      <label className="checkbox">
        <input type="checkbox" checked={draft.allDay} onChange={(e) => set({ allDay: e.target.checked })} /> Todo el día
      </label>
      <div className="agenda-form__times">
        <div className="field">
          <label htmlFor={`${id}-sd`}>{draft.allDay ? 'Fecha de inicio' : 'Inicio'}</label>
          <DateField id={`${id}-sd`} value={draft.startDate} onChange={(v) => set({ startDate: v, ...(draft.endDate < v ? { endDate: v } : {}) })} />
          {!draft.allDay && <TimeField value={draft.startTime} label="Hora de inicio" onChange={(v) => set({ startTime: v })} />}
          <FieldError id={`${id}-s-e`} text={errors.startsAt ?? errors.startDate} />
        </div>
        <div className="field">
          <label htmlFor={`${id}-ed`}>{draft.allDay ? 'Fecha de fin' : 'Fin'}</label>
          <DateField id={`${id}-ed`} value={draft.endDate} onChange={(v) => set({ endDate: v })} />
          {!draft.allDay && <TimeField value={draft.endTime} label="Hora de fin" onChange={(v) => set({ endTime: v })} />}
          <FieldError id={`${id}-e-e`} text={errors.endsAt ?? errors.endDate} />
        </div>
      </div>
      <div className="field">
        <label htmlFor={`${id}-resp`}>Responsable</label>
        <select id={`${id}-resp`} value={draft.responsibleUserId} onChange={(e) => set({ responsibleUserId: e.target.value })} aria-invalid={!!errors.responsibleUserId}>
          {!responsibleKnown && <option value={draft.responsibleUserId}>{people.isLoading ? 'Cargando personas…' : (responsibleName ?? 'Persona')}</option>}
          {(people.data ?? []).map((p) => (
            <option key={p.id} value={p.id}>
              {p.displayName}
            </option>
          ))}
        </select>
        <FieldError id={`${id}-resp-e`} text={errors.responsibleUserId} />
      </div>
      {(readsProjects || draft.projectId) && (
        <ProjectSelector company={readsProjects ? company : null} value={draft.projectId} onChange={(v) => set({ projectId: v })} />
      )}
      <fieldset className="fieldset">
        <legend>Asistentes</legend>
        {people.isLoading ? (
          <p className="muted">Cargando personas…</p>
        ) : readers.length === 0 ? (
          <p className="muted">Sin personas internas disponibles.</p>
        ) : (
          readers.map((p) => (
            <label key={p.id} className="checkbox">
              <input
                type="checkbox"
                checked={draft.attendeeUserIds.includes(p.id)}
                onChange={(e) =>
                  set({ attendeeUserIds: e.target.checked ? [...draft.attendeeUserIds, p.id] : draft.attendeeUserIds.filter((u) => u !== p.id) })
                }
              />{' '}
              {p.displayName}
            </label>
          ))
        )}
        {readsClients && (
          <ClientSelector
            company={company}
            label="Agregar contacto del CRM"
            emptyLabel="Elige un cliente o contacto"
            value={null}
            onChange={(v, label) => v && !draft.contacts.some((c) => c.id === v) && set({ contacts: [...draft.contacts, { id: v, name: label?.split(' · ')[0] ?? 'Contacto del CRM' }] })}
          />
        )}
        {draft.contacts.length > 0 && (
          <ul className="agenda-chips">
            {draft.contacts.map((c) => (
              <li key={c.id} className="agenda-chip">
                {c.name}
                <button type="button" className="button button--ghost button--icon" aria-label={`Quitar a ${c.name}`} onClick={() => set({ contacts: draft.contacts.filter((x) => x.id !== c.id) })}>
                  <X size={14} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        )}
        {draft.externals.map((x, i) => (
          <div key={i} className="agenda-form__external">
            <input aria-label="Nombre" placeholder="Nombre" maxLength={120} value={x.name} onChange={(e) => set({ externals: draft.externals.map((y, j) => (j === i ? { ...y, name: e.target.value } : y)) })} />
            <input aria-label="Correo (opcional)" placeholder="Correo (opcional)" type="email" value={x.email} onChange={(e) => set({ externals: draft.externals.map((y, j) => (j === i ? { ...y, email: e.target.value } : y)) })} />
            <button type="button" className="button button--ghost button--icon" aria-label={`Quitar asistente externo ${i + 1}`} onClick={() => set({ externals: draft.externals.filter((_, j) => j !== i) })}>
              <X size={14} aria-hidden="true" />
            </button>
          </div>
        ))}
        <button type="button" className="button button--outline button--small" onClick={() => set({ externals: [...draft.externals, { name: '', email: '' }] })}>
          Asistente externo
        </button>
        <p className="small muted">A los externos no se les envía ninguna invitación desde la plataforma.</p>
      </fieldset>
      {draft.kind === 'travel' ? (
        <>
          <div className="field">
            <label htmlFor={`${id}-o`}>Origen</label>
            <input id={`${id}-o`} maxLength={300} value={draft.travelOrigin} onChange={(e) => set({ travelOrigin: e.target.value })} />
          </div>
          <div className="field">
            <label htmlFor={`${id}-d`}>Destino</label>
            <input id={`${id}-d`} maxLength={300} value={draft.travelDestination} onChange={(e) => set({ travelDestination: e.target.value })} aria-invalid={!!errors.travelDestination} />
            <FieldError id={`${id}-d-e`} text={errors.travelDestination} />
          </div>
          <div className="field">
            <label htmlFor={`${id}-m`}>Medio</label>
            <select id={`${id}-m`} value={draft.travelMode} onChange={(e) => set({ travelMode: e.target.value as EventDraft['travelMode'] })}>
              <option value="">Sin indicar</option>
              {(Object.keys(TRAVEL_MODE_LABEL) as Array<keyof typeof TRAVEL_MODE_LABEL>).map((m) => (
                <option key={m} value={m}>
                  {TRAVEL_MODE_LABEL[m]}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label htmlFor={`${id}-r`}>Evento relacionado</label>
            <select id={`${id}-r`} value={draft.relatedEventId} onChange={(e) => set({ relatedEventId: e.target.value })}>
              <option value="">Ninguno</option>
              {related.map((e) => (
                <option key={e.id} value={e.id}>
                  {`${e.title} · ${formatDateTimeShort(e.startsAt)}`}
                </option>
              ))}
            </select>
          </div>
        </>
      ) : (
        <>
          <div className="field">
            <label htmlFor={`${id}-loc`}>Lugar</label>
            <input id={`${id}-loc`} maxLength={300} value={draft.location} onChange={(e) => set({ location: e.target.value })} />
          </div>
          <div className="field">
            <label htmlFor={`${id}-url`}>Enlace de reunión</label>
            <input id={`${id}-url`} type="url" maxLength={500} value={draft.meetingUrl} onChange={(e) => set({ meetingUrl: e.target.value })} aria-invalid={!!errors.meetingUrl} />
            <FieldError id={`${id}-url-e`} text={errors.meetingUrl} />
          </div>
        </>
      )}
      <fieldset className="fieldset">
        <legend>Privacidad</legend>
        {(['normal', 'private'] as const).map((p) => (
          <label key={p} className="radio">
            <input type="radio" name={`${id}-priv`} checked={draft.privacy === p} disabled={!privacyAllowed} onChange={() => set({ privacy: p })} /> {p === 'normal' ? 'Normal' : 'Privado'}
          </label>
        ))}
        {!privacyAllowed && <p className="small muted">Solo el dueño de la agenda, el responsable o quien puede ver sus privados marca un evento como privado.</p>}
      </fieldset>
      <fieldset className="fieldset">
        <legend>Estado</legend>
        {(['confirmed', 'tentative'] as const).map((s) => (
          <label key={s} className="radio">
            <input type="radio" name={`${id}-st`} checked={draft.status === s} onChange={() => set({ status: s })} /> {s === 'confirmed' ? 'Confirmado' : 'Tentativo'}
          </label>
        ))}
      </fieldset>
      <fieldset className="fieldset">
        <legend>Recordatorios</legend>
        <div className="agenda-form__offsets">
          {OFFERED_OFFSETS.map((m) => (
            <button key={m} type="button" className="button button--outline button--small" aria-pressed={draft.offsets.includes(m)} disabled={!draft.offsets.includes(m) && draft.offsets.length >= MAX_OFFSETS} onClick={() => toggleOffset(m)}>
              {offsetLabel(m)}
            </button>
          ))}
        </div>
        <p className="small muted">Aviso dentro de la plataforma al responsable y a los asistentes internos. Máximo 3.</p>
      </fieldset>
      <div className="field">
        <label htmlFor={`${id}-notes`}>Notas</label>
        <textarea id={`${id}-notes`} maxLength={5000} rows={3} value={draft.description} onChange={(e) => set({ description: e.target.value })} />
      </div>
    </>
  );
}
