import { Link } from '@tanstack/react-router';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug } from '../../../lib/session.ts';
import type { Message } from '../model.ts';

type File = Message['attachments'][number] & { removable?: boolean };

/** The companies whose library the person may read: the ones a document can be chosen from. */
export function useDocumentCompanies(): string[] {
  const { me } = useScope();
  return me.companies.filter((c) => c.permissions.includes('documents:read')).map((c) => c.id);
}

export function hiddenFilesText(count: number): string {
  return count === 1 ? 'Un archivo de una empresa a la que no tienes acceso.' : `${count} archivos de empresas a las que no tienes acceso.`;
}

/** Files of a message or an item: each one the person may open links to its document in its company. */
export function FileList({
  files,
  hidden,
  className,
  onRemove,
  removing = false,
}: {
  files: readonly File[];
  hidden: number;
  className: string;
  onRemove?: (file: File) => void;
  removing?: boolean;
}) {
  const { me } = useScope();
  return (
    <>
      {files.length > 0 && (
        <ul className={className}>
          {files.map((a) => {
            const company = me.companies.find((c) => c.id === a.companyId);
            const name = a.title ?? a.fileName ?? 'Documento';
            return (
              <li key={a.id}>
                {a.accessible ? (
                  <Link
                    to="/c/$scope/documentos/$documentId"
                    params={{ scope: company ? scopeSlug(company) : 'corporativo', documentId: a.documentId }}
                  >
                    {name}
                  </Link>
                ) : (
                  <span className="muted">Archivo sin acceso</span>
                )}
                {onRemove && a.removable && (
                  <>
                    {' '}
                    <button
                      type="button"
                      className="button button--outline button--small"
                      aria-label={`Quitar ${name}`}
                      disabled={removing}
                      onClick={() => onRemove(a)}
                    >
                      Quitar
                    </button>
                  </>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {hidden > 0 && <p className="muted small">{hiddenFilesText(hidden)}</p>}
    </>
  );
}
