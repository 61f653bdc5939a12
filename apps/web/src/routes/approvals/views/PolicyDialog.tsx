import { useQuery } from '@tanstack/react-query';
import { useId, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { rolesQuery, useSavePolicy } from '../api.ts';
import { CURRENCIES, SUBJECT_LABEL, SUBJECT_TYPES, approvalErrorText, type ApprovalPolicy, type SubjectType } from '../model.ts';
import { conflictCondition, policyForm, policyInput, validatePolicy, type PolicyForm } from '../policy.ts';

export function PolicyDialog({ companyId, policy, onClose }: { companyId: string; policy: ApprovalPolicy | null; onClose: () => void }) {
  const { key } = useScope();
  const ids = useId();
  const roles = useQuery(rolesQuery());
  const defaultRole = roles.data?.find((r) => r.key === 'director_general')?.id ?? '';
  const save = useSavePolicy(key, companyId);
  const [base, setBase] = useState(policy);
  const [form, setForm] = useState<PolicyForm>(() => policyForm(policy, ''));
  const [tried, setTried] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [conflict, setConflict] = useState<ApprovalPolicy | null>(null);
  const set = (patch: Partial<PolicyForm>) => setForm((f) => ({ ...f, ...patch }));
  // The default role arrives after the dialog opens.
  const roleId = form.approverRoleId || defaultRole;
  const current = { ...form, approverRoleId: roleId };
  const errors = tried ? validatePolicy(current) : [];
  const roleName = (id: string | null | undefined) => roles.data?.find((r) => r.id === id)?.name ?? null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setTried(true);
    if (validatePolicy(current).length) return;
    setFailure(null);
    save.mutate(
      { id: base?.id, version: base?.version, body: policyInput(current) },
      {
        onSuccess: onClose,
        onError: (error) => {
          const theirs = error instanceof ApiError && error.code === 'VERSION_CONFLICT' ? (error.body as { current?: ApprovalPolicy }).current : undefined;
          if (theirs) setConflict(theirs);
          else setFailure(approvalErrorText(error));
        },
      },
    );
  };

  const mine = policyInput(current);
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={policy ? 'Editar política' : 'Nueva política de autorización'}
      description="Cambiar una política no afecta las solicitudes ya creadas."
      preventClose={save.isPending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Nombre', mine: mine.name, current: conflict.name },
              { label: 'Condición', mine: conflictCondition({ ...mine, minAmount: mine.minAmount ?? null, maxAmount: mine.maxAmount ?? null, currency: mine.currency ?? null, minDiscountPct: mine.minDiscountPct ?? null }), current: conflictCondition(conflict) },
              { label: 'Rol', mine: roleName(mine.approverRoleId), current: conflict.approverRole?.name },
              { label: 'Prioridad', mine: String(mine.priority), current: String(conflict.priority) },
              { label: 'Activa', mine: mine.isActive ? 'Sí' : 'No', current: conflict.isActive ? 'Sí' : 'No' },
            ]}
            onKeepMine={() => {
              setBase(conflict);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setBase(conflict);
              setForm(policyForm(conflict, defaultRole));
              setConflict(null);
            }}
          />
        )}
        {failure && <Alert tone="danger" title="No se guardó la política">{failure}</Alert>}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-name`}>
            Nombre
          </label>
          <input id={`${ids}-name`} maxLength={120} value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-type`}>
            Tipo
          </label>
          <select
            id={`${ids}-type`}
            value={form.subjectType}
            onChange={(e) => {
              const subjectType = e.target.value as SubjectType;
              set({ subjectType, ...(subjectType === 'quote_version' ? { requiresApproval: true } : {}) });
            }}
          >
            {SUBJECT_TYPES.map((t) => (
              <option key={t} value={t}>
                {SUBJECT_LABEL[t]}
              </option>
            ))}
          </select>
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-priority`}>
            Prioridad
          </label>
          <input id={`${ids}-priority`} inputMode="numeric" value={form.priority} onChange={(e) => set({ priority: e.target.value })} />
          <p className="field__hint">Menor número = se evalúa antes.</p>
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-min`}>
            Monto desde
          </label>
          <input id={`${ids}-min`} inputMode="decimal" value={form.minAmount} onChange={(e) => set({ minAmount: e.target.value })} />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-max`}>
            Monto menor a
          </label>
          <input id={`${ids}-max`} inputMode="decimal" value={form.maxAmount} onChange={(e) => set({ maxAmount: e.target.value })} />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-currency`}>
            Moneda
          </label>
          <select id={`${ids}-currency`} value={form.currency} onChange={(e) => set({ currency: e.target.value })}>
            {CURRENCIES.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
        </div>
        {form.subjectType === 'discount' && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-pct`}>
              Descuento desde (%)
            </label>
            <input id={`${ids}-pct`} inputMode="decimal" value={form.minDiscountPct} onChange={(e) => set({ minDiscountPct: e.target.value })} />
          </div>
        )}
        <label className="checkbox">
          <input
            type="checkbox"
            checked={form.requiresApproval}
            disabled={form.subjectType === 'quote_version'}
            onChange={(e) => set({ requiresApproval: e.target.checked })}
          />{' '}
          Requiere aprobación
        </label>
        {form.requiresApproval && (
          <>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-role`}>
                Decide
              </label>
              <select id={`${ids}-role`} value={roleId} onChange={(e) => set({ approverRoleId: e.target.value })}>
                {!roleId && <option value="">—</option>}
                {(roles.data ?? []).map((r) => (
                  <option key={r.id} value={r.id}>
                    {r.name}
                  </option>
                ))}
              </select>
            </div>
            <label className="checkbox">
              <input type="checkbox" checked={form.allowSelfApproval} onChange={(e) => set({ allowSelfApproval: e.target.checked })} /> Permitir autoaprobación (queda marcada)
            </label>
          </>
        )}
        <label className="checkbox">
          <input type="checkbox" checked={form.isActive} onChange={(e) => set({ isActive: e.target.checked })} /> Activa
        </label>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-description`}>
            Descripción (opcional)
          </label>
          <textarea id={`${ids}-description`} maxLength={1000} value={form.description} onChange={(e) => set({ description: e.target.value })} />
        </div>
        {errors.length > 0 && (
          <div role="alert" className="alert alert--danger">
            <div className="alert__body">
              <p className="alert__title">Revisa la política</p>
              <ul className="appr-errors">
                {errors.map((e) => (
                  <li key={e}>{e}</li>
                ))}
              </ul>
            </div>
          </div>
        )}
        <SaveButton pending={save.isPending}>Guardar</SaveButton>
      </form>
    </Dialog>
  );
}
