import { useQuery } from '@tanstack/react-query';
import { useId, useState, type FormEvent } from 'react';
import { Alert } from '../../../../components/elements.tsx';
import { Dialog } from '../../../../components/Dialog.tsx';
import { ConflictPanel } from '../../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../../components/SaveButton.tsx';
import { formatAmount, formatRate, trimZeros } from '../../../../lib/decimal-text.ts';
import { ApiError, errorMessage } from '../../../../lib/errors.ts';
import { useScope } from '../../../../lib/scope.tsx';
import { taxRatesQuery } from '../../api.ts';
import { useCreateConcept, usePatchConcept, usePutCost, type ConceptFields } from '../../catalog-api.ts';
import { CATALOG_UNITS, type CatalogItem, type CatalogUnit } from '../../model.ts';

interface Current {
  name: string;
  unitPrice: string;
  version: number;
}

/** A new concept in one write; an existing one as the concept, then its private cost. */
export function ConceptDialog({ concept, onClose }: { concept: CatalogItem | null; onClose: () => void }) {
  const { key, label, can } = useScope();
  const ids = useId();
  const rates = (useQuery(taxRatesQuery(key)).data?.items ?? []).filter((r) => r.isActive && r.kind === 'transferred');
  const create = useCreateConcept(key);
  const patch = usePatchConcept(key);
  const putCost = usePutCost(key);
  const editFields = concept ? can('catalog', 'update') : can('catalog', 'create');
  const seeCost = can('quote_costs', 'read');
  const editCost = seeCost && (concept?.cost ? can('quote_costs', 'update') : can('quote_costs', 'create'));
  const storedCost = concept?.cost ? trimZeros(concept.cost.unitCost) : '';
  const [form, setForm] = useState({
    name: concept?.name ?? '',
    sku: concept?.sku ?? '',
    unit: (concept?.unit ?? 'servicio') as CatalogUnit,
    unitPrice: concept ? trimZeros(concept.unitPrice) : '',
    defaultTaxRateId: concept?.defaultTaxRateId ?? '',
    description: concept?.description ?? '',
    cost: storedCost,
  });
  const [version, setVersion] = useState(concept?.version ?? 0);
  const [conflict, setConflict] = useState<Current | null>(null);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<typeof form>) => setForm((f) => ({ ...f, ...patch }));
  const pending = create.isPending || patch.isPending || putCost.isPending;

  const fields = (): ConceptFields => ({
    sku: form.sku.trim() || null,
    name: form.name.trim(),
    description: form.description.trim() || null,
    unit: form.unit,
    unitPrice: form.unitPrice.trim(),
    defaultTaxRateId: form.defaultTaxRateId || null,
  });

  const fail = (e: unknown) => {
    if (e instanceof ApiError && e.isConflict && e.body.current) {
      const current = e.body.current as Partial<Current>;
      setConflict({ name: current.name ?? '', unitPrice: current.unitPrice ?? '', version: e.body.currentVersion ?? current.version ?? version });
      setError(null);
      return;
    }
    setError(errorMessage(e, label));
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    const cost = form.cost.trim();
    if (!concept) {
      create.mutate({ ...fields(), ...(editCost && cost ? { cost: { unitCost: cost } } : {}) }, { onSuccess: onClose, onError: fail });
      return;
    }
    const costChanged = editCost && cost !== '' && cost !== storedCost;
    const id = concept.id;
    // Two writes in this order; the concept's new version is kept even when the cost then fails.
    void (async () => {
      try {
        if (editFields) {
          const saved = await patch.mutateAsync({ id, ...fields(), version });
          setVersion(saved.version);
        }
        if (costChanged) await putCost.mutateAsync({ id, unitCost: cost, ...(concept.cost ? { version: concept.cost.version } : {}) });
        onClose();
      } catch (e) {
        fail(e);
      }
    })();
  };

  const field = (name: string) => `${ids}-${name}`;
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={concept ? `Editar ${concept.name}` : 'Nuevo concepto'}
      description={`Catálogo de ${label}. Moneda: ${concept?.currency ?? 'la de la empresa'}.`}
      preventClose={pending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        <label className="field" htmlFor={field('name')}>
          <span className="field__label">Nombre</span>
          <input id={field('name')} className="input" maxLength={200} value={form.name} disabled={!editFields} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="field" htmlFor={field('sku')}>
          <span className="field__label">Clave (opcional)</span>
          <input id={field('sku')} className="input" maxLength={40} value={form.sku} disabled={!editFields} onChange={(e) => set({ sku: e.target.value })} />
        </label>
        <label className="field" htmlFor={field('unit')}>
          <span className="field__label">Unidad</span>
          <select id={field('unit')} className="select" value={form.unit} disabled={!editFields} onChange={(e) => set({ unit: e.target.value as CatalogUnit })}>
            {CATALOG_UNITS.map((u) => (
              <option key={u} value={u}>
                {u}
              </option>
            ))}
          </select>
        </label>
        <label className="field" htmlFor={field('price')}>
          <span className="field__label">Precio unitario</span>
          <input id={field('price')} className="input" inputMode="decimal" value={form.unitPrice} disabled={!editFields} onChange={(e) => set({ unitPrice: e.target.value })} />
        </label>
        <label className="field" htmlFor={field('tax')}>
          <span className="field__label">Impuesto por omisión</span>
          <select id={field('tax')} className="select" value={form.defaultTaxRateId} disabled={!editFields} onChange={(e) => set({ defaultTaxRateId: e.target.value })}>
            <option value="">Sin impuesto</option>
            {rates.map((r) => (
              <option key={r.id} value={r.id}>{`${r.name} (${formatRate(r.rate)})`}</option>
            ))}
          </select>
        </label>
        <label className="field" htmlFor={field('description')}>
          <span className="field__label">Descripción (opcional)</span>
          <textarea id={field('description')} className="textarea" rows={3} maxLength={2000} value={form.description} disabled={!editFields} onChange={(e) => set({ description: e.target.value })} />
        </label>
        {seeCost && (
          <label className="field" htmlFor={field('cost')}>
            <span className="field__label">Costo unitario (privado)</span>
            <input id={field('cost')} className="input" inputMode="decimal" value={form.cost} disabled={!editCost} aria-describedby={field('cost-hint')} onChange={(e) => set({ cost: e.target.value })} />
            <span id={field('cost-hint')} className="field__hint">
              Nunca aparece en el PDF ni en la bitácora.
            </span>
          </label>
        )}
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Nombre', mine: form.name.trim(), current: conflict.name },
              { label: 'Precio', mine: formatAmount(form.unitPrice.trim() || null), current: formatAmount(conflict.unitPrice) },
            ]}
            onKeepMine={() => {
              setVersion(conflict.version);
              setConflict(null);
            }}
            onUseCurrent={() => {
              set({ name: conflict.name, unitPrice: trimZeros(conflict.unitPrice) });
              setVersion(conflict.version);
              setConflict(null);
            }}
          />
        )}
        {error && <Alert tone="danger">{error}</Alert>}
        <SaveButton pending={pending} disabled={!editFields && !editCost}>
          Guardar
        </SaveButton>
      </form>
    </Dialog>
  );
}
