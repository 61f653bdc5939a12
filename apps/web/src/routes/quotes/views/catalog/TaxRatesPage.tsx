import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { useId, useState, type FormEvent } from 'react';
import { Alert, Badge, EmptyState, PageHeader, Skeleton } from '../../../../components/elements.tsx';
import { QueryError } from '../../../../components/QueryError.tsx';
import { SaveButton } from '../../../../components/SaveButton.tsx';
import { formatRate, percentToRate } from '../../../../lib/decimal-text.ts';
import { errorMessage } from '../../../../lib/errors.ts';
import { useScope } from '../../../../lib/scope.tsx';
import { taxRatesQuery } from '../../api.ts';
import { useCreateTaxRate, useUpdateTaxRate } from '../../catalog-api.ts';
import '../../quotes.css';
import { useOnline } from '../parts.tsx';

export function TaxRatesPage() {
  const { scope, can } = useScope();
  if (scope.kind !== 'company' || !can('catalog', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Impuestos" />
        <EmptyState title="Elige una empresa con acceso al catálogo" />
      </div>
    );
  return <TaxRates />;
}

function TaxRates() {
  const { key, label, scope, can } = useScope();
  const admin = can('catalog', 'admin');
  const online = useOnline();
  const rates = useQuery(taxRatesQuery(key));
  const update = useUpdateTaxRate(key);
  const [error, setError] = useState<string | null>(null);
  const fail = (e: unknown) => setError(errorMessage(e, label));

  return (
    <div className="stack">
      <Link to="/c/$scope/cotizaciones/catalogo" params={{ scope: scope.slug }} className="link-button">
        Catálogo
      </Link>
      <PageHeader title="Impuestos" description={`Tasas configuradas en ${label}. Las retenciones aún no se aplican en cotizaciones.`} />
      {error && <Alert tone="danger">{error}</Alert>}
      {rates.isError && !rates.data ? (
        <QueryError error={rates.error} onRetry={() => void rates.refetch()} companyName={label} />
      ) : rates.isPending ? (
        <Skeleton height="8rem" label="Cargando impuestos" />
      ) : (
        <div className="table-wrap">
          <table className="table">
            <caption>{`Impuestos de ${label}`}</caption>
            <thead>
              <tr>
                <th scope="col">Nombre</th>
                <th scope="col">Tasa</th>
                <th scope="col">Tipo</th>
                <th scope="col">Estado</th>
                {admin && (
                  <th scope="col">
                    <span className="visually-hidden">Acciones</span>
                  </th>
                )}
              </tr>
            </thead>
            <tbody>
              {rates.data.items.map((r) => (
                <tr key={r.id}>
                  <td>
                    {r.name} {r.isDefault && <Badge tone="info">Predeterminado</Badge>}
                  </td>
                  <td>{formatRate(r.rate)}</td>
                  <td>{r.kind === 'transferred' ? 'Trasladado' : 'Retención'}</td>
                  <td>{r.isActive ? 'Activo' : 'Inactivo'}</td>
                  {admin && (
                    <td className="actions">
                      <button
                        type="button"
                        className="button button--small button--outline"
                        disabled={!online || update.isPending}
                        onClick={() => update.mutate({ id: r.id, version: r.version, isActive: !r.isActive }, { onError: fail, onSuccess: () => setError(null) })}
                      >
                        {r.isActive ? 'Desactivar' : 'Activar'}
                      </button>
                      {r.isActive && !r.isDefault && (
                        <button
                          type="button"
                          className="button button--small button--outline"
                          disabled={!online || update.isPending}
                          onClick={() => update.mutate({ id: r.id, version: r.version, isDefault: true }, { onError: fail, onSuccess: () => setError(null) })}
                        >
                          Predeterminar
                        </button>
                      )}
                    </td>
                  )}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {admin && <NewRateForm />}
    </div>
  );
}

function NewRateForm() {
  const { key, label } = useScope();
  const ids = useId();
  const create = useCreateTaxRate(key);
  const [name, setName] = useState('');
  const [percent, setPercent] = useState('');
  const [problem, setProblem] = useState<string | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const rate = percentToRate(percent);
    if (!rate) {
      setProblem('Porcentaje inválido');
      return;
    }
    setProblem(null);
    create.mutate(
      { name: name.trim(), rate },
      {
        onSuccess: () => {
          setName('');
          setPercent('');
        },
        onError: (error) => setProblem(errorMessage(error, label)),
      },
    );
  };

  return (
    <form className="quote-add-line" onSubmit={submit} noValidate>
      <label className="field" htmlFor={`${ids}-name`}>
        <span className="field__label">Nombre del impuesto</span>
        <input id={`${ids}-name`} className="input" value={name} maxLength={100} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="field" htmlFor={`${ids}-rate`}>
        <span className="field__label">Tasa (%)</span>
        <input
          id={`${ids}-rate`}
          className="input"
          inputMode="decimal"
          placeholder="Ej. 16 para 16 %"
          value={percent}
          aria-invalid={problem === 'Porcentaje inválido' || undefined}
          onChange={(e) => setPercent(e.target.value)}
        />
      </label>
      <SaveButton pending={create.isPending}>Agregar impuesto</SaveButton>
      {problem && (
        <p className="text-danger" role="alert">
          {problem}
        </p>
      )}
    </form>
  );
}
