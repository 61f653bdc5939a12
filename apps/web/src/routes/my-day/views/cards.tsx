import { Lock } from 'lucide-react';
import { useState } from 'react';
import { Badge } from '../../../components/elements.tsx';
import { formatTime, localDateOf } from '../../../lib/format.ts';
import { realDate } from '../../../lib/search.ts';
import { businessDate, daysOverdueText, formatMoneyText, relativeTime, shortDate, shortDateTime, type MyDay, type Section, type TaskItem } from '../model.ts';
import { ClosureBanner } from './ClosureBanner.tsx';
import { PrioritiesCard } from './Priorities.tsx';
import { Chip, ModuleLink, SectionCard } from './SectionCard.tsx';

type Companies = MyDay['companies'];

/** The page's cards in their three columns; each card hides itself when its section is not permitted. */
export function DayCards({ day, loading, shownDay, onRetry }: { day: MyDay | undefined; loading: boolean; shownDay: string; onRetry: () => void }) {
  const s = day?.sections;
  const companies = day?.companies ?? [];
  const assistant = s?.approvalsInbox.status === 'not_permitted';
  const common = { loading, onRetry, companies };
  return (
    <div className="my-day__grid">
      <div className="my-day__col my-day__col--main">
        {assistant ? (
          <ApprovalsCard id="mis-solicitudes" title="Mis solicitudes de aprobación" empty="No tienes solicitudes pendientes ni resueltas en los últimos 7 días." section={s?.myApprovalRequests} mine {...common} />
        ) : (
          <ApprovalsCard id="aprobaciones" title="Aprobaciones pendientes" empty="No hay aprobaciones pendientes." section={s?.approvalsInbox} {...common} />
        )}
        <AgendaCard section={s?.agenda} shownDay={shownDay} {...common} />
        <TasksCard overdue={s?.overdue} dueToday={s?.dueToday} {...common} />
      </div>
      <div className="my-day__col my-day__col--group">
        <PrioritiesCard section={s?.priorities} day={shownDay} isToday={!!day?.isToday} {...common} />
        <ChannelCard section={s?.channelItems} shownDay={shownDay} {...common} />
        {assistant && <MyTasksCard section={s?.myTasks} {...common} />}
      </div>
      <div className="my-day__col my-day__col--main">
        <FinanceCard section={s?.finance as FinanceSection | undefined} {...common} />
        <AlertsCard section={s?.alerts} {...common} />
        <ClosureBanner section={s?.closures} loading={loading} companies={companies} shownDay={shownDay} />
      </div>
    </div>
  );
}

interface CardCommon {
  loading: boolean;
  onRetry: () => void;
  companies: Companies;
}

const APPROVAL_STATUS: Record<string, [string, 'warning' | 'success' | 'danger' | 'neutral']> = {
  pending: ['Pendiente', 'warning'],
  approved: ['Aprobada', 'success'],
  rejected: ['Rechazada', 'danger'],
  withdrawn: ['Retirada', 'neutral'],
  invalidated: ['Invalidada', 'neutral'],
};

interface ApprovalItem {
  id: string;
  summary: string;
  amount: string | null;
  currency: string | null;
  status: string;
  requestedByName?: string | null;
  requestedAt: string;
  decidedAt?: string | null;
  decisionComment?: string | null;
  companyId: string;
}

function ApprovalsCard({ id, title, empty, section, mine = false, ...c }: CardCommon & { id: string; title: string; empty: string; section?: Section; mine?: boolean }) {
  const items = (section?.items ?? []) as ApprovalItem[];
  return (
    <SectionCard id={id} title={title} section={section} loading={c.loading} onRetry={c.onRetry} shown={items.length} empty={empty} more={{ module: 'aprobaciones', label: 'Ver todas en Aprobaciones' }}>
      <ul className="entries">
        {items.map((a) => {
          const [text, tone] = APPROVAL_STATUS[a.status] ?? [a.status, 'neutral'];
          return (
            <li key={a.id}>
              <ModuleLink module={`aprobaciones/${a.id}`}>{a.summary}</ModuleLink> {a.amount && a.currency && <strong>{formatMoneyText(a.amount, a.currency)}</strong>} <Badge tone={tone}>{text}</Badge>
              {!mine && a.requestedByName && (
                <p className="small muted">
                  Solicitada por {a.requestedByName}, {relativeTime(a.requestedAt)}
                </p>
              )}
              {mine && <p className="small muted">{relativeTime(a.decidedAt ?? a.requestedAt)}</p>}
              {a.decisionComment && <p className="small">“{a.decisionComment}”</p>}
              <Chip companies={c.companies} companyId={a.companyId} />
            </li>
          );
        })}
      </ul>
    </SectionCard>
  );
}

const KIND_LABEL: Record<string, string> = { meeting: 'Reunión', event: 'Evento', travel: 'Traslado', reminder: 'Recordatorio', block: 'Bloque' };

interface AgendaItem {
  id: string;
  title: string | null;
  startsAt: string;
  endsAt: string;
  allDay: boolean;
  masked: boolean;
  status: string;
  kind: string;
  location: string | null;
  companyId: string | null;
}

/** The part of the day the event covers: one crossing midnight reads up to 24:00, then from 00:00. */
function dayTimeRange(e: Pick<AgendaItem, 'startsAt' | 'endsAt'>, day: string): string {
  const start = localDateOf(e.startsAt) < day ? '00:00' : formatTime(e.startsAt);
  const end = localDateOf(new Date(Date.parse(e.endsAt) - 1)) > day || localDateOf(e.endsAt) > day ? '24:00' : formatTime(e.endsAt);
  return `${start}–${end}`;
}

function AgendaCard({ section, shownDay, ...c }: CardCommon & { section?: Section; shownDay: string }) {
  const items = (section?.items ?? []) as AgendaItem[];
  return (
    <SectionCard id="agenda" title="Agenda del día" section={section} loading={c.loading} onRetry={c.onRetry} shown={items.length} empty="Sin eventos este día." more={{ module: 'agenda', label: 'Ver la agenda completa' }}>
      <ul className="entries">
        {items.map((e) => (
          <li key={e.id}>
            <span className="entries__time">{e.allDay ? 'Todo el día' : dayTimeRange(e, shownDay)}</span>{' '}
            {e.masked ? (
              <span>
                <Lock size={14} aria-hidden="true" /> Ocupado (privado)
              </span>
            ) : (
              <ModuleLink module="agenda" search={{ evento: e.id }}>
                {e.title}
              </ModuleLink>
            )}
            {e.status === 'tentative' && ' (por confirmar)'} <span className="small muted">{KIND_LABEL[e.kind] ?? e.kind}</span>
            {e.location && <span className="small muted"> · {e.location}</span>} <Chip companies={c.companies} companyId={e.companyId} />
          </li>
        ))}
      </ul>
    </SectionCard>
  );
}

/** "Vencida ayer · lun 10 nov" when late; the time or "Sin hora" otherwise. */
export function dueText(item: Pick<TaskItem, 'dueAt' | 'daysOverdue'>, overdueMode: boolean): string {
  const days = item.daysOverdue ?? 0;
  const late = overdueMode || days > 0;
  // Late on its own due day: "Vencida vence hoy" would say it twice.
  const since = days > 0 ? `Vencida ${daysOverdueText(days)}` : 'Vencida hoy';
  if (late) return item.dueAt ? `${since} · ${shortDate(localDateOf(item.dueAt))}` : since;
  return item.dueAt ? formatTime(item.dueAt) : 'Sin hora';
}

function TaskEntries({ items, overdueMode, companies }: { items: TaskItem[]; overdueMode: boolean; companies: Companies }) {
  return (
    <ul className="entries">
      {items.map((t) => (
        <li key={t.id}>
          <ModuleLink module="tareas" search={{ task: t.id }}>
            {t.title}
          </ModuleLink>{' '}
          <span className="small">{dueText(t, overdueMode)}</span> {t.status === 'blocked' && <Badge tone="danger">Bloqueada</Badge>}{' '}
          {t.priority === 'urgent' && <Badge tone="danger">Urgente</Badge>}
          {t.priority === 'high' && <Badge tone="warning">Alta</Badge>}
          <p className="small muted">{[t.assigneeName, t.projectName].filter(Boolean).join(' · ')}</p>
          <Chip companies={companies} companyId={t.companyId} />
        </li>
      ))}
    </ul>
  );
}

function TasksCard({ overdue, dueToday, ...c }: CardCommon & { overdue?: Section; dueToday?: Section }) {
  const [tab, setTab] = useState<'overdue' | 'today'>('overdue');
  const anyOk = overdue?.status === 'ok' || dueToday?.status === 'ok';
  if (!c.loading && !anyOk) return null;
  const section = tab === 'overdue' ? overdue : dueToday;
  const items = (section?.items ?? []) as TaskItem[];
  return (
    <SectionCard
      id="tareas"
      title="Tareas"
      section={section}
      loading={c.loading}
      onRetry={c.onRetry}
      shown={items.length}
      empty={tab === 'overdue' ? 'Sin tareas vencidas.' : 'Ninguna tarea vence este día.'}
      more={{ module: 'tareas', label: 'Ver todas en Tareas' }}
      actions={
        <div className="tabs" role="tablist" aria-label="Tareas">
          <button type="button" role="tab" className="tabs__tab" aria-selected={tab === 'overdue'} onClick={() => setTab('overdue')}>
            Vencidas ({overdue?.total ?? 0})
          </button>
          <button type="button" role="tab" className="tabs__tab" aria-selected={tab === 'today'} onClick={() => setTab('today')}>
            Vencen hoy ({dueToday?.total ?? 0})
          </button>
        </div>
      }
    >
      <TaskEntries items={items} overdueMode={tab === 'overdue'} companies={c.companies} />
    </SectionCard>
  );
}

function MyTasksCard({ section, ...c }: CardCommon & { section?: Section }) {
  const items = (section?.items ?? []) as TaskItem[];
  return (
    <SectionCard id="mis-tareas" title="Mis tareas de hoy" section={section} loading={c.loading} onRetry={c.onRetry} shown={items.length} empty="No tienes tareas pendientes para hoy." more={{ module: 'tareas', label: 'Ver todas en Tareas' }}>
      <TaskEntries items={items} overdueMode={false} companies={c.companies} />
    </SectionCard>
  );
}

interface ChannelItem {
  id: string;
  channelId: string;
  number: number;
  title: string;
  dueAt: string | null;
  dueAllDay: boolean;
  overdue: boolean;
  waitingOnMe: boolean;
  waitingSince: string | null;
  status: string;
  level: string;
  companyId: string | null;
}

export function channelDueLabel(item: Pick<ChannelItem, 'dueAt' | 'dueAllDay' | 'overdue'>, shownDay: string): string | null {
  if (!item.dueAt) return null;
  if (item.overdue) return 'Vencido';
  const date = localDateOf(item.dueAt);
  if (date === shownDay) return item.dueAllDay ? 'Hoy' : formatTime(item.dueAt);
  return item.dueAllDay ? shortDate(date) : `${shortDate(date)} ${formatTime(item.dueAt)}`;
}

function ChannelCard({ section, shownDay, ...c }: CardCommon & { section?: Section; shownDay: string }) {
  const items = (section?.items ?? []) as ChannelItem[];
  const channel = items[0]?.channelId;
  return (
    <SectionCard
      id="canal"
      title="Canal directo"
      section={section}
      loading={c.loading}
      onRetry={c.onRetry}
      shown={items.length}
      empty="Nada pendiente contigo en el canal para hoy."
      more={{ module: 'canal', label: 'Ver todos en el Canal directo' }}
      actions={
        channel && (
          <div className="actions small">
            <ModuleLink module={`canal/${channel}`} search={{ revision: 'day_start' }}>
              Revisión de inicio del día
            </ModuleLink>
            <ModuleLink module={`canal/${channel}`} search={{ revision: 'day_end' }}>
              Cierre del día
            </ModuleLink>
          </div>
        )
      }
    >
      <ul className="entries">
        {items.map((i) => {
          const due = channelDueLabel(i, shownDay);
          return (
            <li key={i.id}>
              <ModuleLink module={`canal/${i.channelId}`} search={{ pendiente: i.id }}>
                #{i.number} {i.title}
              </ModuleLink>{' '}
              {due && <span className="small">{due}</span>}{' '}
              {i.waitingOnMe && (
                <Badge tone="warning">
                  Espera tu respuesta{i.waitingSince ? ` · ${relativeTime(i.waitingSince)}` : ''}
                </Badge>
              )}{' '}
              {i.status === 'blocked' && <Badge tone="danger">Bloqueado</Badge>} {i.level === 'urgent' && <Badge tone="danger">Urgente</Badge>}
              {i.level === 'high' && <Badge tone="warning">Alta</Badge>} <Chip companies={c.companies} companyId={i.companyId} general />
            </li>
          );
        })}
      </ul>
    </SectionCard>
  );
}

interface FinanceItem {
  kind: 'receivable' | 'payable';
  id: string;
  concept: string;
  balance: string;
  currency: string;
  overdue: boolean;
  dueOn: string;
  approvalStatus: string | null;
  companyId: string;
}
type FinanceSection = Section & { totals?: { kind: string; currency: string; companyId: string | null; balance: string }[] };

function FinanceCard({ section, ...c }: CardCommon & { section?: FinanceSection }) {
  const items = (section?.items ?? []) as FinanceItem[];
  const totals = section?.totals ?? [];
  return (
    <SectionCard
      id="finanzas"
      title="Cobros y pagos próximos (7 días)"
      section={section}
      loading={c.loading}
      onRetry={c.onRetry}
      shown={items.length}
      empty="Sin cobros ni pagos en los próximos 7 días."
      more={{ module: 'cobros-y-pagos', label: 'Ver todos en Cobros y pagos' }}
      footer={
        totals.length > 0 && (
          <div className="small">
            {totals.map((t, i) => (
              <p key={i}>
                {t.kind === 'receivable' ? 'Por cobrar' : 'Por pagar'} {formatMoneyText(t.balance, t.currency)}
              </p>
            ))}
            <p className="muted">Totales por moneda, sin convertir.</p>
          </div>
        )
      }
    >
      <ul className="entries">
        {items.map((f) => (
          <li key={`${f.kind}-${f.id}`}>
            {f.concept} <strong>{formatMoneyText(f.balance, f.currency)}</strong> <span className="small">{f.kind === 'receivable' ? 'Por cobrar' : 'Por pagar'}</span>{' '}
            {f.overdue ? <strong className="small">Vencido el {shortDate(f.dueOn)}</strong> : <span className="small">Vence {shortDate(f.dueOn)}</span>}{' '}
            {f.approvalStatus === 'pending' && <Badge tone="warning">Pendiente de autorización</Badge>} <Chip companies={c.companies} companyId={f.companyId} />
          </li>
        ))}
      </ul>
    </SectionCard>
  );
}

interface AlertItem {
  id: string;
  severity: 'critical' | 'warning' | 'info';
  kind: string;
  title: string;
  detail: string | null;
  dataAsOf: string | null;
  companyId: string | null;
  href: string | null;
  entity: { type: string; id: string } | null;
}

const SEVERITY: Record<string, [string, 'danger' | 'warning' | 'info']> = { critical: ['Crítica', 'danger'], warning: ['Atención', 'warning'], info: ['Aviso', 'info'] };

export function alertTitle(a: Pick<AlertItem, 'kind' | 'title' | 'dataAsOf'>): string {
  if (a.kind === 'integration_unhealthy') {
    if (!a.dataAsOf) return `${a.title}: sin datos recientes`;
    return `${a.title}: sin actualizar desde ${shortDateTime(a.dataAsOf)}`;
  }
  if (a.kind === 'closure_missing') return a.title.replace(/\d{4}-\d{2}-\d{2}/, (match) => (realDate(match) ? businessDate(match) : match));
  return a.title;
}

function AlertLink({ alert }: { alert: AlertItem }) {
  if (!alert.href) return null;
  const [path = '', query = ''] = alert.href.split('?');
  const params = Object.fromEntries(new URLSearchParams(query));
  if (path === '/tareas' && alert.entity?.type === 'task') return <ModuleLink module="tareas" search={{ task: alert.entity.id }}>Abrir</ModuleLink>;
  if (path === '/mi-dia/cierre') return <ModuleLink module="mi-dia/cierre" search={params.fecha ? { fecha: params.fecha } : {}}>Abrir el cierre</ModuleLink>;
  const first = path.split('/').filter(Boolean)[0] ?? '';
  if (!first) return null;
  return <ModuleLink module={first} search={first === 'herramientas' ? { view: 'atencion' } : {}}>{first === 'herramientas' ? 'Ir a Herramientas' : 'Abrir'}</ModuleLink>;
}

function AlertsCard({ section, ...c }: CardCommon & { section?: Section }) {
  const items = (section?.items ?? []) as AlertItem[];
  return (
    <SectionCard id="alertas" title="Alertas" section={section} loading={c.loading} onRetry={c.onRetry} shown={items.length} empty="Sin alertas.">
      <ul className="entries">
        {items.map((a) => {
          const [text, tone] = SEVERITY[a.severity] ?? [a.severity, 'info'];
          return (
            <li key={a.id}>
              <Badge tone={tone}>{text}</Badge> {alertTitle(a)}
              {a.detail && <p className="small muted">{a.detail}</p>}
              <Chip companies={c.companies} companyId={a.companyId} /> <AlertLink alert={a} />
            </li>
          );
        })}
      </ul>
    </SectionCard>
  );
}
