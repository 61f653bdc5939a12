import { infiniteQueryOptions, keepPreviousData, queryOptions, useMutation, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError } from '../../lib/errors.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import {
  CRM,
  type Candidate,
  type ChannelType,
  type CheckInput,
  type Client,
  type Contact,
  type Interaction,
  type MergePreview,
  type Organization,
  type OrganizationFields,
  type PeopleKind,
  type PersonFields,
  type RelationFields,
  type Side,
  type SubjectType,
} from './model.ts';

export interface ClientFilters {
  q?: string;
  relationshipType?: string;
  status?: string;
  deleted: boolean;
}

/** Every key of the module begins with `crm` and the scope; the company of a request comes from the scope. */
export const crmKeys = {
  all: [CRM] as const,
  prefix: (scope: ScopeKey) => [CRM, scope] as const,
  list: (scope: ScopeKey, filters: ClientFilters) => [CRM, scope, 'list', filters] as const,
  client: (scope: ScopeKey, id: string) => [CRM, scope, 'company-contact', id] as const,
  interactions: (scope: ScopeKey, id: string) => [CRM, scope, 'interactions', id] as const,
  contact: (scope: ScopeKey, id: string) => [CRM, scope, 'contact', id] as const,
  organizations: (scope: ScopeKey, q: string) => [CRM, scope, 'organizations', q] as const,
  owners: (scope: ScopeKey, companyId: string | null) => [CRM, scope, 'owners', companyId ?? ''] as const,
  pairs: (scope: ScopeKey, subjectType: SubjectType) => [CRM, scope, 'pairs', subjectType] as const,
  mergePreview: (scope: ScopeKey, subjectType: SubjectType, winnerId: string, loserId: string) =>
    [CRM, scope, 'merge-preview', subjectType, winnerId, loserId] as const,
  duplicateCheck: (scope: ScopeKey, companyId: string, input: CheckInput) => [CRM, scope, 'duplicate-check', companyId, input] as const,
};

/** Identities are shared across companies: any write refreshes the module in every scope. */
export const invalidateCrm = (client: QueryClient) =>
  Promise.all([client.invalidateQueries({ queryKey: crmKeys.all }), client.invalidateQueries({ queryKey: ['link-clients'] })]);

const scopeHeader = (scope: ScopeKey) => companyHeader(scope.companyId);
const notMissing = (count: number, error: unknown) => !(error instanceof ApiError && error.status < 500) && count < 1;

// --- reads ----------------------------------------------------------------------------------------

export const clientsQuery = (scope: ScopeKey, filters: ClientFilters) =>
  infiniteQueryOptions({
    queryKey: crmKeys.list(scope, filters),
    initialPageParam: null as string | null,
    // The previous result stays on screen while the filters change.
    placeholderData: keepPreviousData,
    queryFn: ({ queryKey: [, s, , f], pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/crm/company-contacts', {
          params: {
            header: scopeHeader(s),
            query: {
              ...(f.q ? { q: f.q } : {}),
              ...(f.relationshipType ? { relationshipType: f.relationshipType as never } : {}),
              ...(f.status ? { status: f.status as never } : {}),
              deleted: f.deleted ? 'true' : 'false',
              limit: 50,
              ...(pageParam ? { cursor: pageParam } : {}),
            },
          },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const clientQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: crmKeys.client(scope, id),
    retry: notMissing,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/crm/company-contacts/{id}', { params: { header: scopeHeader(scope), path: { id } }, signal })) as Promise<Client>,
  });

export const interactionsQuery = (scope: ScopeKey, id: string) =>
  infiniteQueryOptions({
    queryKey: crmKeys.interactions(scope, id),
    initialPageParam: null as string | null,
    queryFn: ({ pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/crm/company-contacts/{id}/interactions', {
          params: { header: scopeHeader(scope), path: { id }, query: { limit: 50, ...(pageParam ? { cursor: pageParam } : {}) } },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const organizationsQuery = (scope: ScopeKey, companyId: string | null, q: string) =>
  queryOptions({
    queryKey: crmKeys.organizations(scope, q),
    staleTime: 30_000,
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/crm/organizations', { params: { header: companyHeader(companyId ?? scope.companyId), query: q ? { q } : {} }, signal })).then(
        (r) => r.items,
      ),
  });

export const ownersQuery = (scope: ScopeKey, companyId: string | null) =>
  queryOptions({
    queryKey: crmKeys.owners(scope, companyId),
    enabled: !!companyId,
    staleTime: 5 * 60_000,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/crm/owners', { params: { header: { 'X-Company-Id': companyId ?? '' } }, signal })).then((r) => r.items),
  });

export const duplicateCheckQuery = (scope: ScopeKey, companyId: string, input: CheckInput | null) =>
  queryOptions({
    queryKey: crmKeys.duplicateCheck(scope, companyId, input ?? ({} as CheckInput)),
    enabled: !!input,
    staleTime: 30_000,
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(api.POST('/api/v1/crm/duplicates/check', { params: { header: { 'X-Company-Id': companyId } }, body: input!, signal })).then(
        (r) => r.items as Candidate[],
      ),
  });

export const pairsQuery = (scope: ScopeKey, subjectType: SubjectType) =>
  queryOptions({
    queryKey: crmKeys.pairs(scope, subjectType),
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/crm/duplicates', { params: { header: scopeHeader(scope), query: { subjectType } }, signal })).then((r) => r.items),
  });

export const mergePreviewQuery = (scope: ScopeKey, subjectType: SubjectType, winnerId: string, loserId: string) =>
  queryOptions({
    queryKey: crmKeys.mergePreview(scope, subjectType, winnerId, loserId),
    retry: false,
    staleTime: 0,
    queryFn: ({ signal }) => {
      const path = subjectType === 'contact' ? '/api/v1/crm/contacts/merge/preview' : '/api/v1/crm/organizations/merge/preview';
      return unwrap(api.GET(path, { params: { header: scopeHeader(scope), query: { winnerId, loserId } }, signal })) as Promise<MergePreview>;
    },
  });

// --- writes: never offline, never through the outbox; each refreshes the whole module --------------

function useCrmWrite<V, R>(write: (vars: V) => Promise<R>) {
  const client = useQueryClient();
  return useMutation({ mutationFn: write, onSettled: () => invalidateCrm(client) });
}

const inCompany = (companyId: string) => ({ 'X-Company-Id': companyId });

export interface NewClientVars {
  companyId: string;
  subjectType: SubjectType;
  identity: PersonFields | OrganizationFields;
  relation: RelationFields;
  confirmNotDuplicate: boolean;
}

export const useCreateClient = () =>
  useCrmWrite(({ companyId, subjectType, identity, relation, confirmNotDuplicate }: NewClientVars) => {
    const params = { header: inCompany(companyId) };
    const body = { ...identity, relation, confirmNotDuplicate };
    return (
      subjectType === 'contact'
        ? unwrap(api.POST('/api/v1/crm/contacts', { params, body: body as never }))
        : unwrap(api.POST('/api/v1/crm/organizations', { params, body: body as never }))
    ) as Promise<Client>;
  });

export const useLinkClient = () =>
  useCrmWrite(({ companyId, subjectType, identityId, relation }: { companyId: string; subjectType: SubjectType; identityId: string; relation: RelationFields }) => {
    const params = { header: inCompany(companyId), path: { id: identityId } };
    return (
      subjectType === 'contact'
        ? unwrap(api.POST('/api/v1/crm/contacts/{id}/links', { params, body: relation }))
        : unwrap(api.POST('/api/v1/crm/organizations/{id}/links', { params, body: relation }))
    ) as Promise<Client>;
  });

type ClientRef = Pick<Client, 'id' | 'companyId' | 'version'>;
const clientParams = (c: ClientRef) => ({ header: inCompany(c.companyId), path: { id: c.id } });

export const useEditRelation = () =>
  useCrmWrite(({ client, body }: { client: ClientRef; body: RelationFields & { version: number } }) =>
    unwrap(api.PATCH('/api/v1/crm/company-contacts/{id}', { params: clientParams(client), body })),
  );

export const useEditContact = () =>
  useCrmWrite(({ companyId, id, body }: { companyId: string; id: string; body: PersonFields & { version: number } }) =>
    unwrap(api.PATCH('/api/v1/crm/contacts/{id}', { params: { header: inCompany(companyId), path: { id } }, body })) as Promise<Contact>,
  );

export const useEditOrganization = () =>
  useCrmWrite(({ companyId, id, body }: { companyId: string; id: string; body: OrganizationFields & { version: number } }) =>
    unwrap(api.PATCH('/api/v1/crm/organizations/{id}', { params: { header: inCompany(companyId), path: { id } }, body })) as Promise<Organization>,
  );

export const useUnlinkClient = () =>
  useCrmWrite((client: ClientRef) =>
    unwrap(api.DELETE('/api/v1/crm/company-contacts/{id}', { params: { ...clientParams(client), query: { version: client.version } } })),
  );

export const useRestoreClient = () =>
  useCrmWrite((client: ClientRef) =>
    unwrap(api.POST('/api/v1/crm/company-contacts/{id}/restore', { params: clientParams(client), body: { version: client.version } })),
  );

export const useAddChannel = () =>
  useCrmWrite(({ companyId, contactId, type, value, label }: { companyId: string; contactId: string; type: ChannelType; value: string; label: string | null }) =>
    unwrap(api.POST('/api/v1/crm/contacts/{id}/channels', { params: { header: inCompany(companyId), path: { id: contactId } }, body: { type, value, label } })),
  );

export const useRemoveChannel = () =>
  useCrmWrite(({ companyId, contactId, channelId, version }: { companyId: string; contactId: string; channelId: string; version: number }) =>
    unwrap(
      api.DELETE('/api/v1/crm/contacts/{id}/channels/{channelId}', {
        params: { header: inCompany(companyId), path: { id: contactId, channelId }, query: { version } },
      }),
    ),
  );

export const useLogInteraction = () =>
  useCrmWrite(
    ({ client, body }: { client: ClientRef; body: { kind: PeopleKind; summary: string; body: string | null; occurredAt?: string } }) =>
      unwrap(api.POST('/api/v1/crm/company-contacts/{id}/interactions', { params: clientParams(client), body })) as Promise<Interaction>,
  );

export const useEditInteraction = () =>
  useCrmWrite(({ companyId, entry, summary, version }: { companyId: string; entry: Interaction; summary: string; version: number }) =>
    unwrap(api.PATCH('/api/v1/crm/interactions/{id}', { params: { header: inCompany(companyId), path: { id: entry.id } }, body: { summary, version } })),
  );

export const useDeleteInteraction = () =>
  useCrmWrite(({ companyId, entry }: { companyId: string; entry: Interaction }) =>
    unwrap(api.DELETE('/api/v1/crm/interactions/{id}', { params: { header: inCompany(companyId), path: { id: entry.id }, query: { version: entry.version } } })),
  );

export const useMerge = (scope: ScopeKey) =>
  useCrmWrite(
    ({ subjectType, winnerId, loserId, preview, fields }: { subjectType: SubjectType; winnerId: string; loserId: string; preview: MergePreview; fields: Record<string, Side> }) => {
      const body = { winnerId, loserId, winnerVersion: preview.winner.version, loserVersion: preview.loser.version, fields };
      const params = { header: scopeHeader(scope) };
      return subjectType === 'contact'
        ? unwrap(api.POST('/api/v1/crm/contacts/merge', { params, body }))
        : unwrap(api.POST('/api/v1/crm/organizations/merge', { params, body }));
    },
  );
