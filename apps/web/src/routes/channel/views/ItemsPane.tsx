import { useQuery } from '@tanstack/react-query';
import { useCallback, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { countsQuery, itemsQuery } from '../api.ts';
import {
  activeTab,
  ageTone,
  dueLabel,
  emptyText,
  hasNarrowingFilters,
  initialsOf,
  isSortable,
  itemQueryOf,
  LEVEL_LABEL,
  responsibleNames,
  STATUS_LABEL,
  waitingGroups,
  waitingTitles,
  type Item,
  type LocalFilters,
  type PaneSearch,
} from '../items.ts';
import { ageLabel, DIRECT_CHANNEL, firstNameOf, type Channel } from '../model.ts';
import { ItemDetail } from './ItemDetail.tsx';
import { ItemFormDialog } from './ItemDialogs.tsx';
import { SortableItems } from './SortableItems.tsx';
import { useItemWindow } from './itemWindow.ts';

type Write = (patch: Partial<Record<keyof PaneSearch, unknown>>) => void;

const VIEWS = [
  { value: 'lista', label: 'Abiertos' },
  { value: 'esperando', label: 'Esperando respuesta' },
  { value: 'hechos', label: 'Hechos' },
  { value: 'papelera', label: 'Papelera' },
] as const;
const RESPONSIBLES = [
  { value: 'todos', label: 'Todos' },
  { value: 'mios', label: 'Míos' },
  { value: 'otro', label: 'Del otro' },
  { value: 'ambos', label: 'De ambos' },
] as const;
const SORTS = [
  { value: 'manual', label: 'Orden manual' },
  { value: 'fecha', label: 'Fecha compromiso' },
  { value: 'nivel', label: 'Nivel' },
  { value: 'actividad', label: 'Última actividad' },
] as const;

export function ItemsPane({
  channel,
  search,
  write,
  onOpenItem,
}: {
  channel: Channel;
  search: PaneSearch;
  write: Write;
  onOpenItem: (itemId: string) => void;
}) {
  const { me, scope } = useScope();
  const ids = useId();
  const [local, setLocal] = useState<LocalFilters>({ overdue: false, focus: false });
  const [text, setText] = useState(search.q ?? '');
  const [creating, setCreating] = useState(false);
  const active = channel.status === 'active';
  const tab = activeTab(search, scope.kind === 'company' ? scope.company.id : null);
  const counts = useQuery(countsQuery(channel.id));
  const query = itemQueryOf(search, local, tab);
  const items = useQuery(itemsQuery(channel.id, query));
  const tabs = counts.data?.tabs ?? [
    { key: 'all', open: 0, waiting: 0 },
    { key: 'general', open: 0, waiting: 0 },
  ];
  const tabKey = tab === 'todas' ? 'all' : tab;
  const waiting = tabs.find((t) => t.key === tabKey)?.waiting ?? 0;
  const companyOf = (id: string | null) => me.companies.find((c) => c.id === id) ?? null;
  const canCreate = active && canCorporate(me, DIRECT_CHANNEL, 'create');
  const canUpdate = canCorporate(me, DIRECT_CHANNEL, 'update');
  const view = search.vista ?? 'lista';
  const narrowed = hasNarrowingFilters(search, local);
  const other = channel.members.find((m) => m.userId !== me.user.id);

  const closeItem = useCallback(() => write({ pendiente: undefined }), [write]);

  const submitSearch = (value: string) => {
    const trimmed = value.trim();
    if (trimmed.length >= 2) write({ q: trimmed });
    else if (!trimmed) write({ q: undefined });
  };
  const clearFilters = () => {
    setLocal({ overdue: false, focus: false });
    setText('');
    write({ q: undefined, resp: undefined });
  };

  return (
    <section className="channel-items" aria-labelledby={`${ids}-title`}>
      <div className="channel-items__head">
        <h2 id={`${ids}-title`} className="section-title">
          Pendientes
        </h2>
        {canCreate && (
          <button type="button" className="button button--primary" onClick={() => setCreating(true)}>
            Nuevo
          </button>
        )}
      </div>
      <div role="tablist" aria-label="Empresas de los pendientes" className="channel-tabs channel-items__tabs">
        {tabs.map((t) => {
          const key = t.key === 'all' ? 'todas' : t.key;
          const company = t.key === 'all' || t.key === 'general' ? null : companyOf(t.key);
          if (t.key !== 'all' && t.key !== 'general' && !company) return null;
          const label = t.key === 'all' ? 'Todas' : t.key === 'general' ? 'General' : company!.code;
          return (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className="channel-tabs__tab"
              title={company?.name}
              style={company ? { borderBottomColor: tab === key ? company.uiColor : undefined } : undefined}
              onClick={() => write({ empresa: key })}
            >
              {company && <span className="channel-items__swatch" style={{ background: company.uiColor }} aria-hidden="true" />}
              {`${label} ${t.open}`}
            </button>
          );
        })}
      </div>
      <div className="channel-items__filters">
        <label className="channel-items__filter">
          <span>Vista</span>
          <select value={view} onChange={(e) => write({ vista: e.target.value === 'lista' ? undefined : e.target.value })}>
            {VIEWS.map((v) => (
              <option key={v.value} value={v.value}>
                {v.value === 'esperando' ? `${v.label} (${waiting})` : v.label}
              </option>
            ))}
          </select>
        </label>
        <label className="channel-items__filter">
          <span>Responsable</span>
          <select value={search.resp ?? 'todos'} onChange={(e) => write({ resp: e.target.value === 'todos' ? undefined : e.target.value })}>
            {RESPONSIBLES.map((v) => (
              <option key={v.value} value={v.value}>
                {v.label}
              </option>
            ))}
          </select>
        </label>
        <label className="channel-items__filter">
          <span>Orden</span>
          <select value={search.orden ?? 'manual'} onChange={(e) => write({ orden: e.target.value === 'manual' ? undefined : e.target.value })}>
            {SORTS.map((v) => (
              <option key={v.value} value={v.value}>
                {v.label}
              </option>
            ))}
          </select>
        </label>
        <label className="checkbox">
          <input type="checkbox" checked={local.overdue} onChange={(e) => setLocal((l) => ({ ...l, overdue: e.target.checked }))} />
          Vencidos
        </label>
        <label className="checkbox">
          <input type="checkbox" checked={local.focus} onChange={(e) => setLocal((l) => ({ ...l, focus: e.target.checked }))} />
          Foco de la semana
        </label>
        <form
          role="search"
          className="channel-items__search"
          onSubmit={(e) => {
            e.preventDefault();
            submitSearch(text);
          }}
        >
          <input
            type="search"
            aria-label="Buscar pendientes"
            placeholder="Buscar pendientes"
            maxLength={120}
            value={text}
            onChange={(e) => {
              setText(e.target.value);
              if (!e.target.value.trim() && search.q) write({ q: undefined });
            }}
          />
        </form>
      </div>
      {view === 'lista' && (search.orden ?? 'manual') !== 'manual' && <p className="channel-items__hint">Para reordenar, vuelve a “Orden manual”.</p>}
      {search.pendiente ? (
        <ItemDetail key={search.pendiente} channel={channel} itemId={search.pendiente} onClose={closeItem} />
      ) : items.isError ? (
        <QueryError error={items.error} onRetry={() => void items.refetch()} />
      ) : !items.data ? (
        <Skeleton height="3rem" label="Cargando pendientes" />
      ) : view === 'esperando' && !narrowed ? (
        <WaitingView items={items.data.items} meId={me.user.id} otherName={other?.displayName} onOpen={onOpenItem} />
      ) : items.data.items.length === 0 ? (
        narrowed ? (
          <div className="channel-items__empty">
            <p>Ningún pendiente coincide con estos filtros</p>
            <button type="button" className="button button--outline" onClick={clearFilters}>
              Quitar filtros
            </button>
          </div>
        ) : (
          <p className="channel-items__empty">{emptyText(search, tab, companyOf(tab)?.name ?? null)}</p>
        )
      ) : view === 'esperando' ? (
        <WaitingView items={items.data.items} meId={me.user.id} otherName={other?.displayName} onOpen={onOpenItem} />
      ) : (
        isSortable(search, local, active) && canUpdate ? (
          <SortableItems
            channelId={channel.id}
            query={query}
            items={items.data.items}
            renderRow={(item, handle) => <ItemRow item={item} channel={channel} onOpen={onOpenItem} handle={handle} />}
          />
        ) : (
          <PlainItems items={items.data.items} renderRow={(item) => <ItemRow item={item} channel={channel} onOpen={onOpenItem} />} />
        )
      )}
      {creating && (
        <ItemFormDialog
          channel={channel}
          onCreated={(item) => onOpenItem(item.id)}
          companyId={tab === 'todas' || tab === 'general' ? (tab === 'general' ? null : scope.kind === 'company' ? scope.company.id : null) : tab}
          onClose={() => setCreating(false)}
        />
      )}
    </section>
  );
}

/** The list in a sorted or filtered order, where rows are not moved by hand. */
function PlainItems({ items, renderRow }: { items: Item[]; renderRow: (item: Item) => ReactNode }) {
  const listRef = useRef<HTMLOListElement>(null);
  const keys = useMemo(() => items.map((i) => i.id), [items]);
  const { first, last, space } = useItemWindow(listRef, keys);
  return (
    <ol ref={listRef} className="channel-item-list" aria-label="Lista de pendientes" style={space(first, last)}>
      {items.slice(first, last).map((item) => (
        <li key={item.id} data-key={item.id}>
          {renderRow(item)}
        </li>
      ))}
    </ol>
  );
}

function ItemTitle({ item, onOpen }: { item: Item; onOpen: (itemId: string) => void }) {
  return (
    <button type="button" className="link-button channel-item__open" onClick={() => onOpen(item.id)}>
      <span className="channel-item__number">{`#${item.number}`}</span> {item.title}
    </button>
  );
}

function ItemRow({ item, channel, onOpen, handle }: { item: Item; channel: Channel; onOpen: (itemId: string) => void; handle?: ReactNode }) {
  const { me } = useScope();
  const company = me.companies.find((c) => c.id === item.companyId) ?? null;
  const names = responsibleNames(item.assigneeIds, channel.members);
  const waitingOn = channel.members.find((m) => m.userId === item.waitingOnUserId);
  return (
    <div className="channel-item" style={{ borderLeftColor: company?.uiColor ?? 'var(--border)' }}>
      {handle}
      <div className="channel-item__main">
      <p className="channel-item__title">
        <ItemTitle item={item} onOpen={onOpen} />
        {item.unseen && <span className="channel-item__unseen" role="img" aria-label="Con cambios que no has visto" title="Con cambios que no has visto" />}
      </p>
      <p className="channel-item__meta">
        {item.level !== 'normal' && <span className={`badge badge--${item.level === 'urgent' ? 'danger' : item.level === 'high' ? 'warning' : 'neutral'}`}>{LEVEL_LABEL[item.level]}</span>}
        <span className="message__company">{company?.code ?? 'General'}</span>
        <span className="channel-item__people" title={names}>
          <span aria-hidden="true">{item.assigneeIds.map((id) => initialsOf(channel.members.find((m) => m.userId === id)?.displayName ?? 'Otra persona')).join(' ')}</span>
          <span className="visually-hidden">{names}</span>
        </span>
        {item.dueAt && <span className={item.overdue ? 'text-danger' : undefined}>{`${dueLabel(item.dueAt)}${item.overdue ? ' (vencido)' : ''}`}</span>}
        {item.status === 'waiting_reply' ? (
          <span className={`tone-${ageTone(item.waitingHours)}`}>
            {`Espera a ${firstNameOf(waitingOn?.displayName) || 'Otra persona'}${item.waitingHours !== null ? ` · ${ageLabel(item.waitingHours)}` : ''}`}
          </span>
        ) : item.status === 'blocked' ? (
          <span className="text-danger">{`Bloqueado: ${item.blockedReason ?? ''}`}</span>
        ) : item.status !== 'new' ? (
          <span>{STATUS_LABEL[item.status]}</span>
        ) : null}
        {item.waitingAnswered && <span className="text-warning">Respondió: revisar</span>}
        {item.attachmentCount > 0 && <span>{item.attachmentCount === 1 ? '1 archivo' : `${item.attachmentCount} archivos`}</span>}
        {item.commentCount > 0 && <span>{item.commentCount === 1 ? '1 comentario' : `${item.commentCount} comentarios`}</span>}
      </p>
      </div>
    </div>
  );
}

function WaitingView({ items, meId, otherName, onOpen }: { items: Item[]; meId: string; otherName: string | undefined; onOpen: (itemId: string) => void }) {
  const groups = waitingGroups(items, meId);
  const titles = waitingTitles(groups, otherName);
  return (
    <div className="channel-waiting">
      <WaitingGroup title={titles.onMe} empty="Nada espera tu respuesta." items={groups.onMe} onOpen={onOpen} />
      <WaitingGroup title={titles.onOthers} empty="No esperas respuesta de nadie." items={groups.onOthers} onOpen={onOpen} />
    </div>
  );
}

function WaitingGroup({ title, empty, items, onOpen }: { title: string; empty: string; items: Item[]; onOpen: (itemId: string) => void }) {
  const ids = useId();
  return (
    <section aria-labelledby={ids} className="channel-waiting__group">
      <h3 id={ids} className="channel-waiting__title">
        {title}
      </h3>
      {items.length === 0 ? (
        <p className="channel-items__empty">{empty}</p>
      ) : (
        <ul className="channel-item-list">
          {items.map((item) => (
            <li key={item.id} className="channel-item">
              <p className="channel-item__title">
                <ItemTitle item={item} onOpen={onOpen} />
              </p>
              <p className="channel-item__meta">
                {item.waitingAnswered && <span className="text-warning">Respondió: revisar</span>}
                {item.waitingHours !== null && <span className={`tone-${ageTone(item.waitingHours)}`}>{`desde ${ageLabel(item.waitingHours)}`}</span>}
              </p>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
