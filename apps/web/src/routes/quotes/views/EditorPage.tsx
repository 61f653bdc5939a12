import { useQuery } from '@tanstack/react-query';
import { Link, useParams, useSearch } from '@tanstack/react-router';
import { Alert, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ApiError } from '../../../lib/errors.ts';
import { formatShortDay } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { presetClientQuery, quoteQuery } from '../api.ts';
import type { NewQuoteSearch } from '../routes.ts';
import '../quotes.css';
import { QuoteEditor } from './QuoteEditor.tsx';
import { CompanyGate } from './parts.tsx';

export function NewQuotePage() {
  return (
    <CompanyGate title="Nueva cotización" action="create">
      <NewQuote />
    </CompanyGate>
  );
}

function NewQuote() {
  const { key, label, scope } = useScope();
  const search = useSearch({ strict: false }) as NewQuoteSearch;
  const clientId = search.cliente?.toLowerCase() ?? null;
  const preset = useQuery({ ...presetClientQuery(key, clientId ?? ''), enabled: clientId !== null });
  const waiting = clientId !== null && preset.isPending;
  return (
    <div className="stack">
      <BackLink slug={scope.slug} />
      <PageHeader title="Nueva cotización" description={`Borrador en ${label}. Los importes los calcula el servidor.`} />
      {preset.isError && <Alert tone="warning">El cliente indicado no existe en esta empresa; elige uno.</Alert>}
      {waiting ? <Skeleton height="20rem" label="Cargando cliente" /> : <QuoteEditor key={preset.data?.id ?? 'sin-cliente'} detail={null} preset={preset.data ?? null} />}
    </div>
  );
}

export function QuotePage() {
  return (
    <CompanyGate title="Cotización" action="read">
      <ExistingQuote />
    </CompanyGate>
  );
}

function ExistingQuote() {
  const { key, label, scope } = useScope();
  const { quoteId } = useParams({ strict: false }) as { quoteId: string };
  const query = useQuery(quoteQuery(key, quoteId));
  if (query.isPending) return <Skeleton height="20rem" label="Cargando cotización" />;
  if (query.isError) {
    if (query.error instanceof ApiError && query.error.status === 404)
      return (
        <div className="stack">
          <BackLink slug={scope.slug} />
          <EmptyState title={`No encontramos esta cotización en ${label}`} />
        </div>
      );
    return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={label} />;
  }
  const detail = query.data;
  const version = detail.currentVersion;
  return (
    <div className="stack">
      <BackLink slug={scope.slug} />
      <PageHeader
        title={`${detail.number} · v${version.versionNo}`}
        description={
          <>
            <span className="badge badge--neutral">{detail.statusLabel}</span> {`${label} · vigencia ${formatShortDay(version.validUntil)}`}
          </>
        }
      />
      {/* A fresh form for each quote and each of its versions. */}
      <QuoteEditor key={`${detail.id}:${version.id}`} detail={detail} />
    </div>
  );
}

function BackLink({ slug }: { slug: string }) {
  return (
    <Link to="/c/$scope/cotizaciones" params={{ scope: slug }} className="link-button">
      Volver a la lista
    </Link>
  );
}
