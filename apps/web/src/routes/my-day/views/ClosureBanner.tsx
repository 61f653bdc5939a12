import { Link } from '@tanstack/react-router';
import { Badge, Skeleton } from '../../../components/elements.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { CLOSURE_STATUS, type ClosureDayEntry } from '../closures.ts';
import type { MyDay, Section } from '../model.ts';

/** Each company's closure of the shown day, under the cards; hidden unless the section is ok. */
export function ClosureBanner({ section, loading, companies, shownDay }: { section: Section | undefined; loading: boolean; companies: MyDay['companies']; shownDay: string }) {
  const { scope } = useScope();
  if (!(loading && !section) && section?.status !== 'ok') return null;
  const entries = (section?.items ?? []) as ClosureDayEntry[];
  return (
    <section className="card my-day__card closure-banner" aria-labelledby="card-cierre">
      <div className="my-day__card-head">
        <h2 id="card-cierre" className="my-day__card-title">
          Cierre del día
        </h2>
      </div>
      {!section ? (
        <Skeleton />
      ) : (
        <>
          <ul className="closure-banner__entries">
            {entries.map((e) => {
              const [label, tone] = CLOSURE_STATUS[e.status];
              return (
                <li key={e.companyId}>
                  {scope.kind === 'corporate' && <span>{companies.find((c) => c.id === e.companyId)?.name ?? '—'} </span>}
                  <Badge tone={tone}>{label}</Badge>
                </li>
              );
            })}
          </ul>
          <div className="actions">
            <Link to={`/c/${scope.slug}/mi-dia/cierres` as never} search={{} as never}>
              Ver cierres
            </Link>
            {entries.some((e) => e.canCreate) && (
              <Link to={`/c/${scope.slug}/mi-dia/cierre` as never} search={{ fecha: shownDay } as never}>
                Cerrar el día
              </Link>
            )}
          </div>
        </>
      )}
    </section>
  );
}
