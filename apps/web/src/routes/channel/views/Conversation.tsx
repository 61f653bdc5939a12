import { useQuery, useQueryClient } from '@tanstack/react-query';
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { Menu, MenuItem } from '../../../components/Menu.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { toast } from '../../../components/toast.ts';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { formatTime, localDateOf } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { loadAround, loadOlder, markRead, messagesQuery, useDeleteMessage } from '../api.ts';
import { ageLabel, dayLabel, DIRECT_CHANNEL, firstNameOf, richParts, type Channel, type Message } from '../model.ts';
import type { OutboxEntry } from '../outbox.ts';
import { useChannelRealtime } from '../realtime.tsx';
import type { ChannelSearch } from '../routes.ts';
import { Composer, EditPanel } from './Composer.tsx';
import { HistoryDialog, TaskDialog, writeError } from './dialogs.tsx';
import { FileList } from './Files.tsx';
import { ItemFormDialog } from './ItemDialogs.tsx';
import { useMessageWindow } from './messageWindow.ts';

// Typical drawn heights, for rows not drawn yet: the scroll bar's size depends on them.
const ROW_PX = 68;
const GROUPED_ROW_PX = 44;
const DAY_PX = 40;

// Day keys by instant: a long conversation would otherwise format every date on each render.
const dayKeys = new Map<string, string>();
function dayKeyOf(instant: string): string {
  let key = dayKeys.get(instant);
  if (key === undefined) {
    if (dayKeys.size > 50_000) dayKeys.clear();
    key = localDateOf(instant);
    dayKeys.set(instant, key);
  }
  return key;
}

type RowAction = 'reply' | 'edit' | 'task' | 'item' | 'history';

function RichText({ text, names }: { text: string; names: readonly string[] }) {
  return (
    <p className="message__body">
      {richParts(text, names).map((part, i) =>
        part.kind === 'link' ? (
          <a key={i} href={part.href} target="_blank" rel="noopener noreferrer">
            {part.href}
          </a>
        ) : part.kind === 'mention' && part.known ? (
          <strong key={i} className="message__mention">
            {part.text}
          </strong>
        ) : (
          <span key={i}>{part.kind === 'mention' ? part.text : part.text}</span>
        ),
      )}
    </p>
  );
}

function useOutbox(channelId: string): readonly OutboxEntry[] {
  const { outbox } = useChannelRealtime();
  return useSyncExternalStore(
    (l) => outbox.subscribe(l),
    () => outbox.list(channelId),
  );
}

/** The typing line: who writes now, cleared when the entry's time passes. */
function TypingLine({ channelId, members }: { channelId: string; members: Channel['members'] }) {
  const { me } = useScope();
  const { typing } = useChannelRealtime();
  const map = useStore(typing);
  const entry = map.get(channelId);
  const [, setTick] = useState(0);
  const live = entry && entry.userId !== me.user.id && entry.until > Date.now() ? entry : null;
  useEffect(() => {
    if (!live) return;
    const timer = setTimeout(() => setTick((t) => t + 1), Math.max(0, live.until - Date.now()) + 10);
    return () => clearTimeout(timer);
  }, [live]);
  const name = live ? firstNameOf(members.find((m) => m.userId === live.userId)?.displayName) : '';
  return (
    <p className="channel-typing" aria-live="polite">
      {live ? `${name} está escribiendo…` : ''}
    </p>
  );
}

/**
 * Reads out messages of others as they arrive. The list itself is silent: rows drawn while
 * scrolling are not news.
 */
function Arrivals({ messages }: { messages: readonly Message[] }) {
  const { me } = useScope();
  const [text, setText] = useState('');
  const seen = useRef<number | null>(null);
  const last = messages[messages.length - 1];
  useEffect(() => {
    if (!last) return;
    const before = seen.current;
    seen.current = Math.max(before ?? 0, last.seq);
    if (before === null || last.seq <= before || last.authorId === me.user.id || last.deleted || last.kind === 'system') return;
    setText(`${firstNameOf(last.authorName)}: ${last.body ?? ''}`);
  }, [last, me.user.id]);
  return (
    <p className="visually-hidden" aria-live="polite">
      {text}
    </p>
  );
}

export function Conversation({
  channel,
  search,
  onOpenItem,
}: {
  channel: Channel;
  search: ChannelSearch;
  onOpenItem: (itemId: string) => void;
}) {
  const { me } = useScope();
  const client = useQueryClient();
  const page = useQuery(messagesQuery(channel.id));
  const entries = useOutbox(channel.id);
  const { outbox } = useChannelRealtime();
  const connected = useStore(connectionStore);
  const listRef = useRef<HTMLDivElement>(null);
  const regionRef = useRef<HTMLDivElement>(null);
  // The «Nuevos» mark stays where it was when the view opened.
  const [openedReadSeq] = useState(channel.lastReadSeq);
  const [older, setOlder] = useState<{ loading: boolean; error: unknown }>({ loading: false, error: null });
  const [highlight, setHighlight] = useState<number | null>(null);
  const [editing, setEditing] = useState<Message | null>(null);
  const [replyTo, setReplyTo] = useState<Message | null>(null);
  const [taskFor, setTaskFor] = useState<Message | null>(null);
  const [historyFor, setHistoryFor] = useState<Message | null>(null);
  const [itemFor, setItemFor] = useState<Message | null>(null);
  const [tick, setTick] = useState(0);
  const jumped = useRef<number | null>(null);
  const sentRead = useRef(0);

  const messages = page.data?.items ?? [];
  const active = channel.status === 'active';
  const others = channel.members.filter((m) => m.userId !== me.user.id);
  // Keyed by the names themselves: a refetched channel brings a new members list with the same people.
  const namesKey = channel.members.map((m) => firstNameOf(m.displayName)).join('\n');
  const names = useMemo(() => namesKey.split('\n'), [namesKey]);
  const lastSeq = messages.length ? messages[messages.length - 1]!.seq : 0;
  const keys = useMemo(() => messages.map((m) => String(m.seq)), [messages]);
  const estimate = useCallback(
    (i: number) => {
      const m = messages[i]!;
      const previous = messages[i - 1];
      const newDay = !previous || dayKeyOf(previous.createdAt) !== dayKeyOf(m.createdAt);
      return (newDay ? DAY_PX : 0) + (previous && !newDay && previous.authorId === m.authorId ? GROUPED_ROW_PX : ROW_PX);
    },
    [messages],
  );
  // The read mark waits for the bottom: reaching or leaving it draws again.
  const onBottomChange = useCallback(() => setTick((t) => t + 1), []);
  const win = useMessageWindow({ listRef, regionRef, keys, estimate, onBottomChange });
  const atBottom = win.atBottom;
  const canItem = canCorporate(me, DIRECT_CHANNEL, 'create');
  const canTask =
    channel.features.tasks && canCorporate(me, DIRECT_CHANNEL, 'update') && me.companies.some((c) => c.permissions.includes('tasks:create'));

  // One stable handler, so that rows that did not change are not drawn again.
  const onRowAction = useCallback((action: RowAction, m: Message) => {
    if (action === 'reply') setReplyTo(m);
    else if (action === 'edit') setEditing(m);
    else if (action === 'task') setTaskFor(m);
    else if (action === 'item') setItemFor(m);
    else setHistoryFor(m);
  }, []);

  // Read mark: a second after something unread arrived, if it is in sight.
  useEffect(() => {
    if (lastSeq <= channel.lastReadSeq || lastSeq <= sentRead.current) return;
    const timer = setTimeout(() => {
      if (!atBottom.current || document.visibilityState !== 'visible' || !document.hasFocus()) return;
      sentRead.current = lastSeq;
      markRead(channel.id, lastSeq);
    }, 1000);
    return () => clearTimeout(timer);
  }, [lastSeq, channel.lastReadSeq, channel.id, tick]);

  useEffect(() => {
    const wake = () => setTick((t) => t + 1);
    window.addEventListener('focus', wake);
    document.addEventListener('visibilitychange', wake);
    return () => {
      window.removeEventListener('focus', wake);
      document.removeEventListener('visibilitychange', wake);
    };
  }, []);

  // Jump to a message once per requested seq.
  const { reveal } = win;
  useEffect(() => {
    const seq = search.mensaje;
    if (!seq || !page.data || jumped.current === seq) return;
    jumped.current = seq;
    reveal(String(seq), () => setHighlight(seq));
    if (!page.data.items.some((m) => m.seq === seq)) void loadAround(client, channel.id, seq).catch(() => undefined);
  }, [search.mensaje, page.data, client, channel.id, reveal]);

  // The rows in view hold still while older ones are added above them.
  const loadEarlier = async () => {
    const first = messages[0];
    if (!first) return;
    setOlder({ loading: true, error: null });
    try {
      await loadOlder(client, channel.id, first.seq);
      setOlder({ loading: false, error: null });
    } catch (error) {
      setOlder({ loading: false, error });
    }
  };

  let lastOwn: Message | undefined;
  for (let i = messages.length - 1; i >= 0 && !lastOwn; i--) {
    const m = messages[i]!;
    if (m.authorId === me.user.id && m.kind === 'text' && !m.deleted) lastOwn = m;
  }

  const afterSend = win.toBottom;

  if (page.isError && !page.data) return <QueryError error={page.error} onRetry={() => void page.refetch()} />;

  const waiting = channel.awaitingReply && active ? channel.awaitingReply : null;
  const waitingText = waiting
    ? waiting.fromUserId === me.user.id
      ? `${firstNameOf(others[0]?.displayName)} aún no responde (${ageLabel(waiting.hours)}).`
      : `${firstNameOf(channel.members.find((m) => m.userId === waiting.fromUserId)?.displayName)} espera tu respuesta desde hace ${ageLabel(waiting.hours)}.`
    : null;

  return (
    <section className="channel-conversation" aria-label="Conversación">
      {waitingText && <Alert tone="info">{waitingText}</Alert>}
      <div className="channel-messages" ref={listRef} onScroll={win.onScroll} role="log" aria-live="off" aria-label="Mensajes">
        {page.data?.hasMoreBefore && (
          <div className="channel-messages__older">
            <button type="button" className="button button--outline button--small" onClick={() => void loadEarlier()} disabled={older.loading}>
              Cargar anteriores
            </button>
            {!!older.error && <p className="field__error">{errorMessage(older.error)}</p>}
          </div>
        )}
        {!page.data && <p className="channel-messages__loading">Cargando mensajes…</p>}
        {page.data && messages.length === 0 && entries.length === 0 && <p className="channel-messages__empty">Escribe el primer mensaje.</p>}
        <div className="channel-messages__rows" ref={regionRef}>
          <div style={{ height: win.before }} aria-hidden="true" />
          {messages.slice(win.first, win.last).map((m, j) => {
            const i = win.first + j;
            const previous = messages[i - 1];
            const day = dayKeyOf(m.createdAt);
            const newDay = !previous || dayKeyOf(previous.createdAt) !== day;
            const isNew = openedReadSeq > 0 && m.seq > openedReadSeq && (!previous || previous.seq <= openedReadSeq) && m.authorId !== me.user.id;
            const grouped = !!previous && !newDay && previous.authorId === m.authorId && previous.kind === m.kind && !isNew;
            return (
              <div key={m.id} className="channel-messages__item" data-key={m.seq}>
                {newDay && (
                  <p className="channel-separator" role="separator">
                    {dayLabel(m.createdAt)}
                  </p>
                )}
                {isNew && (
                  <p className="channel-separator channel-separator--new" role="separator">
                    Nuevos
                  </p>
                )}
                <MessageRow
                  message={m}
                  mine={m.authorId === me.user.id}
                  grouped={grouped}
                  highlighted={highlight === m.seq}
                  names={names}
                  active={active}
                  canTask={canTask}
                  canItem={canItem}
                  connected={connected}
                  channelId={channel.id}
                  onAction={onRowAction}
                />
              </div>
            );
          })}
          <div style={{ height: win.after }} aria-hidden="true" />
        </div>
        {entries.map((e) => (
          <div key={e.clientMessageId} className="message message--mine message--outbox">
            <p className="message__body">{e.body}</p>
            <p className="message__meta">
              {e.status === 'sending' ? 'Enviando…' : 'Pendiente de envío'}
              {e.status === 'failed' && (
                <>
                  {' '}
                  <button type="button" className="link-button" onClick={() => void outbox.retry(e.clientMessageId)}>
                    Reintentar
                  </button>{' '}
                  <button type="button" className="link-button" onClick={() => outbox.discard(e.clientMessageId)}>
                    Descartar
                  </button>
                </>
              )}
            </p>
          </div>
        ))}
      </div>
      <Arrivals messages={messages} />
      <TypingLine channelId={channel.id} members={channel.members} />
      {!active ? (
        <p className="channel-archived">Canal archivado: solo lectura.</p>
      ) : editing ? (
        <EditPanel channelId={channel.id} message={editing} onDone={() => setEditing(null)} />
      ) : (
        <Composer
          channel={channel}
          replyTo={replyTo}
          onCancelReply={() => setReplyTo(null)}
          onSent={afterSend}
          onEditLast={lastOwn ? () => setEditing(lastOwn) : undefined}
        />
      )}
      {taskFor && <TaskDialog channelId={channel.id} message={taskFor} onClose={() => setTaskFor(null)} />}
      {itemFor && (
        <ItemFormDialog
          channel={channel}
          companyId={itemFor.companyId}
          convert={itemFor}
          onClose={() => setItemFor(null)}
          onCreated={(item) => onOpenItem(item.id)}
        />
      )}
      {historyFor && <HistoryDialog channelId={channel.id} message={historyFor} onClose={() => setHistoryFor(null)} />}
    </section>
  );
}

const MessageRow = memo(function MessageRow({
  message: m,
  mine,
  grouped,
  highlighted,
  names,
  active,
  canTask,
  canItem,
  connected,
  channelId,
  onAction,
}: {
  message: Message;
  mine: boolean;
  grouped: boolean;
  highlighted: boolean;
  names: readonly string[];
  active: boolean;
  canTask: boolean;
  canItem: boolean;
  connected: boolean;
  channelId: string;
  onAction: (action: RowAction, message: Message) => void;
}) {
  const { me } = useScope();
  const onReply = () => onAction('reply', m);
  const onEdit = () => onAction('edit', m);
  const onTask = () => onAction('task', m);
  const onItem = () => onAction('item', m);
  const onHistory = () => onAction('history', m);
  const [menu, setMenu] = useState(false);
  const remove = useDeleteMessage(channelId);
  if (m.kind === 'system') {
    return (
      <p className="message message--system" data-seq={m.seq}>
        {m.body}
      </p>
    );
  }
  const company = m.companyId ? me.companies.find((c) => c.id === m.companyId) : null;
  const live = !m.deleted;
  const copyLink = () => {
    const url = `${window.location.origin}${window.location.pathname}?mensaje=${m.seq}`;
    void navigator.clipboard?.writeText(url).then(
      () => toast({ title: 'Enlace copiado.', tone: 'success' }),
      () => toast({ title: url, tone: 'info' }),
    );
  };
  const del = () => remove.mutate(m, { onError: (error) => toast({ title: writeError(error), tone: 'danger' }) });
  return (
    <article
      className={`message${mine ? ' message--mine' : ''}${highlighted ? ' message--highlight' : ''}`}
      data-seq={m.seq}
      aria-label={`Mensaje de ${mine ? 'Tú' : firstNameOf(m.authorName)}`}
    >
      {!grouped && (
        <p className="message__author">
          <strong>{mine ? 'Tú' : firstNameOf(m.authorName)}</strong> <time dateTime={m.createdAt}>{formatTime(m.createdAt)}</time>
        </p>
      )}
      {m.replyTo && <p className="message__reply">{m.replyTo.deleted ? 'Mensaje eliminado' : m.replyTo.excerpt}</p>}
      {m.deleted ? <p className="message__body message__body--deleted">Mensaje eliminado</p> : <RichText text={m.body ?? ''} names={names} />}
      {company && <span className="message__company">{company.code}</span>}
      {!m.deleted && <FileList files={m.attachments} hidden={m.hiddenAttachmentCount} className="message__files" />}
      <p className="message__meta">
        {!grouped ? null : <time dateTime={m.createdAt}>{formatTime(m.createdAt)}</time>}
        {m.edited && <span>(editado)</span>}
        {m.convertedItem && <span>{`Pendiente #${m.convertedItem.number}`}</span>}
        {mine && <span>{m.readByOthers ? 'Visto' : 'Enviado'}</span>}
      </p>
      <Menu
        open={menu}
        onOpenChange={setMenu}
        label="Acciones del mensaje"
        align="end"
        trigger={(props) => (
          <button type="button" className="button button--ghost button--small message__menu" aria-label="Acciones del mensaje" {...props}>
            ⋯
          </button>
        )}
      >
        {active && live && <MenuItem onSelect={onReply}>Responder</MenuItem>}
        {active && live && canItem && connected && !m.convertedItem && <MenuItem onSelect={onItem}>Convertir en pendiente</MenuItem>}
        {active && live && canTask && connected && <MenuItem onSelect={onTask}>Crear tarea</MenuItem>}
        <MenuItem onSelect={copyLink}>Copiar enlace</MenuItem>
        {(m.edited || m.deleted) && <MenuItem onSelect={onHistory}>Ver historial</MenuItem>}
        {mine && live && active && connected && <MenuItem onSelect={onEdit}>Editar</MenuItem>}
        {mine && live && active && connected && <MenuItem onSelect={del}>Eliminar</MenuItem>}
      </Menu>
    </article>
  );
});
