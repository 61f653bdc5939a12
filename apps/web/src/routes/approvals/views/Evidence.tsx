import { useId, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert, EmptyState } from '../../../components/elements.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug } from '../../../lib/session.ts';
import { useAddEvidence, useRemoveEvidence, useWithdraw } from '../api.ts';
import { approvalErrorText, isHttpsLink, type ApprovalDetail, type ApprovalEvidence } from '../model.ts';
import { useOnline } from './parts.tsx';

export function EvidenceList({ detail }: { detail: ApprovalDetail }) {
  const { me, key } = useScope();
  const online = useOnline();
  const remove = useRemoveEvidence(key, detail.id, detail.companyId);
  const [failure, setFailure] = useState<string | null>(null);
  const company = me.companies.find((c) => c.id === detail.companyId);
  return (
    <section className="card stack" aria-labelledby="appr-evidence">
      <h2 id="appr-evidence">Evidencia ({detail.evidence.length})</h2>
      {failure && <Alert tone="danger" title="No se retiró la evidencia">{failure}</Alert>}
      {detail.evidence.length === 0 ? (
        <EmptyState title="Sin evidencia" text="Agrega una nota, un enlace o un documento." />
      ) : (
        <ul className="appr-evidence">
          {detail.evidence.map((e) => (
            <li key={e.id}>
              <div className="stack" style={{ gap: '0.2rem' }}>
                <EvidenceBody evidence={e} companySlug={company ? `/c/${slugOf(company.name)}` : null} />
                <p className="small muted">
                  {e.createdBy.displayName} · {formatDateTime(e.createdAt)}
                </p>
              </div>
              {detail.can.addEvidence && e.createdBy.id === me.user.id && (
                <button
                  type="button"
                  className="button button--ghost button--small"
                  aria-label={`Retirar evidencia ${e.label ?? e.url ?? ''}`.trim()}
                  disabled={!online || remove.isPending}
                  onClick={() => {
                    setFailure(null);
                    remove.mutate({ version: detail.version, evidenceId: e.id }, { onError: (error) => setFailure(approvalErrorText(error)) });
                  }}
                >
                  Retirar
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

const slugOf = (name: string) => scopeSlug({ name });

function EvidenceBody({ evidence: e, companySlug }: { evidence: ApprovalEvidence; companySlug: string | null }) {
  if (e.kind === 'note')
    return (
      <p className="appr-summary">
        {e.label && <strong>{e.label} </strong>}
        {e.note}
      </p>
    );
  if (e.kind === 'link')
    return (
      <a href={e.url ?? undefined} target="_blank" rel="noopener noreferrer">
        {e.label || e.url}
      </a>
    );
  if (!e.documentId || !companySlug) return <p>Documento (sin acceso a su contenido)</p>;
  return <a href={`${companySlug}/documentos/${e.documentId}`}>{e.label || 'Documento'}</a>;
}

export function AddEvidenceDialog({ detail, onClose }: { detail: ApprovalDetail; onClose: () => void }) {
  const { key } = useScope();
  const ids = useId();
  const add = useAddEvidence(key, detail.id, detail.companyId);
  // Documents of the dossier join this list once that module exists.
  const [kind, setKind] = useState<'note' | 'link'>('note');
  const [label, setLabel] = useState('');
  const [note, setNote] = useState('');
  const [url, setUrl] = useState('');
  const [errors, setErrors] = useState<string[]>([]);
  const [failure, setFailure] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: string[] = [];
    if (kind === 'note' && !note.trim()) found.push('Escribe la nota.');
    if (kind === 'link') {
      if (!url.trim()) found.push('Escribe el enlace.');
      else if (!isHttpsLink(url.trim())) found.push('Solo enlaces que empiecen con https://');
      if (!label.trim()) found.push('Ponle nombre al enlace.');
    }
    setErrors(found);
    if (found.length) return;
    setFailure(null);
    const evidence =
      kind === 'note' ? { kind, note: note.trim(), ...(label.trim() ? { label: label.trim() } : {}) } : { kind, url: url.trim(), label: label.trim() };
    add.mutate({ version: detail.version, evidence }, { onSuccess: onClose, onError: (error) => setFailure(approvalErrorText(error)) });
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title="Agregar evidencia" preventClose={add.isPending}>
      <form className="stack" onSubmit={submit} noValidate>
        {failure && <Alert tone="danger" title="No se agregó la evidencia">{failure}</Alert>}
        <fieldset className="field">
          <legend className="field__label">Tipo</legend>
          <label className="radio">
            <input type="radio" name={`${ids}-kind`} checked={kind === 'note'} onChange={() => setKind('note')} /> Nota
          </label>
          <label className="radio">
            <input type="radio" name={`${ids}-kind`} checked={kind === 'link'} onChange={() => setKind('link')} /> Enlace https
          </label>
        </fieldset>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-label`}>
            {kind === 'note' ? 'Etiqueta (opcional)' : 'Nombre del enlace'}
          </label>
          <input id={`${ids}-label`} maxLength={200} value={label} onChange={(e) => setLabel(e.target.value)} />
        </div>
        {kind === 'note' ? (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-note`}>
              Nota
            </label>
            <textarea id={`${ids}-note`} maxLength={4000} value={note} onChange={(e) => setNote(e.target.value)} />
          </div>
        ) : (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-url`}>
              Enlace
            </label>
            <input id={`${ids}-url`} type="url" maxLength={2000} value={url} onChange={(e) => setUrl(e.target.value)} />
          </div>
        )}
        {errors.length > 0 && (
          <ul className="appr-errors text-danger" role="alert">
            {errors.map((e) => (
              <li key={e}>{e}</li>
            ))}
          </ul>
        )}
        <SaveButton pending={add.isPending}>Agregar evidencia</SaveButton>
      </form>
    </Dialog>
  );
}

export function WithdrawDialog({ detail, onClose }: { detail: ApprovalDetail; onClose: () => void }) {
  const { key } = useScope();
  const ids = useId();
  const withdraw = useWithdraw(key, detail.id, detail.companyId);
  const [reason, setReason] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Retirar solicitud"
      description="La solicitud dejará de estar pendiente. Puedes crear una nueva después."
      preventClose={withdraw.isPending}
    >
      <form
        className="stack"
        onSubmit={(e) => {
          e.preventDefault();
          setFailure(null);
          withdraw.mutate({ version: detail.version, reason }, { onSuccess: onClose, onError: (error) => setFailure(approvalErrorText(error)) });
        }}
      >
        {failure && <Alert tone="danger" title="No se retiró la solicitud">{failure}</Alert>}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-reason`}>
            Motivo (opcional)
          </label>
          <textarea id={`${ids}-reason`} maxLength={1000} value={reason} onChange={(e) => setReason(e.target.value)} />
        </div>
        <SaveButton pending={withdraw.isPending}>Retirar solicitud</SaveButton>
      </form>
    </Dialog>
  );
}
