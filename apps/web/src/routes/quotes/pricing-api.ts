import { queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import type { components } from '@tsl/contracts';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';

type S = components['schemas'];
export type PricingConfig = S['QuoteBuilderConfigDto'];
export type PricingSettings = PricingConfig['settings'];
export type QuoteCity = S['QuoteCityDto'];
export type QuoteCityInput = S['QuoteCityInput'];
export type PriceRule = S['PriceRuleDto'];
export type PriceRuleInput = S['PriceRuleInput'];
export type QuotePackage = S['QuotePackageDto'];
export type QuotePackageInput = S['QuotePackageInput'];

export const pricingKeys = {
  root: (slug: string) => ['quote-builder', slug] as const,
  config: (slug: string) => ['quote-builder', slug, 'config'] as const,
  talents: (slug: string) => ['quote-builder', slug, 'talents'] as const,
};

const header = (scope: ScopeKey) => companyHeader(scope.companyId);

export const pricingConfigQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: pricingKeys.config(scope.slug),
    staleTime: 30_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/quote-builder/config', { params: { header: header(scope) } as never, signal })),
  });

export const talentOptionsQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: pricingKeys.talents(scope.slug),
    staleTime: 5 * 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/quote-builder/talents', { params: { header: header(scope) } as never, signal })),
  });

/** The active concepts an event type may bundle (the first 200, as the editor's picker). */
export const activeConceptsQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: ['catalog', scope.slug, 'items', { active: true, picker: 'pricing' }] as const,
    staleTime: 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/catalog/items', { params: { header: header(scope), query: { active: 'true', limit: 200 } } as never, signal })),
  });

// Whatever the outcome, the lists are read again: a failed write may still have met a newer version.
function usePricingWrite<I, O>(scope: ScopeKey, write: (input: I) => Promise<O>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: write,
    onSettled: () => client.invalidateQueries({ queryKey: pricingKeys.root(scope.slug) }),
  });
}

export function useSaveSettings(scope: ScopeKey) {
  return usePricingWrite(scope, (body: Omit<PricingSettings, 'version'> & { version?: number }) =>
    unwrap(api.PUT('/api/v1/quote-builder/settings', { params: { header: header(scope) } as never, body: body as never })),
  );
}

/** The three lists written the same way: create, replace with `version`, remove with `version`. */
export type PricingList = 'cities' | 'rules' | 'packages';
export type InputOf<L extends PricingList> = L extends 'cities' ? QuoteCityInput : L extends 'rules' ? PriceRuleInput : QuotePackageInput;
export type PricingWrite<L extends PricingList> =
  | { op: 'create'; body: InputOf<L> }
  | { op: 'update'; id: string; body: InputOf<L> & { version: number; isActive?: boolean } }
  | { op: 'delete'; id: string; version: number };

export function usePricingList<L extends PricingList>(scope: ScopeKey, list: L) {
  const base = `/api/v1/quote-builder/${list}`;
  return usePricingWrite(scope, (w: PricingWrite<L>) => {
    const params = { header: header(scope) };
    if (w.op === 'create') return unwrap(api.POST(base as never, { params, body: w.body } as never));
    if (w.op === 'update') return unwrap(api.PATCH(`${base}/{id}` as never, { params: { ...params, path: { id: w.id } }, body: w.body } as never));
    return unwrap(api.DELETE(`${base}/{id}` as never, { params: { ...params, path: { id: w.id }, query: { version: w.version } } } as never));
  });
}
