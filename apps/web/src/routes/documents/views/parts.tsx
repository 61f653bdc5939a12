import { Lock } from 'lucide-react';
import { connectionStore } from '../../../lib/api.ts';
import type { MeCompany } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { CONFIDENTIALITY_LABEL, type Confidentiality } from '../model.ts';

export function ConfidentialityBadge({ level }: { level: Confidentiality }) {
  if (level === 'normal') return null;
  if (level === 'restricted') return <span className="badge badge--warning">{CONFIDENTIALITY_LABEL.restricted}</span>;
  return (
    <span className="badge badge--danger">
      <Lock size={12} aria-hidden="true" /> {CONFIDENTIALITY_LABEL.director_private}
    </span>
  );
}

export function CompanyChip({ company }: { company: Pick<MeCompany, 'name' | 'uiColor'> }) {
  return (
    <span className="docs-chip">
      <span className="docs-chip__dot" style={{ background: company.uiColor ?? 'var(--muted)' }} aria-hidden="true" />
      {company.name}
    </span>
  );
}

/** Every write of this module needs the server: offline the buttons are disabled. */
export function useOnline(): boolean {
  return useStore(connectionStore);
}
