import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { ChevronLeft, ChevronRight, Plus } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { PageHeader } from '../../../components/elements.tsx';
import { ForbiddenView } from '../../../components/frame/views.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { SegmentedControl } from '../../../components/SegmentedControl.tsx';
import { dismissToast, toast } from '../../../components/toast.ts';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { addDays, dayRange, formatRangeLabel, localDateOf, todayInZone, weekRange } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { calendarsQuery, eventsQuery, useEventAction } from '../api.ts';
import { duplicateDraft, newDraft } from '../form.ts';
import { visibleByCalendar, warningLine, type AgendaView, type CalendarEvent } from '../model.ts';
import type { AgendaSearch } from '../routes.ts';
import '../agenda.css';
import { AgendaEmpty } from './AgendaEmpty.tsx';
import { CalendarFilter } from './CalendarFilter.tsx';
import { EventForm, type FormMode } from './EventForm.tsx';
import { EventPanel } from './EventPanel.tsx';
import { ListView } from './ListView.tsx';
import { WeekGrid } from './WeekGrid.tsx';

const VIEWS: { value: AgendaView; label: string }[] = [
  { value: 'semana', label: 'Semana' },
  { value: 'dia', label: 'Día' },
  { value: 'lista', label: 'Lista' },
];

const inField = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || !!target.closest('input, textarea, select, [role="dialog"], [role="alertdialog"], [role="radiogroup"]'));

export function AgendaPage() {
  const { me, scope, key, can, label } = useScope();
  const search = useSearch({ strict: false }) as AgendaSearch;
  const navigate = useNavigate();
  const [narrow] = useState(() => window.innerWidth <= 767);
  const [form, setForm] = useState<FormMode | null>(null);
  const view: AgendaView = search.vista ?? (narrow ? 'dia' : 'semana');
  const date = search.fecha ?? todayInZone();
  const range = view === 'dia' ? dayRange(date) : weekRange(date);
  const corporate = scope.kind === 'corporate';
  const readable = can('calendar', 'read');
  const creatable = corporate ? me.companies.filter((c) => c.permissions.includes('calendar:create')) : can('calendar', 'create') ? [scope.company] : [];

  const calendars = useQuery({ ...calendarsQuery(key), enabled: readable });
  const events = useQuery(eventsQuery(key, range.from, range.to, readable));
  const companies = useMemo(() => new Map(me.companies.map((c) => [c.id, c])), [me.companies]);
  const known = useMemo(() => new Set((calendars.data ?? []).map((c) => c.id)), [calendars.data]);
  const selected = search.calendarios?.split(',').filter(Boolean);
  const shown = useMemo(() => visibleByCalendar(events.data ?? [], search.calendarios === undefined ? undefined : selected, known), [events.data, search.calendarios, known]); // eslint-disable-line react-hooks/exhaustive-deps
  const trash = useEventAction();

  const write = (patch: Partial<AgendaSearch>, replace = true) => void navigate({ to: '.', search: { ...search, ...patch } as never, replace });
  const step = view === 'dia' ? 1 : 7;
  const move = (days: number) => write({ fecha: addDays(date, days) });
  const openNew = () => write({ nuevo: 1 }, false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || inField(e.target) || form || search.evento || search.nuevo) return;
      if ((e.key === 'n' || e.key === 'N') && creatable.length > 0) {
        e.preventDefault();
        openNew();
      } else if (e.key === 'ArrowLeft') move(-step);
      else if (e.key === 'ArrowRight') move(step);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!readable) return <ForbiddenView />;
  for (const q of [calendars, events]) if (q.error instanceof ApiError && q.error.status === 403) return <ForbiddenView />;

  const formMode: FormMode | null =
    form ??
    (search.nuevo && calendars.data && creatable.length > 0
      ? {
          kind: 'new',
          draft: newDraft({ userId: me.user.id, date, calendars: calendars.data, companies: creatable, scopeCompanyId: scope.kind === 'company' ? scope.company.id : null, projectId: search.proyecto }),
        }
      : null);
  const closeForm = () => {
    setForm(null);
    if (search.nuevo) write({ nuevo: undefined });
  };
  const onSaved = (saved: CalendarEvent) => {
    setForm(null);
    const lines = saved.warnings.map((w) => `Traslape: ${warningLine(w, w.responsibleUserId === saved.responsibleUserId ? (saved.responsibleName ?? 'La persona') : 'La persona', companies.get(w.companyId)?.name)}`);
    toast({ title: `Se guardó «${saved.title}».`, description: lines.join(' ') || undefined, tone: lines.length ? 'warning' : 'success', duration: lines.length ? 0 : 5000 });
    write({ nuevo: undefined, fecha: localDateOf(saved.startsAt), evento: saved.id });
  };
  const onTrashed = (e: CalendarEvent) => {
    write({ evento: undefined });
    const id = toast({
      title: 'Evento enviado a la papelera.',
      tone: 'success',
      action: {
        label: 'Deshacer',
        run: () => {
          dismissToast(id);
          trash.mutate(
            { event: e, action: { kind: 'restore' }, version: e.version + 1 },
            {
              onSuccess: () => toast({ title: 'Evento restaurado.', tone: 'success' }),
              onError: (error) => toast({ title: errorMessage(error), tone: 'danger' }),
            },
          );
        },
      },
    });
  };
  const duplicable = corporate;

  return (
    <div className="stack agenda">
      <PageHeader
        title="Agenda"
        description={corporate ? 'Eventos de tus empresas en hora de la Ciudad de México.' : `Eventos de ${label} en hora de la Ciudad de México.`}
        actions={
          creatable.length > 0 && !narrow ? (
            <button type="button" className="button button--primary" onClick={openNew} aria-keyshortcuts="N">
              <Plus size={16} aria-hidden="true" /> Nuevo evento
            </button>
          ) : undefined
        }
      />
      <div className="agenda-toolbar" role="toolbar" aria-label="Navegación de la agenda">
        <button type="button" className="button button--outline" onClick={() => write({ fecha: undefined })}>
          Hoy
        </button>
        <button type="button" className="button button--ghost button--icon" aria-label={view === 'dia' ? 'Día anterior' : 'Semana anterior'} onClick={() => move(-step)}>
          <ChevronLeft size={18} aria-hidden="true" />
        </button>
        <button type="button" className="button button--ghost button--icon" aria-label={view === 'dia' ? 'Día siguiente' : 'Semana siguiente'} onClick={() => move(step)}>
          <ChevronRight size={18} aria-hidden="true" />
        </button>
        <h2 className="agenda-toolbar__label" aria-live="polite">
          {capitalise(formatRangeLabel(range.days))}
        </h2>
        <SegmentedControl label="Vista" value={view} options={VIEWS} onChange={(v) => write({ vista: v as AgendaView })} />
        <Link to="/c/$scope/agenda/calendarios" params={{ scope: scope.slug }} className="button button--outline">
          Calendarios
        </Link>
      </div>
      <CalendarFilter calendars={calendars.data ?? []} selected={search.calendarios === undefined ? undefined : selected} onChange={(next) => write({ calendarios: next === undefined ? undefined : next.join(',') })} />
      {showsError(events) ? (
        <QueryError error={events.error} onRetry={() => void events.refetch()} />
      ) : events.isLoading ? (
        <p className="muted">Cargando eventos…</p>
      ) : shown.length === 0 ? (
        <AgendaEmpty
          view={view}
          rangeEnd={range.to}
          anyEvents={(events.data ?? []).length > 0}
          canCreate={creatable.length > 0}
          filter={(list) => visibleByCalendar(list, search.calendarios === undefined ? undefined : selected, known)}
          onNew={openNew}
          onShowAll={() => write({ calendarios: undefined })}
          onPick={(e) => write({ fecha: localDateOf(e.startsAt), evento: e.id })}
        />
      ) : view === 'lista' ? (
        <ListView days={range.days} events={shown} companies={companies} onOpen={(id) => write({ evento: id }, false)} />
      ) : (
        <WeekGrid days={range.days} events={shown} companies={companies} corporate={corporate} onOpen={(id) => write({ evento: id }, false)} />
      )}
      {narrow && creatable.length > 0 && (
        <button type="button" className="agenda-fab" aria-label="Nuevo evento" onClick={openNew}>
          <Plus size={24} aria-hidden="true" />
        </button>
      )}
      {search.evento && (
        <EventPanel
          id={search.evento}
          calendars={calendars.data ?? []}
          duplicable={duplicable && creatable.some((c) => c.id !== (events.data ?? []).find((x) => x.id === search.evento)?.companyId)}
          onClose={() => write({ evento: undefined })}
          onEdit={(e) => setForm({ kind: 'edit', event: e })}
          onDuplicate={(e) => {
            const target = creatable.find((c) => c.id !== e.companyId);
            if (target) setForm({ kind: 'duplicate', draft: duplicateDraft(e, target.id, calendars.data ?? [], me.user.id) });
          }}
          onTrashed={onTrashed}
        />
      )}
      {formMode && calendars.data && (
        <EventForm mode={formMode} calendars={calendars.data} creatable={creatable} loadedEvents={events.data ?? []} onClose={closeForm} onSaved={onSaved} />
      )}
    </div>
  );
}

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

