import type { ReactNode } from 'react';
import { EmptyState, PageHeader } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import type { PermissionAction } from '../../../lib/session.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { QUOTES } from '../model.ts';

/** Quotes belong to one company: the corporate view and people without the permission see why not. */
export function CompanyGate({ title, action, children }: { title: string; action: PermissionAction; children: ReactNode }) {
  const { scope, label, can } = useScope();
  if (scope.kind !== 'company')
    return (
      <div className="stack">
        <PageHeader title={title} />
        <EmptyState title="Elige una empresa para trabajar con cotizaciones" text="En la vista Corporativo solo se consultan las listas." />
      </div>
    );
  if (!can(QUOTES, action))
    return (
      <div className="stack">
        <PageHeader title={title} />
        <EmptyState title={`No tienes permiso para esta acción en ${label}`} />
      </div>
    );
  return <>{children}</>;
}

/** Every write of this module needs the server: offline the buttons are disabled. */
export function useOnline(): boolean {
  return useStore(connectionStore);
}
