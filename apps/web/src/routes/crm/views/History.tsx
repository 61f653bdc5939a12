import { useInfiniteQuery } from '@tanstack/react-query';
import { Calendar, Cog, Mail, MessageCircle, MoreHorizontal, Phone, StickyNote, type LucideIcon } from 'lucide-react';
import { zodResolver } from '@hookform/resolvers/zod';
import { useId, useState, type CSSProperties, type FormEvent } from 'react';
import { useForm, useWatch } from 'react-hook-form';
import { DateField, TimeField } from '../../../components/DateTimeFields.tsx';
import { Alert, Skeleton } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { formatTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { interactionsQuery, useDeleteInteraction, useEditInteraction, useLogInteraction } from '../api.ts';
import { composerSchema, composerStart, type ComposerForm } from '../forms.ts';
import { groupByDay, KIND_LABEL, occurredAtOf, orNull, PEOPLE_KINDS, type Client, type Interaction, type InteractionKind } from '../model.ts';
import { useOnline } from './parts.tsx';

const KIND_ICON: Record<InteractionKind, LucideIcon> = {
  note: StickyNote,
  call: Phone,
  meeting: Calendar,
  email: Mail,
  whatsapp: MessageCircle,
  other: MoreHorizontal,
  system: Cog,
};

export function History({ client, companyName, company, readOnly }: { client: Client; companyName: string; company?: MeCompany; readOnly: boolean }) {
  const { can } = useScope();
  const ids = useId();
  return (
    <section className="stack" aria-labelledby={`${ids}-title`} style={{ '--crm-company': company?.uiColor ?? 'var(--accent)' } as CSSProperties}>
      <h2 id={`${ids}-title`} className="crm-form-heading">
        Historial en {companyName}
      </h2>
      {!readOnly && can('crm', 'create') && <Composer client={client} />}
      <Timeline client={client} companyName={companyName} readOnly={readOnly} />
      <p className="muted small">Solo ves la actividad de {companyName}. Otras empresas llevan su propio historial.</p>
    </section>
  );
}

function Composer({ client }: { client: Client }) {
  const ids = useId();
  const online = useOnline();
  const log = useLogInteraction();
  const form = useForm<ComposerForm>({ resolver: zodResolver(composerSchema), reValidateMode: 'onSubmit', defaultValues: composerStart() });
  const { register, handleSubmit, reset, setValue, control, formState } = form;
  const values = useWatch({ control }) as ComposerForm;
  const [error, setError] = useState<string | null>(null);

  const submit = handleSubmit((v) => {
    if (!v.summary.trim() || !online || log.isPending) return;
    setError(null);
    const occurredAt = occurredAtOf(v.date, v.time);
    log.mutate(
      { client, body: { kind: v.kind, summary: v.summary.trim(), body: orNull(v.body), ...(occurredAt ? { occurredAt } : {}) } },
      { onSuccess: () => reset(composerStart()), onError: (err) => setError(errorMessage(err)) },
    );
  });

  const shown = error ?? firstError(formState.errors);
  return (
    <form className="card crm-composer" onSubmit={submit} noValidate aria-label="Registrar actividad">
      <div className="crm-composer__row">
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-kind`}>
            Tipo de actividad
          </label>
          <select id={`${ids}-kind`} {...register('kind')}>
            {PEOPLE_KINDS.map((k) => (
              <option key={k} value={k}>
                {KIND_LABEL[k]}
              </option>
            ))}
          </select>
        </div>
        <div className="field crm-composer__summary">
          <label className="field__label" htmlFor={`${ids}-summary`}>
            Resumen
          </label>
          <input id={`${ids}-summary`} maxLength={200} required autoComplete="off" {...register('summary')} />
        </div>
        <fieldset className="field crm-composer__when">
          <legend className="field__label">Fecha y hora</legend>
          <div className="crm-composer__when-fields">
            <DateField label="Fecha" value={values.date} onChange={(date) => setValue('date', date, { shouldDirty: true })} />
            <TimeField label="Hora" value={values.time} onChange={(time) => setValue('time', time, { shouldDirty: true })} />
          </div>
        </fieldset>
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-body`}>
          Detalle
        </label>
        <textarea id={`${ids}-body`} rows={3} maxLength={20000} {...register('body')} />
      </div>
      <p className="small muted">
        Registrar un correo o WhatsApp aquí <strong>no</strong> lo envía.
      </p>
      {shown && <Alert tone="danger">{shown}</Alert>}
      <div className="form__actions">
        <button type="submit" className="button button--primary" disabled={!values.summary?.trim() || !online || log.isPending}>
          Registrar actividad
        </button>
      </div>
    </form>
  );
}

function Timeline({ client, companyName, readOnly }: { client: Client; companyName: string; readOnly: boolean }) {
  const { key } = useScope();
  const query = useInfiniteQuery(interactionsQuery(key, client.id));
  const [failure, setFailure] = useState<string | null>(null);
  if (query.isPending) return <Skeleton label="Cargando historial" />;
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={companyName} />;
  const entries = query.data.pages.flatMap((p) => p.items);
  if (!entries.length) return <p className="muted">Sin actividad registrada en {companyName}</p>;
  return (
    <div className="stack">
      {failure && <Alert tone="danger">{failure}</Alert>}
      <ol className="crm-timeline plain-list">
        {groupByDay(entries).map((group) => (
          <li key={group.day} className="crm-timeline__day">
            <h3 className="crm-timeline__heading">{group.heading}</h3>
            <ol className="plain-list">
              {group.entries.map((entry) => (
                <Entry key={entry.id} entry={entry} companyId={client.companyId} readOnly={readOnly} onFailure={setFailure} />
              ))}
            </ol>
          </li>
        ))}
      </ol>
      {query.hasNextPage && (
        <button type="button" className="button button--outline" disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
          {query.isFetchingNextPage ? 'Cargando…' : 'Ver actividad anterior'}
        </button>
      )}
    </div>
  );
}

function Entry({ entry, companyId, readOnly, onFailure }: { entry: Interaction; companyId: string; readOnly: boolean; onFailure: (message: string | null) => void }) {
  const online = useOnline();
  const Icon = KIND_ICON[entry.kind];
  const system = entry.kind === 'system';
  const [editing, setEditing] = useState(false);
  const remove = useDeleteInteraction();
  return (
    <li className={`crm-entry${system ? ' crm-entry--system' : ''}`}>
      <span className="crm-entry__dot" aria-hidden="true" />
      <div className="crm-entry__head">
        <span className="crm-entry__time">{formatTime(entry.occurredAt)}</span>
        <Icon size={14} aria-hidden="true" />
        <span className="crm-entry__kind">{KIND_LABEL[entry.kind]}</span>
        {!editing && <strong className="crm-entry__summary">{entry.summary}</strong>}
        {!system && entry.author && <span className="muted small">{entry.author.displayName}</span>}
        {entry.editable && !readOnly && !system && !editing && (
          <span className="crm-entry__actions">
            <button type="button" className="link-button" disabled={!online} onClick={() => setEditing(true)}>
              Editar <span className="visually-hidden">«{entry.summary}»</span>
            </button>
            <button
              type="button"
              className="link-button"
              disabled={!online || remove.isPending}
              onClick={() => {
                onFailure(null);
                remove.mutate({ companyId, entry }, { onError: (err) => onFailure(errorMessage(err)) });
              }}
            >
              Eliminar <span className="visually-hidden">«{entry.summary}»</span>
            </button>
          </span>
        )}
      </div>
      {editing && <SummaryEditor entry={entry} companyId={companyId} onDone={() => setEditing(false)} />}
      {entry.body && <p className="crm-entry__body">{entry.body}</p>}
    </li>
  );
}

function SummaryEditor({ entry, companyId, onDone }: { entry: Interaction; companyId: string; onDone: () => void }) {
  const online = useOnline();
  const edit = useEditInteraction();
  const [summary, setSummary] = useState(entry.summary);
  const [version, setVersion] = useState(entry.version);
  const [conflict, setConflict] = useState<Interaction | null>(null);
  const [error, setError] = useState<string | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!summary.trim() || conflict) return;
    setError(null);
    edit.mutate(
      { companyId, entry, summary: summary.trim(), version },
      {
        onSuccess: onDone,
        onError: (err) => {
          if (err instanceof ApiError && err.isConflict && err.body.current) setConflict(err.body.current as Interaction);
          else setError(errorMessage(err));
        },
      },
    );
  };
  return (
    <form className="crm-entry__edit stack" onSubmit={submit} noValidate>
      {conflict && (
        <ConflictPanel
          rows={[{ label: 'Resumen', mine: summary, current: conflict.summary }]}
          onKeepMine={() => {
            setVersion(conflict.version);
            setConflict(null);
          }}
          onUseCurrent={() => {
            setVersion(conflict.version);
            setSummary(conflict.summary);
            setConflict(null);
          }}
        />
      )}
      <input aria-label="Resumen" value={summary} maxLength={200} autoFocus onChange={(e) => setSummary(e.target.value)} />
      {error && <Alert tone="danger">{error}</Alert>}
      <div className="actions">
        <button type="submit" className="button button--small button--primary" disabled={!summary.trim() || !!conflict || !online || edit.isPending}>
          Guardar
        </button>
        <button type="button" className="button button--small button--outline" onClick={onDone}>
          Cancelar
        </button>
      </div>
    </form>
  );
}
