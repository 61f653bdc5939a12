import { useQuery } from '@tanstack/react-query';
import { Lock } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Alert, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useStore } from '../../../lib/store.ts';
import { preferencesQuery, useSavePreferences } from '../api.ts';
import type { Preferences } from '../model.ts';
import { desktopNotifier } from '../notifier.ts';
import '../notifications.css';

interface Draft {
  windowsEnabled: boolean;
  mutedKinds: string[];
  version: number;
}
const draftOf = (p: Preferences): Draft => ({ windowsEnabled: p.windowsEnabled, mutedKinds: [...p.mutedKinds], version: p.version });

function mutedText(p: Pick<Preferences, 'mutedKinds' | 'kinds'>): string {
  const labels = p.mutedKinds.map((k) => p.kinds.find((x) => x.kind === k)?.label ?? k).sort((a, b) => a.localeCompare(b, 'es'));
  return labels.length ? labels.join(', ') : 'Ninguno';
}

export function PreferencesPage() {
  const prefs = useQuery(preferencesQuery);
  const online = useStore(connectionStore);
  const save = useSavePreferences();
  const notifier = desktopNotifier();
  const [draft, setDraft] = useState<Draft | null>(null);
  const [conflict, setConflict] = useState<Preferences | null>(null);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    if (prefs.data && !draft) setDraft(draftOf(prefs.data));
  }, [prefs.data, draft]);

  if (prefs.isError && !prefs.data) return <QueryError error={prefs.error} onRetry={() => void prefs.refetch()} />;
  if (!prefs.data || !draft) return <Skeleton height="8rem" label="Cargando preferencias" />;
  const kinds = prefs.data.kinds;

  async function toggleWindows(on: boolean) {
    if (!draft) return;
    if (on && (await notifier.requestPermission()) !== 'granted') return;
    setDraft({ ...draft, windowsEnabled: on });
  }
  function submit() {
    if (!draft) return;
    setSaved(false);
    save.mutate(draft, {
      onSuccess: (p) => {
        setDraft(draftOf(p));
        setConflict(null);
        setSaved(true);
      },
      onError: (error) => {
        if (error instanceof ApiError && error.isConflict && error.body.current) setConflict(error.body.current as unknown as Preferences);
      },
    });
  }

  return (
    <div className="page">
      <PageHeader
        title="Preferencias de notificaciones"
        description="Decide qué avisos recibes dentro de la plataforma. Las aprobaciones y los procesos que necesitan atención siempre llegan."
      />
      <section className="stack">
        <h2>Avisos de Windows</h2>
        <label className="checkbox">
          <input
            type="checkbox"
            role="switch"
            checked={draft.windowsEnabled}
            disabled={!notifier.available || !online}
            onChange={(e) => void toggleWindows(e.target.checked)}
          />
          Avisos de Windows
        </label>
        <p className="muted small">
          {notifier.available
            ? 'El aviso solo muestra el tipo (por ejemplo, «Nueva tarea asignada»), nunca datos del registro.'
            : 'Disponible en la aplicación de Windows. El aviso no muestra datos del registro, solo el tipo.'}
        </p>
      </section>
      <fieldset className="stack">
        <legend>Recibir dentro de la plataforma</legend>
        {kinds.map((k) => (
          <label key={k.kind} className="checkbox">
            <input
              type="checkbox"
              checked={!draft.mutedKinds.includes(k.kind)}
              disabled={!online || !k.mutable}
              onChange={(e) =>
                setDraft({
                  ...draft,
                  mutedKinds: e.target.checked ? draft.mutedKinds.filter((x) => x !== k.kind) : [...draft.mutedKinds, k.kind],
                })
              }
            />
            {!k.mutable && <Lock size={14} aria-hidden="true" />} {k.label}
            {!k.mutable && ' (siempre)'}
          </label>
        ))}
      </fieldset>
      {conflict && (
        <ConflictPanel
          rows={[
            { label: 'Avisos de Windows', mine: draft.windowsEnabled ? 'Activados' : 'Desactivados', current: conflict.windowsEnabled ? 'Activados' : 'Desactivados' },
            { label: 'Tipos silenciados', mine: mutedText({ mutedKinds: draft.mutedKinds, kinds }), current: mutedText(conflict) },
          ]}
          onKeepMine={() => {
            setDraft({ ...draft, version: conflict.version });
            setConflict(null);
          }}
          onUseCurrent={() => {
            setDraft(draftOf(conflict));
            setConflict(null);
          }}
        />
      )}
      {save.isError && !conflict && <Alert tone="danger">{errorMessage(save.error)}</Alert>}
      {saved && <p role="status">Preferencias guardadas.</p>}
      <div className="actions">
        <button type="button" className="button button--primary" disabled={!online || save.isPending} onClick={submit}>
          {save.isPending ? 'Guardando…' : 'Guardar preferencias'}
        </button>
        {!online && <span className="muted small">Sin conexión: no se puede guardar.</span>}
      </div>
    </div>
  );
}
