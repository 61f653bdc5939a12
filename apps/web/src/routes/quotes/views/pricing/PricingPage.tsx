import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { useState } from 'react';
import { Alert, EmptyState, PageHeader, Skeleton } from '../../../../components/elements.tsx';
import { QueryError } from '../../../../components/QueryError.tsx';
import { TabList } from '../../../../components/TabList.tsx';
import { errorMessage } from '../../../../lib/errors.ts';
import { useScope } from '../../../../lib/scope.tsx';
import { pricingConfigQuery } from '../../pricing-api.ts';
import '../../quotes.css';
import { useOnline } from '../parts.tsx';
import { Artists } from './Artists.tsx';
import { Cities } from './Cities.tsx';
import { Conditions } from './Conditions.tsx';
import { EventTypes } from './EventTypes.tsx';
import type { TabProps } from './parts.tsx';
import { Rules } from './Rules.tsx';

type Tab = 'condiciones' | 'ciudades' | 'reglas' | 'tipos' | 'artistas';
const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'condiciones', label: 'Condiciones' },
  { id: 'ciudades', label: 'Ciudades' },
  { id: 'reglas', label: 'Reglas' },
  { id: 'tipos', label: 'Tipos de evento' },
  { id: 'artistas', label: 'Artistas' },
];

export function PricingPage() {
  const { scope, label, can } = useScope();
  if (scope.kind !== 'company')
    return (
      <div className="stack">
        <PageHeader title="Listas de precios" />
        <EmptyState title="Elige una empresa para ver sus listas de precios" />
      </div>
    );
  if (!can('catalog', 'read') && !can('quotes', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Listas de precios" />
        <EmptyState title={`No tienes acceso a las listas de precios de ${label}`} />
      </div>
    );
  return <Pricing />;
}

function Pricing() {
  const { key, label, scope, can } = useScope();
  const admin = can('catalog', 'admin');
  const online = useOnline();
  const config = useQuery(pricingConfigQuery(key));
  const [tab, setTab] = useState<Tab>('condiciones');
  const [failure, setFailure] = useState<string | null>(null);
  const report = (error: unknown | null) => setFailure(error === null ? null : errorMessage(error, label));

  return (
    <div className="stack">
      <div className="actions">
        <Link to="/c/$scope/cotizaciones/catalogo" params={{ scope: scope.slug }} className="link-button">
          Catálogo
        </Link>
      </div>
      <PageHeader
        title="Listas de precios"
        description={`Reglas con que el cotizador arma las cotizaciones de ${label}. Un precio por debajo de estas listas requiere autorización de la Dirección General.`}
      />
      {!admin && <Alert tone="info">Solo consulta: administrar las listas requiere permiso de catálogo.</Alert>}
      {failure && <Alert tone="danger">{failure}</Alert>}
      {config.isError && !config.data ? (
        <QueryError error={config.error} onRetry={() => void config.refetch()} companyName={label} />
      ) : config.isPending ? (
        <Skeleton height="12rem" label="Cargando listas de precios" />
      ) : (
        <>
          <TabList tabs={TABS} tab={tab} onChange={setTab} label="Listas de precios" idPrefix="pricing" />
          <div role="tabpanel" id={`pricing-panel-${tab}`} aria-labelledby={`pricing-tab-${tab}`} className="stack">
            <Panel tab={tab} scopeKey={key} config={config.data} admin={admin} online={online} report={report} />
          </div>
        </>
      )}
    </div>
  );
}

function Panel({ tab, ...props }: TabProps & { tab: Tab }) {
  switch (tab) {
    case 'condiciones':
      return <Conditions key={props.config.settings.version ?? 'nuevo'} {...props} />;
    case 'ciudades':
      return <Cities {...props} />;
    case 'reglas':
      return <Rules {...props} />;
    case 'tipos':
      return <EventTypes {...props} />;
    case 'artistas':
      return <Artists {...props} />;
  }
}
