import { useSuspenseQuery } from '@tanstack/react-query';
import { Outlet, useParams } from '@tanstack/react-router';
import { meQuery } from '../lib/client.ts';
import { ScopeProvider } from '../lib/scope.tsx';
import { canCorporate, defaultScopeSlug, resolveScope, type Me, type NavItem, type Scope } from '../lib/session.ts';
import { Alert } from '../components/elements.tsx';
import { AppFrame } from '../components/frame/AppFrame.tsx';
import { CompanySwitcher } from '../components/frame/CompanySwitcher.tsx';
import { ChannelStreamProvider, useChannelBadge } from './channel/realtime.tsx';
import { visibleNavItems } from './navigation.ts';
import type { ReactNode } from 'react';

/** Resolves the scope of the path and shows its view inside the frame. */
export function ScopeLayout() {
  const { scope: segment } = useParams({ from: '/c/$scope' });
  const me = useSuspenseQuery(meQuery).data;
  const resolved = resolveScope(me, segment);
  const fallbackSlug = resolved ? null : defaultScopeSlug(me);
  const scope = resolved ?? (fallbackSlug ? resolveScope(me, fallbackSlug) : null);
  if (!scope) return null;

  return (
    <ScopeProvider me={me} scope={scope}>
      <ChannelStreamProvider key={me.user.id} enabled={canCorporate(me, 'direct_channel', 'read')} userId={me.user.id}>
      <Frame me={me} scope={scope} items={visibleNavItems(me, scope)}>
        {resolved ? (
          <Outlet />
        ) : (
          <section className="state-view">
            <h1>No tienes acceso a esta empresa</h1>
            <Alert tone="warning">
              La dirección que abriste corresponde a una empresa (o vista) a la que no tienes acceso. Elige una de tus
              empresas:
            </Alert>
            <CompanySwitcher me={me} scope={scope} />
          </section>
        )}
      </Frame>
      </ChannelStreamProvider>
    </ScopeProvider>
  );
}

/** The frame with the badges that live as long as the scope. */
function Frame({ me, scope, items, children }: { me: Me; scope: Scope; items: readonly NavItem[]; children: ReactNode }) {
  const channelBadge = useChannelBadge(canCorporate(me, 'direct_channel', 'read'));
  return (
    <AppFrame me={me} scope={scope} items={items} badges={channelBadge ? { canal: channelBadge } : undefined}>
      {children}
    </AppFrame>
  );
}
