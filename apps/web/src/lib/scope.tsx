import { createContext, useContext, type ReactNode } from 'react';
import { can, scopeLabel, type Me, type PermissionAction, type Scope } from './session.ts';

export interface ScopeContextValue {
  me: Me;
  scope: Scope;
  label: string;
  /** The scope's slug: every module puts it in its query keys so scopes never share cached data. */
  key: string;
  can: (module: string, action: PermissionAction) => boolean;
}

const ScopeContext = createContext<ScopeContextValue | null>(null);

export function ScopeProvider({ me, scope, children }: { me: Me; scope: Scope; children: ReactNode }) {
  const value: ScopeContextValue = {
    me,
    scope,
    label: scopeLabel(scope),
    key: scope.slug,
    can: (module, action) => can(me, scope, module, action),
  };
  return <ScopeContext.Provider value={value}>{children}</ScopeContext.Provider>;
}

export function useScope(): ScopeContextValue {
  const value = useContext(ScopeContext);
  if (!value) throw new Error('useScope fuera de /c/$scope');
  return value;
}
