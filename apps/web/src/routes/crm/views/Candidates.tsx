import { useId } from 'react';
import type { MeCompany } from '../../../lib/session.ts';
import { MATCH_LABEL, type Candidate } from '../model.ts';
import { SubjectIcon } from './parts.tsx';

/** The records that look like what is typed; announced politely so typing is never interrupted. */
export function Candidates({
  candidates,
  fromServer,
  company,
  linking,
  disabled,
  onLink,
  onOpen,
  checkError,
}: {
  candidates: readonly Candidate[];
  fromServer: boolean;
  company: MeCompany;
  linking: string | null;
  disabled: boolean;
  onLink: (candidate: Candidate) => void;
  onOpen: (companyContactId: string) => void;
  checkError: string | null;
}) {
  const ids = useId();
  return (
    <div aria-live="polite" className="crm-candidates-region">
      {checkError && <p className="small text-warning">{checkError}</p>}
      {candidates.length > 0 && (
        <section className={`crm-candidates${fromServer ? ' crm-candidates--server' : ''}`} aria-labelledby={`${ids}-title`}>
          <h3 id={`${ids}-title`} className="crm-form-heading">
            Posibles coincidencias
          </h3>
          <ul className="plain-list">
            {candidates.map((c) => {
              const masked = [c.maskedEmail, c.maskedPhone].filter(Boolean).join(', ');
              return (
                <li key={c.id} className="crm-candidate">
                  <SubjectIcon type={c.subjectType} />
                  <span className="crm-candidate__name">
                    {c.displayName}
                    {masked && <span className="muted"> ({masked})</span>}
                  </span>
                  <span className={`badge${c.strength === 'strong' ? ' badge--warning' : ''}`}>{MATCH_LABEL[c.matchReason]}</span>
                  {c.linkedCompanyContactId ? (
                    <button type="button" className="button button--small button--outline" onClick={() => onOpen(c.linkedCompanyContactId!)}>
                      Abrir
                    </button>
                  ) : (
                    <button type="button" className="button button--small button--outline" disabled={disabled || linking === c.id} onClick={() => onLink(c)}>
                      Vincular a {company.name}
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        </section>
      )}
    </div>
  );
}
