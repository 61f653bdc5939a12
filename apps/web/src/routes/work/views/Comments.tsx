import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { useId, useMemo, useRef, useState } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Skeleton } from '../../../components/elements.tsx';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { useMentionSuggestions } from '../../../components/MentionSuggestions.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { useOfflineMutation, usePendingOf } from '../../../lib/offline/controller.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { assigneesQuery, commentsQuery, useDeleteComment, useEditComment, type EntityType } from '../api.ts';
import { formatDue, type Comment } from '../model.ts';
import { addComment } from '../offline.ts';

const commentSchema = z.object({ body: z.string().trim().min(1, 'Escribe el comentario.'), mentions: z.array(z.string()) });
type CommentForm = z.input<typeof commentSchema>;

/** Comments of a task or project; a new one goes through the outbox (its sending refreshes the comments). */
export function Comments({ type, entityId, companyId, canComment }: { type: EntityType; entityId: string; companyId: string; canComment: boolean }) {
  const { key } = useScope();
  const ids = useId();
  const query = useQuery(commentsQuery(key, type, entityId));
  const people = useQuery({ ...assigneesQuery(key, companyId), enabled: canComment });
  const pendingComments = usePendingOf(addComment, (p) => p.entityType === type && p.entityId === entityId);
  const add = useOfflineMutation(addComment);
  const [error, setError] = useState<string | null>(null);
  const { register, handleSubmit, reset, setValue, watch, formState } = useForm<CommentForm>({
    resolver: zodResolver(commentSchema),
    reValidateMode: 'onSubmit',
    defaultValues: { body: '', mentions: [] },
  });
  const [mentions, body] = watch(['mentions', 'body']);
  const setMentions = (next: string[]) => setValue('mentions', next);
  const nameOf = useMemo(() => new Map((people.data ?? []).map((p) => [p.id, p.displayName])), [people.data]);
  const candidates = useMemo(() => (people.data ?? []).map((p) => ({ id: p.id, name: p.displayName })), [people.data]);
  const bodyField = useRef<HTMLTextAreaElement | null>(null);
  const suggestions = useMentionSuggestions({
    text: body,
    candidates,
    fieldRef: bodyField,
    onChoose: (person, next) => {
      setValue('body', next);
      if (!mentions.includes(person.id)) setMentions([...mentions, person.id]);
    },
  });
  const { ref: bodyRef, ...bodyProps } = register('body');

  const submit = handleSubmit(async (values) => {
    setError(null);
    try {
      await add.mutateAsync({ payload: { entityType: type, entityId, body: values.body.trim(), mentions: values.mentions }, companyId });
      reset({ body: '', mentions: [] });
    } catch (err) {
      setError(errorMessage(err));
    }
  });
  const shown = error ?? firstError(formState.errors);
  return (
    <section aria-labelledby={`${ids}-h`} className="stack">
      <h3 id={`${ids}-h`}>Comentarios</h3>
      {query.isPending ? (
        <Skeleton width="70%" />
      ) : showsError(query) || !query.data ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} />
      ) : query.data.length === 0 ? (
        <p className="muted">Sin comentarios todavía.</p>
      ) : (
        <ul className="comment-list">
          {query.data.map((c) => (
            <CommentItem key={c.id} comment={c} />
          ))}
        </ul>
      )}
      {pendingComments.length > 0 && (
        <ul className="comment-list" aria-label="Comentarios por enviar">
          {pendingComments.map((entry) => (
            <li key={entry.id} className="comment comment--pending">
              <p>{entry.payload.body}</p>
              <p className="small text-warning">
                {entry.status === 'conflict' || entry.status === 'rejected'
                  ? 'No se pudo enviar: revísalo en «Cambios pendientes».'
                  : 'Pendiente de envío: se publicará al reconectar.'}
              </p>
            </li>
          ))}
        </ul>
      )}
      {canComment && (
        <form className="form" onSubmit={submit} noValidate>
          <label className="visually-hidden" htmlFor={`${ids}-body`}>
            Comentario
          </label>
          <div className="mention-field">
            <textarea
              id={`${ids}-body`}
              rows={3}
              maxLength={5000}
              placeholder="Escribe un comentario…"
              {...bodyProps}
              {...suggestions.fieldProps}
              onChange={(e) => {
                void bodyProps.onChange(e);
                suggestions.fieldProps.onSelect(e);
              }}
              onBlur={(e) => {
                void bodyProps.onBlur(e);
                suggestions.fieldProps.onBlur();
              }}
              ref={(el) => {
                bodyRef(el);
                bodyField.current = el;
              }}
            />
            {suggestions.list}
          </div>
          {mentions.length > 0 && (
            <div className="actions">
              {mentions.map((id) => (
                <span key={id} className="mention-chip">
                  @{nameOf.get(id) ?? id}
                  <button
                    type="button"
                    className="button button--ghost button--icon"
                    aria-label={`Quitar mención de ${nameOf.get(id) ?? id}`}
                    onClick={() => setMentions(mentions.filter((x) => x !== id))}
                  >
                    <X size={14} aria-hidden="true" />
                  </button>
                </span>
              ))}
            </div>
          )}
          <div className="field">
            <label className="visually-hidden" htmlFor={`${ids}-mention`}>
              Mencionar a…
            </label>
            <select
              id={`${ids}-mention`}
              value=""
              onChange={(e) => e.target.value && setMentions([...mentions, e.target.value])}
            >
              <option value="">Mencionar a…</option>
              {(people.data ?? [])
                .filter((p) => !mentions.includes(p.id))
                .map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.displayName}
                  </option>
                ))}
            </select>
          </div>
          {shown && <p className="text-danger">{shown}</p>}
          <SaveButton pending={add.isPending} offlineCapable>
            Comentar
          </SaveButton>
        </form>
      )}
    </section>
  );
}

const editSchema = z.object({ text: z.string().trim().min(1, 'Escribe el comentario.') });
type EditCommentForm = z.input<typeof editSchema>;

function CommentItem({ comment }: { comment: Comment }) {
  const connected = useStore(connectionStore);
  const edit = useEditComment();
  const remove = useDeleteComment();
  const [editing, setEditing] = useState(false);
  const [conflict, setConflict] = useState<Comment | null>(null);
  const [version, setVersion] = useState(comment.version);
  const [confirm, setConfirm] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { register, handleSubmit, setValue, watch, formState } = useForm<EditCommentForm>({
    resolver: zodResolver(editSchema),
    reValidateMode: 'onSubmit',
    defaultValues: { text: comment.body },
  });
  const text = watch('text');
  const save = handleSubmit(async (values) => {
    setError(null);
    try {
      await edit.mutateAsync({ comment, body: values.text.trim(), version });
      setEditing(false);
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body.current) setConflict(err.body.current as Comment);
      else setError(errorMessage(err));
    }
  });
  const shown = error ?? firstError(formState.errors) ?? (remove.error ? errorMessage(remove.error) : null);
  return (
    <li className="comment">
      <p className="small muted">
        <strong>{comment.author.displayName}</strong> · {formatDue(comment.createdAt)}
        {comment.editedAt && ' (editado)'}
      </p>
      {editing ? (
        <form className="form" onSubmit={save} noValidate>
          <label className="visually-hidden" htmlFor={`edit-${comment.id}`}>
            Texto
          </label>
          <textarea id={`edit-${comment.id}`} rows={3} maxLength={5000} {...register('text')} />
          {conflict && (
            <ConflictPanel
              rows={[{ label: 'Texto', mine: text, current: conflict.body }]}
              onKeepMine={() => {
                setVersion(conflict.version);
                setConflict(null);
              }}
              onUseCurrent={() => {
                setValue('text', conflict.body);
                setVersion(conflict.version);
                setConflict(null);
              }}
            />
          )}
          <div className="actions">
            <button type="button" className="button button--small button--outline" onClick={() => setEditing(false)}>
              Descartar
            </button>
            <SaveButton pending={false} disabled={!!conflict}>
              Guardar comentario
            </SaveButton>
          </div>
        </form>
      ) : (
        <p className="comment__body">{comment.body}</p>
      )}
      {comment.mentions.length > 0 && <p className="small muted">Menciona a {comment.mentions.map((m) => m.displayName).join(', ')}</p>}
      {!editing && !confirm && (
        <div className="actions">
          {comment.canEdit && (
            <button type="button" className="link-button" disabled={!connected} onClick={() => setEditing(true)}>
              Editar
            </button>
          )}
          {comment.canDelete && (
            <button type="button" className="link-button" disabled={!connected} onClick={() => setConfirm(true)}>
              Eliminar
            </button>
          )}
        </div>
      )}
      {!editing && confirm && (
        <InlineConfirm
          question="¿Eliminar este comentario?"
          confirmLabel="Eliminar"
          disabled={!connected || remove.isPending}
          onConfirm={() => remove.mutate(comment)}
          onCancel={() => setConfirm(false)}
        />
      )}
      {shown && <p className="text-danger">{shown}</p>}
    </li>
  );
}

