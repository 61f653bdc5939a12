import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { useMentionSuggestions } from '../../../components/MentionSuggestions.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { sendTyping, useEditMessage } from '../api.ts';
import { DocumentPickerDialog, type PickedDocument } from '../../documents/views/DocumentPickerDialog.tsx';
import { DIRECT_CHANNEL, firstNameOf, mentionedMembers, TEXTS, type Channel, type Message } from '../model.ts';
import { useChannelRealtime } from '../realtime.tsx';
import { writeError } from './dialogs.tsx';
import { useDocumentCompanies } from './Files.tsx';

const MAX = 8000;
const TYPING_EVERY_MS = 2000;
const MAX_FILES = 10;

function grow(el: HTMLTextAreaElement | null) {
  if (!el) return;
  el.style.height = 'auto';
  el.style.height = `${Math.min(el.scrollHeight, 200)}px`;
}

export function Composer({
  channel,
  replyTo,
  onCancelReply,
  onSent,
  onEditLast,
}: {
  channel: Channel;
  replyTo: Message | null;
  onCancelReply: () => void;
  onSent: () => void;
  onEditLast?: () => void;
}) {
  const { me, scope } = useScope();
  const { outbox } = useChannelRealtime();
  const ids = useId();
  const area = useRef<HTMLTextAreaElement>(null);
  const [text, setText] = useState('');
  const [companyId, setCompanyId] = useState(scope.kind === 'company' ? scope.company.id : '');
  const [failure, setFailure] = useState<string | null>(null);
  const [files, setFiles] = useState<PickedDocument[]>([]);
  const [picking, setPicking] = useState(false);
  const docCompanies = useDocumentCompanies();
  const canAttach = channel.features.attachments && canCorporate(me, DIRECT_CHANNEL, 'create') && docCompanies.length > 0;
  const lastPing = useRef(0);
  const others = channel.members.filter((m) => m.userId !== me.user.id);

  // The channel names people by their first name.
  const suggestions = useMentionSuggestions({
    text,
    candidates: others.map((m) => ({ id: m.userId, name: m.displayName })),
    fieldRef: area,
    onChoose: (_, next) => setText(next),
    match: 'first-name',
  });

  const change = (value: string) => {
    setText(value);
    setFailure(null);
    grow(area.current);
    if (value.trim() && Date.now() - lastPing.current >= TYPING_EVERY_MS) {
      lastPing.current = Date.now();
      sendTyping(channel.id);
    }
  };

  const send = () => {
    const body = text.trim();
    if (!body) return;
    const entry = {
      clientMessageId: crypto.randomUUID(),
      channelId: channel.id,
      body,
      companyId: companyId || null,
      mentions: mentionedMembers(body, others),
      replyToMessageId: replyTo?.id ?? null,
      ...(files.length ? { documentIds: files.map((f) => f.documentId) } : {}),
    };
    setText('');
    setFiles([]);
    onCancelReply();
    requestAnimationFrame(() => grow(area.current));
    onSent();
    void outbox.send(entry).then((sent) => {
      if (!sent && !outbox.list(channel.id).some((e) => e.clientMessageId === entry.clientMessageId)) setFailure(TEXTS.sendFailed);
    });
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    // The suggestions take the keys they use while open.
    suggestions.fieldProps.onKeyDown(e);
    if (e.defaultPrevented) return;
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    } else if (e.key === 'ArrowUp' && text === '' && onEditLast) {
      e.preventDefault();
      onEditLast();
    }
  };

  return (
    <div className="composer">
      {replyTo && (
        <p className="composer__reply">
          {`Respondiendo a ${firstNameOf(replyTo.authorName)}: ${(replyTo.body ?? '').slice(0, 80)}`}{' '}
          <button type="button" className="link-button" onClick={onCancelReply}>
            Cancelar respuesta
          </button>
        </p>
      )}
      <div className="composer__row">
        <label className="visually-hidden" htmlFor={`${ids}-company`}>
          Empresa del mensaje
        </label>
        <select id={`${ids}-company`} className="input composer__company" value={companyId} onChange={(e) => setCompanyId(e.target.value)}>
          <option value="">General</option>
          {me.companies.map((c) => (
            <option key={c.id} value={c.id}>
              {c.code}
            </option>
          ))}
        </select>
        <div className="composer__field">
          <textarea
            ref={area}
            className="input composer__text"
            aria-label="Mensaje"
            placeholder="Escribe un mensaje… @ para mencionar"
            maxLength={MAX}
            rows={1}
            value={text}
            {...suggestions.fieldProps}
            onChange={(e) => change(e.target.value)}
            onKeyDown={onKey}
          />
          {suggestions.list}
        </div>
        {canAttach && (
          <button
            type="button"
            className="button button--outline"
            title="Adjuntar documento del expediente"
            disabled={files.length >= MAX_FILES}
            onClick={() => setPicking(true)}
          >
            Adjuntar documento
          </button>
        )}
        <button type="button" className="button button--primary" onClick={send} disabled={!text.trim()}>
          Enviar
        </button>
      </div>
      {files.length > 0 && (
        <ul className="composer__files" aria-label="Archivos del mensaje">
          {files.map((f) => (
            <li key={f.documentId}>
              {f.title || 'Documento'}{' '}
              <button
                type="button"
                className="link-button"
                aria-label={`Quitar ${f.title || 'Documento'}`}
                onClick={() => setFiles((all) => all.filter((x) => x.documentId !== f.documentId))}
              >
                Quitar
              </button>
            </li>
          ))}
        </ul>
      )}
      {picking && (
        <DocumentPickerDialog
          // The message's company first, when its library is one the person reads.
          companyIds={docCompanies.includes(companyId) ? [companyId, ...docCompanies.filter((c) => c !== companyId)] : docCompanies}
          allowUpload
          title="Adjuntar al mensaje"
          submitLabel="Adjuntar"
          onClose={() => setPicking(false)}
          onPick={(picked) => {
            setPicking(false);
            setFiles((all) => (all.some((f) => f.documentId === picked.documentId) ? all : [...all, picked]));
            area.current?.focus();
          }}
        />
      )}
      {failure && (
        <p className="field__error" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}

export function EditPanel({ channelId, message, onDone }: { channelId: string; message: Message; onDone: () => void }) {
  const edit = useEditMessage(channelId);
  const connected = useStore(connectionStore);
  const [text, setText] = useState(message.body ?? '');
  const [version, setVersion] = useState(message.version);
  const [conflict, setConflict] = useState<Message | null>(null);
  const ids = useId();

  const save = () => {
    const body = text.trim();
    if (!body || edit.isPending) return;
    edit.mutate(
      { message, body, version },
      {
        onSuccess: onDone,
        onError: (error) => {
          if (error instanceof ApiError && error.isConflict) {
            const current = error.body.current as Message | undefined;
            setConflict(current ?? null);
            if (typeof error.body.currentVersion === 'number') setVersion(error.body.currentVersion);
          }
        },
      },
    );
  };

  return (
    <div className="composer composer--edit">
      <p className="composer__title" id={`${ids}-title`}>
        Editando tu mensaje
      </p>
      {conflict ? (
        <ConflictPanel
          rows={[{ label: 'Mensaje', mine: text, current: conflict.body }]}
          onKeepMine={() => {
            setVersion(conflict.version);
            setConflict(null);
            edit.reset();
          }}
          onUseCurrent={() => {
            setVersion(conflict.version);
            setText(conflict.body ?? '');
            setConflict(null);
            edit.reset();
          }}
        />
      ) : (
        edit.isError && (
          <p className="field__error" role="alert">
            {writeError(edit.error)}
          </p>
        )
      )}
      <textarea
        className="input composer__text"
        aria-labelledby={`${ids}-title`}
        maxLength={MAX}
        value={text}
        autoFocus
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            save();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onDone();
          }
        }}
      />
      <div className="actions">
        <button type="button" className="button button--primary" onClick={save} disabled={!text.trim() || edit.isPending || !connected}>
          Guardar
        </button>
        <button type="button" className="button button--outline" onClick={onDone}>
          Cancelar
        </button>
      </div>
    </div>
  );
}
