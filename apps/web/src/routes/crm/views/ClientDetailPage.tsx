import { useQuery } from '@tanstack/react-query';
import { Link, useParams } from '@tanstack/react-router';
import { useState } from 'react';
import { TabList } from '../../../components/TabList.tsx';
import { Alert, EmptyState, Skeleton } from '../../../components/elements.tsx';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { NAV_ITEMS } from '../../navigation.ts';
import { clientQuery, useRestoreClient, useUnlinkClient } from '../api.ts';
import { clientInitials, clientName, type Client } from '../model.ts';
import '../crm.css';
import { ClientEditDialog, type EditMode } from './ClientEditDialog.tsx';
import { History } from './History.tsx';
import { CompanyChip, OfflineNote, SubjectIcon, TypeBadge, useOnline } from './parts.tsx';
import { SharedData, Summary } from './Tabs.tsx';

// Quotes and documents offer their buttons once those modules are built, not before.
const built = (navId: string) => NAV_ITEMS.some((item) => item.id === navId && !item.delivery);

type Tab = 'resumen' | 'historial' | 'datos';
// Projects and documents join these tabs once those modules exist.
const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'resumen', label: 'Resumen' },
  { id: 'historial', label: 'Historial' },
  { id: 'datos', label: 'Datos compartidos' },
];

export function ClientDetailPage() {
  const { companyContactId } = useParams({ strict: false }) as { companyContactId: string };
  const { scope, label, key, can } = useScope();
  const query = useQuery({ ...clientQuery(key, companyContactId), enabled: can('crm', 'read') });

  if (!can('crm', 'read')) return <EmptyState title={`No tienes acceso a Clientes en ${label}`} text="Si lo necesitas, pídelo a la Dirección." />;
  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        <Skeleton label="Cargando cliente" height="2rem" />
        <Skeleton />
      </div>
    );
  if (query.error instanceof ApiError && query.error.status === 404)
    return <EmptyState title={`No encontramos este cliente en ${label}`} text="Puede que no exista o que pertenezca a otra empresa." />;
  if (showsError(query) || !query.data)
    return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={scope.kind === 'company' ? scope.company.name : null} />;
  return <Detail client={query.data} />;
}

function Detail({ client }: { client: Client }) {
  const { me, scope, can } = useScope();
  const online = useOnline();
  const company = me.companies.find((c) => c.id === client.companyId);
  const companyName = company?.name ?? '';
  const corporate = scope.kind === 'corporate';
  const merged = !!client.mergedIntoId;
  const trashed = !!client.deletedAt;
  const canUpdate = !corporate && can('crm', 'update') && !merged;
  const readOnly = corporate || merged || trashed;
  const [tab, setTab] = useState<Tab>('resumen');
  const [editing, setEditing] = useState<EditMode | null>(null);
  const [asking, setAsking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const unlink = useUnlinkClient();
  const restore = useRestoreClient();
  const name = clientName(client);
  const slug = company ? scopeSlug(company) : scope.slug;
  const perms = company?.permissions ?? [];

  const onFailure = (error: unknown) =>
    setFailure(
      error instanceof ApiError && error.code === 'ALREADY_LINKED'
        ? `Ya hay otro registro activo de este cliente en ${companyName}.`
        : errorMessage(error, companyName),
    );

  return (
    <div className="crm-detail stack">
      <header className="crm-head">
        <span className="avatar avatar--large crm-avatar" aria-hidden="true">
          {clientInitials(name)}
        </span>
        <div className="stack crm-head__text">
          <h1 className="page-header__title crm-head__name">
            {name} <SubjectIcon type={client.subjectType} size={20} />
          </h1>
          <div className="crm-badges">
            {company && <CompanyChip company={company} />}
            <TypeBadge type={client.relationshipType} />
            <span className={`badge badge--${client.status === 'active' ? 'success' : 'warning'}`}>{client.status === 'active' ? 'Activo' : 'Inactivo'}</span>
            {trashed && <span className="badge badge--danger">En papelera</span>}
          </div>
        </div>
        <div className="actions crm-head__actions">
          {corporate ? (
            company && (
              <Link to="/c/$scope/clientes/$companyContactId" params={{ scope: slug, companyContactId: client.id }} className="button button--outline">
                Abrir en {companyName}
              </Link>
            )
          ) : asking ? null : (
            <>
              {!merged && !trashed && built('cotizaciones') && perms.includes('quotes:create') && (
                <Link to="/c/$scope/cotizaciones/nueva" params={{ scope: slug }} search={{ cliente: client.id } as never} className="button button--outline">
                  Nueva cotización
                </Link>
              )}
              {!merged && !trashed && built('documentos') && perms.includes('documents:create') && (
                <Link to="/c/$scope/documentos" params={{ scope: slug }} search={{ cliente: client.id, subir: 1 } as never} className="button button--outline">
                  Subir al expediente
                </Link>
              )}
              {canUpdate && (
                <>
                  <button type="button" className="button button--outline" disabled={!online} onClick={() => setEditing('relation')}>
                    Editar
                  </button>
                  {trashed ? (
                    <button
                      type="button"
                      className="button button--outline"
                      disabled={!online || restore.isPending}
                      onClick={() => {
                        setFailure(null);
                        restore.mutate(client, { onError: onFailure });
                      }}
                    >
                      Restaurar
                    </button>
                  ) : (
                    <button type="button" className="button button--outline" disabled={!online} onClick={() => setAsking(true)}>
                      Desvincular
                    </button>
                  )}
                </>
              )}
            </>
          )}
        </div>
      </header>
      {asking && (
        <InlineConfirm
          question={
            <>
              <strong>¿Desvincular de {companyName}?</strong> El cliente pasa a la papelera de esta empresa. Su historial se conserva y puedes restaurarlo.
            </>
          }
          confirmLabel={unlink.isPending ? 'Desvinculando…' : 'Desvincular'}
          cancelLabel="Cancelar"
          disabled={unlink.isPending || !online}
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setFailure(null);
            unlink.mutate(client, { onError: onFailure, onSettled: () => setAsking(false) });
          }}
        />
      )}
      {corporate && <Alert tone="info">Vista Corporativo: solo lectura. Abre la ficha en su empresa para hacer cambios.</Alert>}
      {merged && (
        <Alert tone="warning" title="Este registro se fusionó con otro">
          <Link to="/c/$scope/clientes/$companyContactId" params={{ scope: slug, companyContactId: client.mergedIntoId! }}>
            Ver el registro vigente
          </Link>
        </Alert>
      )}
      {trashed && !merged && (
        <Alert tone="warning">
          Desvinculado de {companyName} el {formatDateTime(client.deletedAt!)}. No aparece en listas ni búsquedas.
        </Alert>
      )}
      {failure && <Alert tone="danger">{failure}</Alert>}
      {!corporate && <OfflineNote />}
      <TabList tabs={TABS} tab={tab} onChange={setTab} label="Secciones del cliente" idPrefix="crm" />
      <div role="tabpanel" id={`crm-panel-${tab}`} aria-labelledby={`crm-tab-${tab}`} tabIndex={0} className="crm-panel">
        {tab === 'resumen' && <Summary client={client} companyName={companyName} />}
        {tab === 'historial' && <History client={client} companyName={companyName} company={company as MeCompany | undefined} readOnly={readOnly} />}
        {tab === 'datos' && (
          <SharedData client={client} canEdit={canUpdate && !trashed} onEdit={() => setEditing(client.subjectType === 'contact' ? 'contact' : 'organization')} />
        )}
      </div>
      {editing && <ClientEditDialog client={client} mode={editing} companyName={companyName} onClose={() => setEditing(null)} />}
    </div>
  );
}

