import { useState, type FormEvent } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useObligationWrites } from '../api.ts';
import { changedFields, FINANCE, formatMoney, formErrors, formValuesOf, type Obligation, type ObligationDetail } from '../model.ts';
import { ObligationFields } from './ObligationFields.tsx';
import { useOnline } from './parts.tsx';

/** Sends only the fields that changed, with the version the dialog holds. */
export function EditObligationDialog({ o, onClose, onDone }: { o: ObligationDetail; onClose: () => void; onDone: () => void }) {
  const { key, me } = useScope();
  const online = useOnline();
  const { update } = useObligationWrites(key, o);
  const company = me.companies.find((c) => c.id === o.company.id);
  const [loaded, setLoaded] = useState(() => formValuesOf(o));
  const [values, setValues] = useState(loaded);
  const [version, setVersion] = useState(o.version);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [message, setMessage] = useState<string | null>(null);
  const [conflict, setConflict] = useState<Obligation | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (update.isPending) return;
    if (conflict) return;
    const local = formErrors(o.kind, values);
    setErrors(local);
    setMessage(null);
    if (Object.keys(local).length) return;
    const body = changedFields(o.kind, loaded, values);
    if (!Object.keys(body).length) {
      onClose();
      return;
    }
    update.mutate(
      { ...body, version },
      {
        onSuccess: onDone,
        onError: (err) => {
          if (err instanceof ApiError && err.isConflict && err.body.current) {
            setConflict(err.body.current as unknown as Obligation);
          } else if (err instanceof ApiError && err.code === 'VALIDATION_ERROR' && err.body.issues?.length) {
            setErrors(Object.fromEntries(err.body.issues.map((i) => [i.path, i.message])));
          } else setMessage(err instanceof ApiError && (err.status === 422 || err.status === 403) ? err.message : errorMessage(err));
        },
      },
    );
  };

  if (!company) return null;
  return (
    <Dialog open onOpenChange={onClose} title={`Editar ${o.folio}`} preventClose={update.isPending}>
      <form className="stack" onSubmit={submit} noValidate>
        <ObligationFields
          kind={o.kind}
          company={company}
          values={values}
          onChange={(patch) => setValues((v) => ({ ...v, ...patch }))}
          errors={errors}
          canApprove={company.permissions.includes(`${FINANCE}:approve`)}
          currencyLocked={o.paidAmount !== '0.00' || o.pendingAmount !== '0.00'}
          contactName={o.contact.displayName}
          disabled={update.isPending}
        />
        {message && <Alert tone="warning">{message}</Alert>}
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Concepto', mine: values.concept, current: conflict.concept },
              { label: 'Monto', mine: formatMoney(values.amount, values.currency.toUpperCase()), current: formatMoney(conflict.amount, conflict.currency) },
              { label: 'Vence', mine: values.dueOn, current: conflict.dueOn },
              {
                label: o.kind === 'receivable' ? 'Cliente' : 'Proveedor',
                mine:
                  values.contactId === conflict.contact.id
                    ? conflict.contact.displayName
                    : values.contactId === loaded.contactId
                      ? o.contact.displayName
                      : 'Otra contraparte',
                current: conflict.contact.displayName,
              },
            ]}
            onKeepMine={() => {
              setVersion(conflict.version);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setLoaded(formValuesOf(conflict));
              setValues(formValuesOf(conflict));
              setVersion(conflict.version);
              setConflict(null);
            }}
          />
        )}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={update.isPending}>
            Cancelar
          </button>
          <button type="submit" className="button button--primary" disabled={update.isPending || !online || !!conflict}>
            Guardar
          </button>
        </div>
      </form>
    </Dialog>
  );
}
