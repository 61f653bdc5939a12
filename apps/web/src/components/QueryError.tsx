import { errorMessage } from '../lib/errors.ts';

/** The load-error alert every view shows for a failed query. */
export function QueryError({
  error,
  onRetry,
  companyName,
}: {
  error: unknown;
  onRetry?: () => void;
  /** The company of the scope; omitted in the corporate view. */
  companyName?: string | null;
}) {
  return (
    <div className="alert alert--danger" role="alert">
      <div className="alert__body">
        <p className="alert__title">No se pudo cargar la información</p>
        <p className="alert__text">{errorMessage(error, companyName)}</p>
      </div>
      {onRetry && (
        <button type="button" className="button button--outline button--small" onClick={onRetry}>
          Reintentar
        </button>
      )}
    </div>
  );
}
