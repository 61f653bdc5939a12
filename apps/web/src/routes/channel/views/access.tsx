import type { ReactNode } from 'react';
import { Alert, PageHeader } from '../../../components/elements.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { DIRECT_CHANNEL, TEXTS } from '../model.ts';

/** The channel's pages, or the warning a person without access to the direct channel reads. */
export function ChannelAccess({ children }: { children: ReactNode }) {
  const { me } = useScope();
  if (canCorporate(me, DIRECT_CHANNEL, 'read')) return <>{children}</>;
  return (
    <section className="page">
      <PageHeader title={TEXTS.title} />
      <Alert tone="warning">{TEXTS.noPermission}</Alert>
    </section>
  );
}
