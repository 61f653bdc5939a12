import { useState } from 'react';
import { Alert } from '../elements.tsx';

export interface ConflictRow {
  label: string;
  mine: string | null | undefined;
  current: string | null | undefined;
}

const shown = (value: string | null | undefined) => (value === null || value === undefined || value === '' ? '—' : value);

/** What an edit form shows when its save met a newer version of the record. */
export function ConflictPanel({
  rows,
  onKeepMine,
  onUseCurrent,
}: {
  /** None when the record has no fields to compare (a merge): only the two answers are offered. */
  rows: readonly ConflictRow[];
  /** The form takes the current version as its base and keeps what the person typed. */
  onKeepMine: () => void;
  /** The form takes the current record's values. */
  onUseCurrent: () => void;
}) {
  const [visible, setVisible] = useState(true);
  const differing = rows.filter((r) => shown(r.mine) !== shown(r.current));
  const listed = differing.length ? differing : rows;
  return (
    <div className="stack">
      <Alert tone="warning" title="Alguien más modificó este registro mientras editabas.">
        Tus cambios no se guardaron y siguen en el formulario.
      </Alert>
      {visible && rows.length > 0 && (
        <div className="table-wrap">
          <table className="table">
            <caption className="visually-hidden">Comparación entre tu versión y la versión actual</caption>
            <thead>
              <tr>
                <th scope="col">Campo</th>
                <th scope="col">Tu cambio</th>
                <th scope="col">Versión actual</th>
              </tr>
            </thead>
            <tbody>
              {listed.map((r) => (
                <tr key={r.label}>
                  <td>{r.label}</td>
                  <td>{shown(r.mine)}</td>
                  <td>{shown(r.current)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div className="actions">
        {rows.length > 0 && (
          <button type="button" className="link-button" onClick={() => setVisible((v) => !v)}>
            {visible ? 'Ocultar cambios' : 'Ver cambios'}
          </button>
        )}
        <button type="button" className="button button--small button--primary" onClick={onKeepMine}>
          Recargar conservando mi texto
        </button>
        <button type="button" className="button button--small button--outline" onClick={onUseCurrent}>
          Usar la versión actual
        </button>
      </div>
    </div>
  );
}
