import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useRef, useState } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { commentsQuery, itemQuery, markItemSeen, useCommentItem, useRestoreItem, useTransitionItem, useTrashItem } from '../api.ts';
import {
  ACTION_LABEL,
  itemHeader,
  LEVEL_LABEL,
  transitionNeeds,
  transitionSubmitLabel,
  transitionTitle,
  type ItemDetail as Detail,
  type ItemStatus,
} from '../items.ts';
import { DIRECT_CHANNEL, firstNameOf, TEXTS, type Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';
import { ItemEditForm } from './ItemEditForm.tsx';
import { ItemFiles } from './ItemFiles.tsx';
import { MemberOptions } from './ItemFields.tsx';
import { ItemLinks } from './ItemLinks.tsx';
import { ItemReminders } from './ItemReminders.tsx';

const OFFLINE_NOTE = 'Sin conexión: no se puede guardar.';

export function ItemDetail({ channel, itemId, onClose }: { channel: Channel; itemId: string; onClose: () => void }) {
  const client = useQueryClient();
  const query = useQuery(itemQuery(channel.id, itemId));
  const item = query.data;
  const seenFor = useRef<number | null>(null);

  useEffect(() => {
    if (!item?.unseen || seenFor.current === item.version) return;
    seenFor.current = item.version;
    void markItemSeen(client, channel.id, item);
  }, [client, channel.id, item]);

  // Escape goes back to the list unless a dialog or menu has it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || document.querySelector('[role="dialog"], [role="menu"]')) return;
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="channel-detail">
      <button type="button" className="button button--outline channel-detail__back" onClick={onClose}>
        Volver a pendientes
      </button>
      {item ? (
        <Loaded channel={channel} item={item} />
      ) : query.isError ? (
        query.error instanceof ApiError && query.error.status === 404 ? (
          <Alert tone="warning">{TEXTS.notFound}</Alert>
        ) : (
          <QueryError error={query.error} onRetry={() => void query.refetch()} />
        )
      ) : (
        <Skeleton height="4rem" label="Cargando el pendiente" />
      )}
    </div>
  );
}

function Loaded({ channel, item }: { channel: Channel; item: Detail }) {
  const { me } = useScope();
  const connected = useStore(connectionStore);
  const active = channel.status === 'active';
  const trashed = !!item.deletedAt;
  const readOnly = !active || trashed;
  const canUpdate = canCorporate(me, DIRECT_CHANNEL, 'update');
  const canCreate = canCorporate(me, DIRECT_CHANNEL, 'create');
  const transition = useTransitionItem(channel.id);
  const trash = useTrashItem(channel.id);
  const restore = useRestoreItem(channel.id);
  const [asking, setAsking] = useState<ItemStatus | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const company = me.companies.find((c) => c.id === item.companyId);
  const names = item.assigneeIds.map((id) => channel.members.find((m) => m.userId === id)?.displayName ?? 'Otra persona').join(' y ');

  const start = (to: ItemStatus) => {
    const needs = transitionNeeds(item.status, to);
    if (needs.reason || needs.waitingOn) {
      setAsking(to);
      return;
    }
    transition.mutate({ item, to }, { onError: (err) => setFailure(itemError(err)) });
  };

  return (
    <article className="channel-detail__body" aria-labelledby="channel-item-header">
      <h3 id="channel-item-header" className="channel-detail__header">
        {itemHeader(item, channel.members)}
      </h3>
      <p className="channel-detail__title">{item.title}</p>
      <p className="channel-item__meta">
        {item.level !== 'normal' && <span>{LEVEL_LABEL[item.level]}</span>}
        <span className="message__company">{company?.code ?? 'General'}</span>
        <span>{`Responsables: ${names}`}</span>
        {item.dueAt && <span className={item.overdue ? 'text-danger' : undefined}>{`Fecha compromiso: ${formatDateTime(item.dueAt)}${item.overdue ? ' (vencido)' : ''}`}</span>}
      </p>
      {item.description && <p className="channel-detail__description">{item.description}</p>}
      {trashed && (
        <div className="channel-detail__trash">
          <p>Este pendiente está en la papelera.</p>
          {active && canUpdate && (
            <button
              type="button"
              className="button button--outline"
              disabled={!connected || restore.isPending}
              title={connected ? undefined : OFFLINE_NOTE}
              onClick={() => {
                setError(null);
                restore.mutate(item, { onError: (err) => setError(itemError(err)) });
              }}
            >
              Restaurar
            </button>
          )}
        </div>
      )}
      {!readOnly && canUpdate && item.allowedTransitions.length > 0 && (
        <div className="channel-detail__actions" role="group" aria-label="Cambiar estado">
          {item.allowedTransitions.map((to) => (
            <button
              key={to}
              type="button"
              className="button button--outline"
              disabled={!connected || transition.isPending}
              title={connected ? undefined : OFFLINE_NOTE}
              onClick={() => start(to)}
            >
              {ACTION_LABEL[to]}
            </button>
          ))}
        </div>
      )}
      {!connected && !readOnly && <p className="text-danger small">{OFFLINE_NOTE}</p>}
      {error && <Alert tone="danger">{error}</Alert>}

      {!readOnly && canUpdate && <ItemEditForm channel={channel} item={item} />}
      <ItemLinks channel={channel} item={item} readOnly={readOnly} />

      {item.pinnedNotes.length > 0 && (
        <section aria-labelledby="channel-item-notes" className="channel-detail__section">
          <h4 id="channel-item-notes">Notas fijadas</h4>
          <ul className="channel-detail__list">
            {item.pinnedNotes.map((n) => (
              <li key={n.id}>
                <strong>{firstNameOf(n.authorName)}</strong>: <span className="channel-detail__text">{n.body}</span>
              </li>
            ))}
          </ul>
        </section>
      )}

      <ItemFiles channel={channel} item={item} readOnly={readOnly || !canCreate} />
      <ItemReminders channel={channel} item={item} readOnly={readOnly || !canCreate} />
      <Comments channel={channel} item={item} readOnly={readOnly || !canCreate} />

      {item.recentActivity.length > 0 && (
        <section aria-labelledby="channel-item-activity" className="channel-detail__section">
          <h4 id="channel-item-activity">Actividad</h4>
          <ul className="channel-detail__list">
            {item.recentActivity.map((a) => (
              <li key={a.id}>{`${formatDateTime(a.createdAt)} — ${a.summary}`}</li>
            ))}
          </ul>
        </section>
      )}

      {!readOnly && canUpdate && (
        <div className="channel-detail__actions">
          <button
            type="button"
            className="button button--outline button--danger"
            disabled={!connected || trash.isPending}
            title={connected ? undefined : OFFLINE_NOTE}
            onClick={() => {
              setError(null);
              trash.mutate(item, { onError: (err) => setError(itemError(err)) });
            }}
          >
            Enviar a la papelera
          </button>
        </div>
      )}

      {asking && <TransitionDialog channel={channel} item={item} to={asking} onClose={() => setAsking(null)} />}
      <Dialog open={failure !== null} onOpenChange={(open) => !open && setFailure(null)} title="No se pudo cambiar el estado">
        <p>{failure}</p>
        <div className="form__actions">
          <button type="button" className="button button--primary" onClick={() => setFailure(null)}>
            Entendido
          </button>
        </div>
      </Dialog>
    </article>
  );
}

function TransitionDialog({ channel, item, to, onClose }: { channel: Channel; item: Detail; to: ItemStatus; onClose: () => void }) {
  const { me } = useScope();
  const ids = useId();
  const connected = useStore(connectionStore);
  const transition = useTransitionItem(channel.id);
  const needs = transitionNeeds(item.status, to);
  const other = channel.members.find((m) => m.userId !== me.user.id);
  const [waitingOn, setWaitingOn] = useState(other?.userId ?? '');
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    const trimmed = reason.trim();
    if (needs.waitingOn && !waitingOn) return setError('Indica de quién se espera la respuesta.');
    if (needs.reason && !trimmed) return setError('Escribe el motivo.');
    setError(null);
    transition.mutate(
      { item, to, ...(needs.reason ? { reason: trimmed } : {}), ...(needs.waitingOn ? { waitingOnUserId: waitingOn } : {}) },
      { onSuccess: onClose, onError: (err) => setError(itemError(err)) },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={transitionTitle(to, item.number)} preventClose={transition.isPending}>
      <form className="form" onSubmit={submit} noValidate>
        {needs.waitingOn && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-waiting`}>
              ¿De quién se espera la respuesta?
            </label>
            <select id={`${ids}-waiting`} value={waitingOn} onChange={(e) => setWaitingOn(e.target.value)}>
              <MemberOptions members={channel.members} />
            </select>
          </div>
        )}
        {needs.reason && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-reason`}>
              Motivo
            </label>
            <textarea id={`${ids}-reason`} rows={3} maxLength={500} value={reason} onChange={(e) => setReason(e.target.value)} />
          </div>
        )}
        {error && <Alert tone="danger">{error}</Alert>}
        <div className="form__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={transition.isPending}>
            Cancelar
          </button>
          <button type="submit" className="button button--primary" disabled={!connected || transition.isPending}>
            {transitionSubmitLabel(to)}
          </button>
        </div>
        {!connected && <p className="text-danger small">{OFFLINE_NOTE}</p>}
      </form>
    </Dialog>
  );
}

function Comments({ channel, item, readOnly }: { channel: Channel; item: Detail; readOnly: boolean }) {
  const ids = useId();
  const connected = useStore(connectionStore);
  const comments = useQuery(commentsQuery(channel.id, item.id));
  const send = useCommentItem(channel.id);
  const [text, setText] = useState('');
  const [pinned, setPinned] = useState(false);
  // Renewed only after a success, so a failed attempt sent again cannot be kept twice.
  const [requestId, setRequestId] = useState(() => crypto.randomUUID());
  const [error, setError] = useState<string | null>(null);

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    const body = text.trim();
    if (!body) return setError('Escribe el comentario.');
    setError(null);
    send.mutate(
      { itemId: item.id, body: { clientRequestId: requestId, body, kind: pinned ? 'note' : 'comment', pinned } },
      {
        onSuccess: () => {
          setText('');
          setPinned(false);
          setRequestId(crypto.randomUUID());
        },
        onError: (err) => setError(itemError(err)),
      },
    );
  };

  return (
    <section aria-labelledby="channel-item-comments" className="channel-detail__section">
      <h4 id="channel-item-comments">{`Comentarios (${item.commentCount})`}</h4>
      {comments.isError ? (
        <QueryError error={comments.error} onRetry={() => void comments.refetch()} />
      ) : (
        <ul className="channel-detail__list">
          {(comments.data ?? []).map((c) => (
            <li key={c.id}>
              <p className="message__meta">
                <strong>{firstNameOf(c.authorName)}</strong>
                <span>{`${formatDateTime(c.createdAt)}${c.edited ? ' (editado)' : ''}${c.kind === 'note' ? ' · nota' : ''}`}</span>
              </p>
              <p className={c.deleted ? 'message__body message__body--deleted' : 'message__body'}>{c.deleted ? 'Comentario eliminado' : c.body}</p>
            </li>
          ))}
        </ul>
      )}
      {!readOnly && (
        <form className="form" onSubmit={submit} noValidate>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-comment`}>
              Nuevo comentario
            </label>
            <textarea id={`${ids}-comment`} rows={2} maxLength={5000} value={text} onChange={(e) => setText(e.target.value)} />
          </div>
          <label className="checkbox">
            <input type="checkbox" checked={pinned} onChange={(e) => setPinned(e.target.checked)} />
            Como nota fijada
          </label>
          {error && <Alert tone="danger">{error}</Alert>}
          <div className="form__actions">
            <button type="submit" className="button button--primary" disabled={!connected || send.isPending}>
              Comentar
            </button>
          </div>
          {!connected && <p className="text-danger small">{OFFLINE_NOTE}</p>}
        </form>
      )}
    </section>
  );
}
