import { useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useSaveCalendar } from '../api.ts';
import type { CalendarDto } from '../model.ts';

const HEX = /^#[0-9a-fA-F]{6}$/;

/** A new company or shared calendar, or the name, colour and master flag of one the person manages. */
export function CalendarDialog({ calendar, onClose }: { calendar: CalendarDto | null; onClose: () => void }) {
  const { me, scope, key } = useScope();
  const admins = scope.kind === 'company' ? (scope.company.permissions.includes('calendar:admin') ? [scope.company] : []) : me.companies.filter((c) => c.permissions.includes('calendar:admin'));
  const [kind, setKind] = useState<'company' | 'shared'>('company');
  const [companyId, setCompanyId] = useState(admins[0]?.id ?? '');
  const [name, setName] = useState(calendar?.name ?? '');
  const [color, setColor] = useState(calendar?.color ?? '#475569');
  const [isMaster, setIsMaster] = useState(calendar?.isMaster ?? false);
  const [version, setVersion] = useState(calendar?.version);
  const [conflict, setConflict] = useState<CalendarDto | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const save = useSaveCalendar(key);
  const mayMaster =
    !!calendar && (calendar.kind === 'company' ? me.companies.some((c) => c.id === calendar.companyId && c.permissions.includes('calendar:admin')) : admins.length > 0);
  const valid = name.trim().length > 0 && name.trim().length <= 80 && HEX.test(color);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!valid) return;
    setFailure(null);
    save.mutate(
      {
        id: calendar?.id,
        version,
        body: { kind, name: name.trim(), color, companyId: kind === 'company' ? companyId : null, ...(calendar && mayMaster && isMaster !== calendar.isMaster ? { isMaster } : {}) },
      },
      {
        onSuccess: onClose,
        onError: (error) => {
          if (error instanceof ApiError && error.isConflict && error.body.current) return setConflict(error.body.current as CalendarDto);
          setFailure(error instanceof ApiError && error.code === 'DUPLICATE' ? 'Ya existe un calendario con ese nombre.' : errorMessage(error));
        },
      },
    );
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={calendar ? `Editar ${calendar.name}` : 'Nuevo calendario'}
      description={calendar ? 'Los cambios quedan en la bitácora.' : 'Un calendario de empresa solo admite eventos de esa empresa; uno compartido es de la oficina.'}
      preventClose={save.isPending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        {!calendar && (
          <>
            <div className="field">
              <label htmlFor="cal-kind">Tipo</label>
              <select id="cal-kind" value={kind} onChange={(e) => setKind(e.target.value as 'company' | 'shared')}>
                <option value="company">De empresa</option>
                <option value="shared">Compartido</option>
              </select>
            </div>
            {kind === 'company' && (
              <div className="field">
                <label htmlFor="cal-company">Empresa</label>
                <select id="cal-company" value={companyId} onChange={(e) => setCompanyId(e.target.value)}>
                  {admins.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </div>
            )}
          </>
        )}
        <div className="field">
          <label htmlFor="cal-name">Nombre</label>
          <input id="cal-name" maxLength={80} value={name} onChange={(e) => setName(e.target.value)} />
        </div>
        <div className="field">
          <label htmlFor="cal-color">Color</label>
          <div className="actions">
            <input type="color" aria-label="Elegir color" value={HEX.test(color) ? color : '#475569'} onChange={(e) => setColor(e.target.value)} />
            <input id="cal-color" value={color} maxLength={7} onChange={(e) => setColor(e.target.value)} aria-invalid={!HEX.test(color)} />
          </div>
          {!HEX.test(color) && <p className="field__error">Escribe el color como #RRGGBB.</p>}
        </div>
        {calendar && mayMaster && (
          <label className="checkbox">
            <input type="checkbox" checked={isMaster} onChange={(e) => setIsMaster(e.target.checked)} /> Calendario maestro
            <span className="small muted"> Preparado para sincronizar con un proveedor externo más adelante; hoy no se sincroniza.</span>
          </label>
        )}
        {failure && <Alert tone="danger">{failure}</Alert>}
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Nombre', mine: name, current: conflict.name },
              { label: 'Color', mine: color, current: conflict.color },
            ]}
            onKeepMine={() => {
              setVersion(conflict.version);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setName(conflict.name);
              setColor(conflict.color);
              setVersion(conflict.version);
              setConflict(null);
            }}
          />
        )}
        <div className="actions">
          <button type="button" className="button button--ghost" onClick={onClose} disabled={save.isPending}>
            Cancelar
          </button>
          <SaveButton pending={save.isPending} disabled={!valid || !!conflict || (!calendar && kind === 'company' && !companyId)}>
            {calendar ? 'Guardar cambios' : 'Crear calendario'}
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
