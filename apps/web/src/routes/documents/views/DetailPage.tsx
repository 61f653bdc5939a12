import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useParams } from '@tanstack/react-router';
import { useRef, useState } from 'react';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { documentQuery, sharesQuery, useDeleteDocument, useTrashMove } from '../api.ts';
import { downloadVersion, viewVersion } from '../download.ts';
import { CATEGORY_LABEL, formatBytes, VIEWABLE, type DocumentDetail } from '../model.ts';
import '../documents.css';
import { MetadataForm } from './MetadataForm.tsx';
import { NewVersionDialog } from './NewVersionDialog.tsx';
import { CompanyChip, ConfidentialityBadge, useOnline } from './parts.tsx';
import { ShareDialog } from './ShareDialog.tsx';

export function DetailPage() {
  const { documentId } = useParams({ strict: false }) as { documentId: string };
  const { key } = useScope();
  const query = useQuery(documentQuery(key, documentId));
  if (query.isPending) return <Skeleton label="Cargando el documento" />;
  if (query.error instanceof ApiError && query.error.status === 404)
    return (
      <EmptyState
        title="Este registro no existe o no tienes acceso."
        action={
          <Link to="/c/$scope/documentos" params={{ scope: key.slug }} className="button button--outline button--small">
            Volver a Documentos
          </Link>
        }
      />
    );
  if (!query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} />;
  // A new id starts afresh: forms and dialogs of another document never carry over.
  return <Detail key={documentId} doc={query.data} />;
}

function Detail({ doc }: { doc: DocumentDetail }) {
  const { me, key, scope } = useScope();
  const navigate = useNavigate();
  const online = useOnline();
  const company = me.companies.find((c) => c.id === doc.companyId);
  const perms = company?.permissions ?? [];
  const move = useTrashMove(key, doc.id, doc.companyId);
  const remove = useDeleteDocument(key, doc.id, doc.companyId);
  const [dialog, setDialog] = useState<'version' | 'share' | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [fileError, setFileError] = useState<unknown>(null);
  const versionsRef = useRef<HTMLHeadingElement>(null);
  const inTrash = !!doc.deletedAt;
  const current = doc.versions.find((v) => v.isCurrent);
  const shares = useQuery({ ...sharesQuery(key, doc.id, doc.companyId), enabled: doc.canManageShares && !doc.isTemplate });

  const save = async (v: { id: string; originalFilename: string }) => {
    setFileError(null);
    try {
      await downloadVersion(doc.id, v, doc.companyId);
    } catch (e) {
      setFileError(e);
    }
  };
  const view = async () => {
    if (!current) return;
    setFileError(null);
    try {
      await viewVersion(doc.id, current.id, doc.companyId);
    } catch (e) {
      setFileError(e);
    }
  };
  const act = (action: 'trash' | 'restore') => move.mutate({ action, version: doc.version });

  return (
    <div className="docs-page stack">
      <PageHeader
        title={doc.title}
        description={
          <span className="docs-badges">
            {company && <CompanyChip company={company} />}
            <span className="badge">{CATEGORY_LABEL[doc.category]}</span>
            {doc.brandName && <span className="badge">{doc.brandName}</span>}
            <ConfidentialityBadge level={doc.confidentiality} />
            {doc.sharedWithMe && <span className="badge badge--info">Compartido contigo</span>}
            {inTrash && <span className="badge badge--danger">En la papelera</span>}
          </span>
        }
        actions={
          <>
            {current && !inTrash && (
              <button type="button" className="button button--primary" disabled={!online} onClick={() => void save(current)}>
                Descargar v{current.versionNo}
              </button>
            )}
            {current && VIEWABLE.has(current.mimeType) && !inTrash && (
              <button type="button" className="button button--outline" disabled={!online} onClick={() => void view()}>
                Ver
              </button>
            )}
            {doc.canEdit && !inTrash && (
              <button type="button" className="button button--outline" disabled={!online} onClick={() => setDialog('version')}>
                Nueva versión
              </button>
            )}
            {doc.canManageShares && !doc.isTemplate && !inTrash && (
              <button type="button" className="button button--outline" disabled={!online} onClick={() => setDialog('share')}>
                Compartir
              </button>
            )}
            {doc.canEdit && !inTrash && (
              <button type="button" className="button button--ghost" disabled={!online || move.isPending} onClick={() => act('trash')}>
                Enviar a la papelera
              </button>
            )}
            {inTrash && perms.includes('documents:update') && (
              <button type="button" className="button button--primary" disabled={!online || move.isPending} onClick={() => act('restore')}>
                Restaurar
              </button>
            )}
            {inTrash && perms.includes('documents:admin') && (
              <button type="button" className="button button--danger" disabled={!online || remove.isPending} onClick={() => setConfirming(true)}>
                Eliminar definitivamente
              </button>
            )}
          </>
        }
      />
      {confirming && (
        <InlineConfirm
          question={`Se borrarán «${doc.title}» y sus ${doc.versions.length} versiones. No se puede deshacer.`}
          confirmLabel="Eliminar definitivamente"
          disabled={!online || remove.isPending}
          onCancel={() => setConfirming(false)}
          onConfirm={() =>
            remove.mutate(doc.version, {
              onSuccess: () => void navigate({ to: '/c/$scope/documentos', params: { scope: scope.slug }, search: { vista: 'papelera' } as never }),
              onSettled: () => setConfirming(false),
            })
          }
        />
      )}
      {inTrash && doc.purgeAfter && (
        <div className="alert alert--warning" role="status">
          <div className="alert__body">
            <p className="alert__title">Este documento está en la papelera</p>
            <p className="alert__text">Se puede restaurar hasta el {formatDateTime(doc.purgeAfter)}. Después solo la Dirección puede eliminarlo definitivamente.</p>
          </div>
        </div>
      )}
      {[move.error, remove.error, fileError].filter(Boolean).map((e, i) => (
        <p key={i} className="text-danger" role="alert">
          {errorMessage(e, company?.name)}
        </p>
      ))}
      <div className="docs-detail">
        <MetadataForm doc={doc} disabled={!online} />
        <section className="card stack" aria-labelledby="docs-versions">
          <h2 id="docs-versions" className="card__title" ref={versionsRef} tabIndex={-1}>
            Versiones
          </h2>
          <ul className="docs-versions">
            {doc.versions.map((v) => (
              <li key={v.id}>
                <div>
                  <strong>v{v.versionNo}</strong> {v.isCurrent && <span className="badge badge--success">Vigente</span>} {v.originalFilename}
                  <p className="muted small">
                    {formatBytes(v.sizeBytes)} · {formatDateTime(v.createdAt)} · {v.createdByName}
                  </p>
                  {v.changeNote && <p className="small">“{v.changeNote}”</p>}
                </div>
                {!inTrash && (
                  <button type="button" className="button button--ghost button--small" aria-label={`Descargar versión ${v.versionNo}`} disabled={!online} onClick={() => void save(v)}>
                    Descargar
                  </button>
                )}
              </li>
            ))}
          </ul>
          {doc.canManageShares && !doc.isTemplate && (
            <>
              <h3 className="card__title">Compartido con</h3>
              <p>
                {(shares.data?.items ?? [])
                  .filter((s) => s.active)
                  .map((s) => `${s.userName} · ${s.access === 'update' ? 'Editar' : 'Leer'}${s.expiresAt ? ` · hasta ${formatDateTime(s.expiresAt)}` : ''}`)
                  .join(', ') || '(nadie)'}
              </p>
              <button type="button" className="button button--outline button--small" onClick={() => setDialog('share')}>
                Administrar
              </button>
            </>
          )}
        </section>
      </div>
      {dialog === 'version' && <NewVersionDialog doc={doc} onClose={() => setDialog(null)} onShowVersions={() => setTimeout(() => versionsRef.current?.focus(), 0)} />}
      {dialog === 'share' && <ShareDialog doc={doc} onClose={() => setDialog(null)} />}
    </div>
  );
}
