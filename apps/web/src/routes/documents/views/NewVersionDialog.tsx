import { useId, useRef, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { useInvalidateDocuments } from '../api.ts';
import { ACCEPT, formatBytes, MAX_BYTES, TOO_LARGE, type DocumentDetail } from '../model.ts';
import { ReceivedUpload, register, uploadWithIntent, type UploadStage } from '../upload.ts';
import { Progress, uploadFailure, UploadFailureAlert, type UploadFailure } from './Progress.tsx';

/** "Nueva versión": a conflict keeps the received file so it can be registered without sending it again. */
export function NewVersionDialog({ doc, onClose, onShowVersions }: { doc: DocumentDetail; onClose: () => void; onShowVersions: () => void }) {
  const ids = useId();
  const { key, me } = useScope();
  const invalidate = useInvalidateDocuments(key);
  const companyName = me.companies.find((c) => c.id === doc.companyId)?.name;
  const [file, setFile] = useState<File | null>(null);
  const [note, setNote] = useState('');
  const [stage, setStage] = useState<UploadStage | null>(null);
  const [received, setReceived] = useState<{ uploadId: string; currentVersion: number } | null>(null);
  const [failure, setFailure] = useState<UploadFailure | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const busy = stage !== null;

  const finish = async () => {
    await invalidate();
    onClose();
  };
  const fail = (err: unknown) => setFailure(uploadFailure(err, companyName));
  const choose = (f: File | undefined) => {
    setFailure(null);
    if (!f) return;
    if (f.size > MAX_BYTES) {
      setFile(null);
      setFailure({ text: TOO_LARGE, pickAgain: true });
      return;
    }
    setFile(f);
  };
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!file || received) return;
    setFailure(null);
    try {
      await uploadWithIntent(file, doc.companyId, { kind: 'new_version', documentId: doc.id, version: doc.version, changeNote: note }, setStage);
      await finish();
    } catch (err) {
      if (err instanceof ReceivedUpload) {
        setReceived({ uploadId: err.uploadId, currentVersion: Number(err.cause.body.currentVersion ?? doc.version) });
        void invalidate();
      } else fail(err);
    } finally {
      setStage(null);
    }
  };
  const registerAnyway = async () => {
    if (!received) return;
    setStage({ label: 'Registrando…', percent: 90 });
    try {
      await register(received.uploadId, doc.companyId, { kind: 'new_version', documentId: doc.id, version: received.currentVersion, changeNote: note });
      await finish();
    } catch (err) {
      if (err instanceof ReceivedUpload) setReceived({ uploadId: err.uploadId, currentVersion: Number(err.cause.body.currentVersion ?? received.currentVersion) });
      else fail(err);
    } finally {
      setStage(null);
    }
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Nueva versión"
      description="La versión anterior se conserva y sigue disponible para descargar."
      preventClose={busy}
    >
      <form className="stack" onSubmit={submit} noValidate>
        <div className="docs-drop">
          <button type="button" className="button button--outline" disabled={busy || !!received} onClick={() => input.current?.click()}>
            {file ? 'Cambiar archivo' : 'Elegir archivo'}
          </button>
          <input ref={input} type="file" accept={ACCEPT} hidden aria-label="Archivo" onChange={(e) => choose(e.target.files?.[0])} />
          {file && (
            <p className="docs-file">
              {file.name} · {formatBytes(file.size)}
            </p>
          )}
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-note`}>
            Nota de cambio
          </label>
          <input id={`${ids}-note`} value={note} maxLength={500} placeholder="Ej. Versión firmada por el proveedor" disabled={busy} onChange={(e) => setNote(e.target.value)} />
        </div>
        {stage && <Progress stage={stage} />}
        {received && (
          <div className="alert alert--warning" role="alert">
            <div className="alert__body">
              <p className="alert__title">Alguien subió otra versión mientras tanto</p>
              <p className="alert__text">Tu archivo ya se recibió; puedes registrarlo como la versión más reciente.</p>
            </div>
            <div className="actions">
              <button
                type="button"
                className="button button--outline button--small"
                onClick={() => {
                  onClose();
                  onShowVersions();
                }}
              >
                Ver versiones
              </button>
              <button type="button" className="button button--primary button--small" disabled={busy} onClick={() => void registerAnyway()}>
                Subir de todos modos
              </button>
            </div>
          </div>
        )}
        {failure && <UploadFailureAlert failure={failure} onPickAgain={() => input.current?.click()} />}
        <div className="actions">
          <SaveButton pending={busy} disabled={!file || !!received}>
            Subir versión
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
