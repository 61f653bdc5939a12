import type { Me } from '../../../lib/session.ts';
import { notificationHref } from '../../notifications/model.ts';
import type { SearchGroup, SearchItem } from '../model.ts';

/** The snippet's parts as plain text, the matches highlighted; never read as markup. */
export function Snippet({ parts }: { parts: SearchItem['snippet'] }) {
  return (
    <span className="search-item__snippet">
      {parts.map((p, i) => (p.match ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>))}
    </span>
  );
}

export function itemHref(me: Me, slug: string, item: SearchItem): string | null {
  return notificationHref(me, slug, item.companyId ?? null, item.linkPath);
}

export function ItemBody({ me, item }: { me: Me; item: SearchItem }) {
  const company = item.companyId ? me.companies.find((c) => c.id === item.companyId) : undefined;
  return (
    <>
      <span className="search-item__title">{item.title}</span>
      {item.subtitle && <span className="search-item__subtitle">{item.subtitle}</span>}
      {company && <span className="notice__chip">{company.name}</span>}
      <Snippet parts={item.snippet} />
    </>
  );
}

export const allItems = (groups: readonly SearchGroup[]) => groups.flatMap((g) => g.items);
