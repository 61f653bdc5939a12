import { Check, Copy } from 'lucide-react';
import { useEffect, useState } from 'react';
import { connectionStore } from '../../../lib/api.ts';
import type { MeCompany } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { STATUS_LABEL, STATUS_TONE, shortHash, type ApprovalStatus } from '../model.ts';

export function StatusBadge({ status }: { status: ApprovalStatus }) {
  return <span className={`badge badge--${STATUS_TONE[status]}`}>{STATUS_LABEL[status]}</span>;
}

export function CompanyChip({ company }: { company: Pick<MeCompany, 'name' | 'uiColor'> | undefined }) {
  if (!company) return null;
  return (
    <span className="appr-chip">
      <span className="appr-chip__dot" style={{ background: company.uiColor ?? 'var(--muted)' }} aria-hidden="true" />
      {company.name}
    </span>
  );
}

/** Every write of this module needs the server. */
export function useOnline(): boolean {
  return useStore(connectionStore);
}

export function HashChip({ hash }: { hash: string }) {
  const [copied, setCopied] = useState(false);
  const short = shortHash(hash);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    // A refused clipboard leaves the chip as it was: the value is still in the tooltip.
    navigator.clipboard?.writeText(hash).then(
      () => setCopied(true),
      () => undefined,
    );
  };
  return (
    <span className="appr-hash">
      <span className="muted">Huella</span>{' '}
      <code title={hash} aria-label={`Huella de contenido ${short}`}>
        {short}
      </code>{' '}
      <button type="button" className="button button--ghost button--small" aria-label="Copiar huella completa" onClick={copy}>
        {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
        {copied ? 'Copiada' : 'Copiar'}
      </button>
    </span>
  );
}
