import { useQuery } from '@tanstack/react-query';
import { useMemo, useRef, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel, type ConflictRow } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatDateTimeShort } from '../../../lib/format.ts';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { checkConflicts, peopleQuery, useSaveEvent } from '../api.ts';
import { bodyOf, draftOf, draftRange, withCalendar, withCompany, writableCalendars, type EventDraft } from '../form.ts';
import { warningLine, type CalendarDto, type CalendarEvent } from '../model.ts';
import { EventFields, type Errors } from './EventFields.tsx';

export type FormMode = { kind: 'new'; draft: EventDraft } | { kind: 'edit'; event: CalendarEvent } | { kind: 'duplicate'; draft: EventDraft };

const TITLES = { new: 'Nuevo evento', edit: 'Editar evento', duplicate: 'Duplicar en otra empresa' } as const;

function conflictRows(mine: EventDraft, current: CalendarEvent, nameOf: (id: string) => string): ConflictRow[] {
  const c = draftOf(current);
  const range = (d: EventDraft, which: 'start' | 'end') => {
    const r = draftRange(d);
    return r ? formatDateTimeShort(which === 'start' ? r.startsAt : r.endsAt) : '';
  };
  return [
    { label: 'Título', mine: mine.title, current: c.title },
    { label: 'Inicio', mine: range(mine, 'start'), current: range(c, 'start') },
    { label: 'Fin', mine: range(mine, 'end'), current: range(c, 'end') },
    { label: 'Responsable', mine: nameOf(mine.responsibleUserId), current: current.responsibleName ?? nameOf(c.responsibleUserId) },
    { label: 'Lugar', mine: mine.location, current: c.location },
    { label: 'Privacidad', mine: mine.privacy === 'private' ? 'Privado' : 'Normal', current: c.privacy === 'private' ? 'Privado' : 'Normal' },
  ];
}

/** New, edited or duplicated event; saving answers the overlaps, which never block it. */
export function EventForm({
  mode,
  calendars,
  creatable,
  loadedEvents,
  onClose,
  onSaved,
}: {
  mode: FormMode;
  calendars: readonly CalendarDto[];
  creatable: readonly MeCompany[];
  loadedEvents: readonly CalendarEvent[];
  onClose: () => void;
  onSaved: (event: CalendarEvent) => void;
}) {
  const { me, scope, key } = useScope();
  const corporate = scope.kind === 'corporate';
  const editing = mode.kind === 'edit' ? mode.event : undefined;
  const [draft, setDraft] = useState<EventDraft>(() => (mode.kind === 'edit' ? draftOf(mode.event) : mode.draft));
  const [version, setVersion] = useState(editing?.version);
  const [conflict, setConflict] = useState<CalendarEvent | null>(null);
  const [errors, setErrors] = useState<Errors>({});
  const [failure, setFailure] = useState<string | null>(null);
  const idempotencyKey = useRef(crypto.randomUUID());
  const save = useSaveEvent();
  const set = (patch: Partial<EventDraft>) => setDraft((d) => ({ ...d, ...patch }));

  const writable = writableCalendars(calendars, editing?.calendarId).filter(
    (c) => !(editing && c.kind === 'company' && c.companyId !== editing.companyId),
  );
  const calendar = calendars.find((c) => c.id === draft.calendarId);
  const company = creatable.find((c) => c.id === draft.companyId) ?? me.companies.find((c) => c.id === draft.companyId);
  const companyLocked = !!editing || calendar?.kind === 'company';
  const ownerName = calendar?.kind === 'personal' && calendar.ownerUserId !== me.user.id ? (calendar.ownerName ?? 'el dueño de la agenda') : null;

  // The overlap check runs 400 ms after the times or the responsible change; a failure shows nothing.
  const range = draftRange(draft);
  const probe = useDebounced(range && draft.responsibleUserId ? { ...range, responsibleUserId: draft.responsibleUserId } : null, 400);
  const overlaps = useQuery({
    queryKey: ['calendar', 'conflicts', key.slug, probe, editing?.id ?? null],
    enabled: !!probe,
    retry: false,
    staleTime: 0,
    queryFn: ({ signal }) => checkConflicts(key, { ...probe!, excludeEventId: editing?.id ?? null }, signal),
  });
  const people = useQuery(peopleQuery(key, draft.companyId || null));
  const personName = (id: string) => people.data?.find((p) => p.id === id)?.displayName ?? 'La persona';
  const companyNames = useMemo(() => new Map(me.companies.map((c) => [c.id, c.name])), [me.companies]);

  const canSave = !!draft.title.trim() && !!draft.calendarId && !conflict && (editing || creatable.length > 0);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!canSave) return;
    setFailure(null);
    setErrors({});
    save.mutate(
      { companyId: draft.companyId, id: editing?.id, version, body: bodyOf(draft, corporate), idempotencyKey: idempotencyKey.current },
      {
        onSuccess: (saved) => onSaved(saved),
        onError: (error) => {
          if (error instanceof ApiError && error.isConflict && error.body.current) {
            setConflict(error.body.current as CalendarEvent);
            return;
          }
          const issues = error instanceof ApiError ? (error.body.issues ?? []) : [];
          setErrors(Object.fromEntries(issues.map((i) => [i.path, i.message])));
          setFailure(errorMessage(error, company?.name));
        },
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={TITLES[mode.kind]} description="Las horas se capturan en hora de la Ciudad de México." preventClose={save.isPending}>
      <form className="stack agenda-form" onSubmit={submit} noValidate>
        {corporate && (
          <div className="field">
            <label htmlFor="agenda-company">Empresa</label>
            <select id="agenda-company" value={draft.companyId} disabled={companyLocked} onChange={(e) => setDraft((d) => withCompany(d, e.target.value))} aria-invalid={!!errors.companyId}>
              {!company && <option value={draft.companyId}>Empresa</option>}
              {(editing ? me.companies.filter((c) => c.id === draft.companyId) : creatable).map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
            {editing && <p className="small muted">La empresa de un evento no cambia.</p>}
            {errors.companyId && <p className="field__error">{errors.companyId}</p>}
          </div>
        )}
        <div className="field">
          <label htmlFor="agenda-calendar">Calendario</label>
          <select
            id="agenda-calendar"
            value={draft.calendarId}
            onChange={(e) => {
              const next = calendars.find((c) => c.id === e.target.value);
              if (next) setDraft((d) => withCalendar(d, next, !editing, me.user.id));
            }}
            aria-invalid={!!errors.calendarId}
          >
            {!calendar && <option value="">Elige un calendario</option>}
            {writable.map((c) => (
              <option key={c.id} value={c.id}>
                {c.access.viaDelegation ? `${c.name} (delegada)` : c.name}
              </option>
            ))}
          </select>
          {errors.calendarId && <p className="field__error">{errors.calendarId}</p>}
          {ownerName && <p className="small">Se registrará «en nombre de {ownerName}».</p>}
        </div>
        <EventFields draft={draft} set={set} errors={errors} company={company} calendar={calendar} loadedEvents={loadedEvents} editingId={editing?.id} responsibleName={editing?.responsibleName} />
        {overlaps.data && overlaps.data.length > 0 && (
          <Alert tone="warning" title="Horario encimado">
            <ul>
              {overlaps.data.map((w, i) => (
                <li key={w.eventId ?? i}>{warningLine(w, personName(w.responsibleUserId), companyNames.get(w.companyId))}</li>
              ))}
            </ul>
            <p>Puedes guardar de todos modos.</p>
          </Alert>
        )}
        {failure && <Alert tone="danger">{failure}</Alert>}
        {conflict && (
          <ConflictPanel
            rows={conflictRows(draft, conflict, personName)}
            onKeepMine={() => {
              setVersion(conflict.version);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setDraft(draftOf(conflict));
              setVersion(conflict.version);
              setConflict(null);
            }}
          />
        )}
        <div className="actions">
          <button type="button" className="button button--ghost" onClick={onClose} disabled={save.isPending}>
            Cancelar
          </button>
          <SaveButton pending={save.isPending} disabled={!canSave}>
            Guardar
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}

