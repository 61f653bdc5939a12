import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { Alert, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { searchQuery } from '../api.ts';
import { DEBOUNCE_MS, MAX_LENGTH, noResults, OFFLINE_TEXT, ONLY_YOURS, searchable, searchErrorText, SHORT_TEXT } from '../model.ts';
import { ItemBody, itemHref } from './Results.tsx';
import '../search.css';

export function SearchPage() {
  const { me, scope, key, label } = useScope();
  const { q = '', m } = useSearch({ strict: false }) as { q?: string; m?: string };
  const navigate = useNavigate();
  const online = useStore(connectionStore);
  const [text, setText] = useState(q);
  const settled = useDebounced(text.trim(), DEBOUNCE_MS);

  useEffect(() => {
    if (settled === q || (settled.length > 0 && !searchable(settled))) return;
    void navigate({ to: '.', search: { ...(settled ? { q: settled } : {}), ...(m ? { m } : {}) } as never, replace: true });
  }, [settled]); // eslint-disable-line react-hooks/exhaustive-deps

  const enabled = online && searchable(q);
  const results = useQuery(searchQuery(key, q.trim(), m ?? null, 20, enabled));
  const groups = enabled ? (results.data?.groups ?? []) : [];

  return (
    <div className="page search-page">
      <PageHeader
        title="Buscar"
        description={
          scope.kind === 'company'
            ? `Resultados de ${label}. Solo se muestran módulos a los que tienes acceso.`
            : 'Resultados de todas tus empresas. Solo se muestran empresas y módulos a los que tienes acceso.'
        }
      />
      <input
        type="search"
        className="input"
        aria-label="Texto a buscar"
        placeholder="Escribe al menos 2 letras"
        maxLength={MAX_LENGTH}
        disabled={!online}
        data-no-shortcuts=""
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {(groups.length > 1 || m) && (
        <nav aria-label="Filtrar por módulo" className="search-page__filters">
          <Link to="." search={{ q } as never} aria-current={!m ? 'page' : undefined}>
            Todo
          </Link>
          {groups.map((g) => (
            <Link key={g.key} to="." search={{ q, m: g.key } as never} aria-current={m === g.key ? 'page' : undefined}>
              {g.label}
            </Link>
          ))}
        </nav>
      )}
      <div role="status" aria-live="polite">
        {!online ? (
          <Alert tone="warning">{OFFLINE_TEXT}</Alert>
        ) : !searchable(q) ? (
          <p className="muted">{SHORT_TEXT}</p>
        ) : results.isPending ? (
          <Skeleton height="3rem" label="Buscando…" />
        ) : results.isError ? (
          <Alert tone="danger">{searchErrorText(results.error)}</Alert>
        ) : groups.length === 0 ? (
          <EmptyState title={noResults(q.trim())} text={ONLY_YOURS} />
        ) : null}
      </div>
      {groups.map((g) => (
        <section key={g.key} aria-label={g.label}>
          <h2 className="search-group__title">{g.label}</h2>
          <ul className="notice-list">
            {g.items.map((item) => {
              const href = itemHref(me, scope.slug, item);
              return (
                <li key={`${item.entityType}-${item.id}`}>
                  {href ? (
                    <a
                      href={href}
                      className="search-item"
                      onClick={(e) => {
                        e.preventDefault();
                        void navigate({ href });
                      }}
                    >
                      <ItemBody me={me} item={item} />
                    </a>
                  ) : (
                    <div className="search-item">
                      <ItemBody me={me} item={item} />
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
      {groups.some((g) => g.hasMore) && <p className="muted">Hay más coincidencias: usa palabras más específicas o filtra por módulo.</p>}
    </div>
  );
}
