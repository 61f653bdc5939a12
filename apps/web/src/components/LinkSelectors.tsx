import { useQuery } from '@tanstack/react-query';
import { useId } from 'react';
import { unwrap } from '../lib/api.ts';
import { api } from '../lib/client.ts';
import { COMPANY_HEADER } from '@tsl/contracts';
import type { MeCompany } from '../lib/session.ts';

interface Option {
  id: string;
  label: string;
}

// Operations of modules that may not be in the contract yet are reached through this view of the client.
type LooseGet = (path: string, init: { params: { query: Record<string, unknown> }; headers: Record<string, string> }) => Promise<{
  data?: unknown;
  error?: unknown;
  response: Response;
}>;

type Kind = 'projects' | 'clients' | 'tasks';
const PERMISSION: Record<Kind, string> = { projects: 'projects:read', clients: 'crm:read', tasks: 'tasks:read' };
const CURRENT: Record<Kind, string> = { projects: 'Proyecto actual', clients: 'Cliente actual', tasks: 'Tarea actual' };

function useLinkOptions(kind: Kind, company: MeCompany | null | undefined) {
  const enabled = !!company && company.permissions.includes(PERMISSION[kind]);
  return useQuery({
    queryKey: [`link-${kind}`, company?.id ?? null],
    enabled,
    staleTime: 30_000,
    queryFn: async (): Promise<Option[]> => {
      const get = api.GET as unknown as LooseGet;
      // Only what the person may see in that one company, whatever the active scope is.
      const headers = { [COMPANY_HEADER]: company!.id };
      if (kind === 'tasks') {
        // Open tasks only, the server's default: a closed one is no longer something to follow up.
        const page = (await unwrap(get('/api/v1/tasks', { params: { query: { limit: 100 } }, headers }))) as { items: { id: string; title: string }[] };
        return page.items.map((t) => ({ id: t.id, label: t.title }));
      }
      if (kind === 'projects') {
        const page = (await unwrap(
          get('/api/v1/projects', { params: { query: { status: 'planning,active,on_hold', limit: 100 } }, headers }),
        )) as { items: { id: string; code: string; name: string }[] };
        return page.items.map((p) => ({ id: p.id, label: `${p.code} · ${p.name}` }));
      }
      const page = (await unwrap(
        get('/api/v1/crm/company-contacts', { params: { query: { deleted: false, limit: 100 } }, headers }),
      )) as { items: { id: string; displayName: string; secondaryText?: string | null }[] };
      return page.items.map((c) => ({ id: c.id, label: c.secondaryText ? `${c.displayName} · ${c.secondaryText}` : c.displayName }));
    },
  });
}

function LinkSelector({
  kind,
  label,
  company,
  value,
  onChange,
  emptyLabel,
  currentName,
}: {
  kind: Kind;
  label: string;
  company: MeCompany | null | undefined;
  value: string | null;
  onChange: (value: string | null, label?: string) => void;
  emptyLabel: string;
  currentName?: string;
}) {
  const id = useId();
  const options = useLinkOptions(kind, company);
  const list = options.data ?? [];
  const missing = value && !list.some((o) => o.id === value);
  const fallbackName = currentName ?? (options.isLoading ? 'Cargando…' : CURRENT[kind]);
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value ?? ''} disabled={!company} onChange={(e) => onChange(e.target.value || null, e.target.selectedOptions[0]?.text)}>
        <option value="">{emptyLabel}</option>
        {missing && <option value={value}>{fallbackName}</option>}
        {list.map((o) => (
          <option key={o.id} value={o.id}>
            {o.label}
          </option>
        ))}
      </select>
    </div>
  );
}

type SelectorProps = {
  company: MeCompany | null | undefined;
  value: string | null;
  /** Also gives the chosen option's text, for forms that show what was picked. */
  onChange: (value: string | null, label?: string) => void;
  label?: string;
  emptyLabel?: string;
  currentName?: string;
};

export function ProjectSelector({ label = 'Proyecto', emptyLabel = 'Sin proyecto', ...rest }: SelectorProps) {
  return <LinkSelector kind="projects" label={label} emptyLabel={emptyLabel} {...rest} />;
}

export function ClientSelector({ label = 'Cliente', emptyLabel = 'Sin cliente', ...rest }: SelectorProps) {
  return <LinkSelector kind="clients" label={label} emptyLabel={emptyLabel} {...rest} />;
}

export function TaskSelector({ label = 'Tarea', emptyLabel = 'Sin tarea', ...rest }: SelectorProps) {
  return <LinkSelector kind="tasks" label={label} emptyLabel={emptyLabel} {...rest} />;
}
