import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { useEffect, useId, useState, type FormEvent } from 'react';
import { Alert, Badge, Skeleton, type Tone } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { closureKeys, closureQuery, useClosureCommand, useSaveClosureTexts } from '../api.ts';
import { adoption, CLOSURE_STATUS, OFFLINE_WRITE, sameTexts, STATE_MOVED, textsOf, type Closure, type Texts } from '../closures.ts';
import { Snapshot } from './Snapshot.tsx';

interface Notice {
  tone: Tone;
  text: string;
}

/** Loads the closure and hands it to the editor once, so that what is typed lives as long as the view. */
export function ClosureEditor({ closureId, companyName, canUpdate }: { closureId: string; companyName: string; canUpdate: boolean }) {
  const { key } = useScope();
  // Always asked again on focus: another window may have changed it.
  const query = useQuery({ ...closureQuery(key, closureId), staleTime: 0 });
  if (query.isPending) return <Skeleton label="Cargando el cierre" height="6rem" />;
  if (!query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} />;
  return <Editor server={query.data} companyName={companyName} canUpdate={canUpdate} reload={() => void query.refetch()} />;
}

function Editor({ server, companyName, canUpdate, reload }: { server: Closure; companyName: string; canUpdate: boolean; reload: () => void }) {
  const { key, scope } = useScope();
  const client = useQueryClient();
  const connected = useStore(connectionStore);
  const ids = useId();
  const [base, setBase] = useState(server);
  const [version, setVersion] = useState(server.version);
  const [texts, setTexts] = useState<Texts>(textsOf(server));
  const [conflict, setConflict] = useState<Closure | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const save = useSaveClosureTexts();
  const command = useClosureCommand();
  const busy = save.isPending || command.isPending;

  const adopt = (next: Closure, replaceTexts: boolean) => {
    setBase(next);
    setVersion(next.version);
    if (replaceTexts) setTexts(textsOf(next));
  };

  // A newer version from the server (refresh, focus, another person): three ways to take it.
  useEffect(() => {
    if (server.version <= base.version) return;
    if (server.status !== 'draft') {
      if (base.status === 'draft') setNotice({ tone: 'warning', text: STATE_MOVED });
      return adopt(server, true);
    }
    const way = adoption(base, texts, server);
    if (way === 'conflict') setConflict(server);
    else adopt(server, way === 'adopt');
    // Only a new server version starts this.
  }, [server]);

  const stored = (next: Closure) => client.setQueryData(closureKeys.detail(key, next.id), next);
  const failed = (err: unknown) => {
    if (err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body.current) setConflict(err.body.current as Closure);
    else if (err instanceof ApiError && err.code === 'INVALID_TRANSITION') {
      setNotice({ tone: 'warning', text: STATE_MOVED });
      reload();
    } else setNotice({ tone: 'danger', text: errorMessage(err, companyName) });
  };

  const saveTexts = async () => {
    const next = await save.mutateAsync({ closure: base, notes: texts.notes, nextSteps: texts.nextSteps, version });
    setBase(next);
    setVersion(next.version);
    stored(next);
    return next;
  };

  const onSave = async (e: FormEvent) => {
    e.preventDefault();
    setNotice(null);
    try {
      await saveTexts();
      setNotice({ tone: 'success', text: 'Borrador guardado.' });
    } catch (err) {
      failed(err);
    }
  };

  const onSubmit = async () => {
    setNotice(null);
    try {
      const v = sameTexts(texts, base) ? version : (await saveTexts()).version;
      const next = await command.mutateAsync({ closure: base, command: 'submit', version: v });
      adopt(next, true);
      stored(next);
      setNotice({ tone: 'success', text: 'Cierre enviado a Dirección.' });
    } catch (err) {
      failed(err);
    }
  };

  const onRefresh = async () => {
    setNotice(null);
    try {
      const next = await command.mutateAsync({ closure: base, command: 'refresh', version });
      // Only the snapshot changed: what is typed stays.
      adopt(next, sameTexts(texts, base));
      stored(next);
    } catch (err) {
      failed(err);
    }
  };

  const current = conflict ?? server;
  const draft = current.status === 'draft' && base.status === 'draft';
  const editable = draft && canUpdate;
  const [label, tone] = CLOSURE_STATUS[base.status];
  return (
    <div className="closure-editor stack">
      <div className="closure-editor__head">
        <Badge tone={tone}>{label}</Badge>
        {base.snapshotGeneratedAt && <span className="small muted">Datos calculados a las {formatTime(base.snapshotGeneratedAt)}.</span>}
        {editable && (
          <button type="button" className="button button--outline button--small" disabled={!connected || busy} onClick={() => void onRefresh()}>
            Actualizar datos
          </button>
        )}
        <Link to={`/c/${scope.slug}/mi-dia/cierres/${base.id}` as never} className="small">
          Ver detalle
        </Link>
      </div>
      {notice && <Alert tone={notice.tone}>{notice.text}</Alert>}
      <Snapshot closure={base} />
      <form className="stack" onSubmit={(e) => void onSave(e)}>
        <div className="field">
          <label htmlFor={`${ids}-notes`}>Notas para Dirección</label>
          <textarea id={`${ids}-notes`} rows={4} maxLength={4000} readOnly={!editable} value={texts.notes} onChange={(e) => setTexts({ ...texts, notes: e.target.value })} />
        </div>
        <div className="field">
          <label htmlFor={`${ids}-next`}>Siguientes pasos</label>
          <textarea id={`${ids}-next`} rows={3} maxLength={4000} readOnly={!editable} value={texts.nextSteps} onChange={(e) => setTexts({ ...texts, nextSteps: e.target.value })} />
        </div>
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Notas para Dirección', mine: texts.notes, current: conflict.notes },
              { label: 'Siguientes pasos', mine: texts.nextSteps, current: conflict.nextSteps },
            ]}
            onKeepMine={() => {
              adopt(conflict, false);
              setConflict(null);
            }}
            onUseCurrent={() => {
              adopt(conflict, true);
              setConflict(null);
            }}
          />
        )}
        {base.status !== 'draft' ? (
          <p className="muted">El contenido quedó congelado al enviarse. Para cambiarlo hay que reabrir el cierre desde su detalle.</p>
        ) : (
          editable && (
            <div className="actions">
              <button type="submit" className="button button--outline" disabled={!connected || busy || !!conflict} aria-busy={save.isPending || undefined}>
                Guardar borrador
              </button>
              <button type="button" className="button button--primary" disabled={!connected || busy || !!conflict} onClick={() => void onSubmit()}>
                Enviar a Dirección
              </button>
              {!connected && <p className="small text-danger">{OFFLINE_WRITE}</p>}
            </div>
          )
        )}
      </form>
    </div>
  );
}
