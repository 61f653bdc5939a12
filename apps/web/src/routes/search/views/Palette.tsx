import { useQuery } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useId, useState, type KeyboardEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { searchQuery } from '../api.ts';
import { DEBOUNCE_MS, MAX_LENGTH, noResults, OFFLINE_TEXT, ONLY_YOURS, searchable, searchErrorText, SHORT_TEXT } from '../model.ts';
import { allItems, ItemBody, itemHref } from './Results.tsx';
import '../search.css';

/** The header's search: a combobox over the first results of each module. */
export function Palette({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { me, scope, key, label } = useScope();
  const navigate = useNavigate();
  const online = useStore(connectionStore);
  const id = useId();
  const [text, setText] = useState('');
  const [active, setActive] = useState(-1);
  const settled = useDebounced(text.trim(), DEBOUNCE_MS);
  const enabled = open && online && searchable(settled);
  const results = useQuery(searchQuery(key, settled, null, 5, enabled));
  const groups = enabled ? (results.data?.groups ?? []) : [];
  const items = allItems(groups);
  const trimmed = text.trim();

  function close() {
    setText('');
    setActive(-1);
    onOpenChange(false);
  }
  function openPage() {
    if (!searchable(trimmed)) return;
    close();
    void navigate({ to: '/c/$scope/buscar', params: { scope: scope.slug }, search: { q: trimmed } as never });
  }
  function openItem(index: number) {
    const item = items[index];
    const href = item ? itemHref(me, scope.slug, item) : null;
    if (!href) return;
    close();
    void navigate({ href });
  }
  function onKey(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setActive((a) => Math.min(a + 1, items.length - 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActive((a) => Math.max(a - 1, -1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (active >= 0 && active < items.length) openItem(active);
      else openPage();
    }
  }

  const status = !online
    ? OFFLINE_TEXT
    : !searchable(trimmed)
      ? SHORT_TEXT
      : results.isError
        ? null
        : results.isPending || (results.isFetching && !results.data)
          ? 'Buscando…'
          : enabled && groups.length === 0 && !results.isFetching
            ? `${noResults(settled)} ${ONLY_YOURS}`
            : '';
  let index = -1;
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => (next ? onOpenChange(true) : close())}
      title="Buscar"
      description={<span className="visually-hidden">Busca en proyectos, tareas y demás módulos. {ONLY_YOURS}</span>}
    >
      <div className="palette">
        <input
          type="search"
          role="combobox"
          aria-label="Buscar en tus empresas"
          aria-expanded={items.length > 0}
          aria-controls={`${id}-list`}
          aria-autocomplete="list"
          aria-activedescendant={active >= 0 ? `${id}-o${active}` : undefined}
          placeholder="Proyectos, clientes, tareas, documentos…"
          maxLength={MAX_LENGTH}
          disabled={!online}
          data-no-shortcuts=""
          value={text}
          autoFocus
          onChange={(e) => {
            setText(e.target.value);
            setActive(-1);
          }}
          onKeyDown={onKey}
          className="input palette__input"
        />
        <p className="muted small">{scope.kind === 'company' ? `Buscando en ${label}` : 'Buscando en todas tus empresas'}</p>
        <p className="palette__status" role="status" aria-live="polite">
          {status}
        </p>
        {online && results.isError && searchable(trimmed) && (
          <p role="alert" className="text-danger">
            {searchErrorText(results.error)}
          </p>
        )}
        <div id={`${id}-list`} role="listbox" aria-label="Resultados" className="palette__list">
          {groups.map((g) => (
            <div key={g.key} role="group" aria-label={g.label}>
              <p className="palette__group" aria-hidden="true">
                {g.label}
              </p>
              {g.items.map((item) => {
                const i = ++index;
                return (
                  <div
                    key={`${item.entityType}-${item.id}`}
                    id={`${id}-o${i}`}
                    role="option"
                    aria-selected={i === active}
                    className={`search-item${i === active ? ' search-item--active' : ''}`}
                    onPointerMove={() => setActive(i)}
                    onClick={() => openItem(i)}
                  >
                    <ItemBody me={me} item={item} />
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        {online && searchable(trimmed) && (
          <button type="button" className="button button--ghost button--small" onClick={openPage}>
            Ver todos los resultados (Enter)
          </button>
        )}
      </div>
    </Dialog>
  );
}
