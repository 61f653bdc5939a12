import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { can, scopeLabel, type Me, type PermissionAction, type Scope } from './session.ts';

/**
 * The scope element of every module's query keys: the slug keeps scopes apart in the cache, and
 * the query function sends the company it names, whatever company is active when it runs.
 */
export interface ScopeKey {
  slug: string;
  companyId: string | null;
}

export interface ScopeContextValue {
  me: Me;
  scope: Scope;
  label: string;
  key: ScopeKey;
  can: (module: string, action: PermissionAction) => boolean;
}

const ScopeContext = createContext<ScopeContextValue | null>(null);

export function ScopeProvider({ me, scope, children }: { me: Me; scope: Scope; children: ReactNode }) {
  const companyId = scope.kind === 'company' ? scope.company.id : null;
  // One object per scope, so that keys built from it stay equal between renders.
  const key = useMemo<ScopeKey>(() => ({ slug: scope.slug, companyId }), [scope.slug, companyId]);
  const value: ScopeContextValue = {
    me,
    scope,
    label: scopeLabel(scope),
    key,
    can: (module, action) => can(me, scope, module, action),
  };
  return <ScopeContext.Provider value={value}>{children}</ScopeContext.Provider>;
}

export function useScope(): ScopeContextValue {
  const value = useContext(ScopeContext);
  if (!value) throw new Error('useScope fuera de /c/$scope');
  return value;
}
