import { Building2, User } from 'lucide-react';
import { connectionStore } from '../../../lib/api.ts';
import type { MeCompany } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { RELATIONSHIP_LABEL, type RelationshipType, type SubjectType } from '../model.ts';

export function CompanyChip({ company }: { company: Pick<MeCompany, 'name' | 'uiColor'> }) {
  return (
    <span className="crm-chip">
      <span className="crm-chip__dot" style={{ background: company.uiColor ?? 'var(--muted)' }} aria-hidden="true" />
      {company.name}
    </span>
  );
}

export function TypeBadge({ type }: { type: RelationshipType }) {
  return <span className={`badge${type === 'client' ? ' badge--info' : ''}`}>{RELATIONSHIP_LABEL[type]}</span>;
}

export function SubjectIcon({ type, size = 16 }: { type: SubjectType; size?: number }) {
  const Icon = type === 'organization' ? Building2 : User;
  return <Icon size={size} role="img" aria-label={type === 'organization' ? 'Organización' : 'Persona'} />;
}

/** Every write of this module needs the server: offline the controls are disabled and this says why. */
export function useOnline(): boolean {
  return useStore(connectionStore);
}

export function OfflineNote() {
  const online = useOnline();
  if (online) return null;
  return <p className="text-danger small">Sin conexión: no se pueden hacer cambios en Clientes hasta reconectar.</p>;
}
