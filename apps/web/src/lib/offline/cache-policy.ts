export type FieldSpec = true | { [field: string]: FieldSpec };

/** Copies only the listed fields, element by element in lists; anything else is dropped. */
export function keepFields(spec: FieldSpec, value: unknown): unknown {
  if (spec === true) return value;
  if (Array.isArray(value)) return value.map((item) => keepFields(spec, item));
  if (value === null || typeof value !== 'object') return value;
  const out: Record<string, unknown> = {};
  for (const [field, nested] of Object.entries(spec)) {
    if (field in (value as Record<string, unknown>)) out[field] = keepFields(nested, (value as Record<string, unknown>)[field]);
  }
  return out;
}

export interface OfflineQueryPolicy {
  module: string;
  roots: readonly string[];
  /** What may be saved of a query's data; undefined skips the query. */
  select?: (queryKey: readonly unknown[], data: unknown) => unknown;
}

export interface ExclusionRule {
  reason: string;
  matches: (queryKey: readonly unknown[]) => boolean;
}

export const NEVER_PERSIST_ROOTS: ReadonlySet<string> = new Set([
  'health',
  'admin',
  'companies',
  'sessions',
  'mfa',
  'auth',
  'finance',
  'receivables',
  'payables',
  'payments',
  'quotes',
  'catalog',
  'approvals',
  'approval',
  'approval-policies',
  'documents',
  'document',
  'document-picker',
  'dossier',
  'attachments',
  'search',
  'audit',
  'my-day-closures',
]);

const SENSITIVE_WORDS = /url|download|token|secret|password|bank|clabe|cost/i;

/**
 * Which queries may be written to the device, and with which fields. `isScopeKey` tells the
 * scope element of a key (a company slug or the corporate view) so that the sensitive-word rule
 * judges what the key is about, not the name of the company it belongs to.
 */
export class CachePolicy {
  private readonly modules = new Map<string, OfflineQueryPolicy>();
  private readonly exclusions: ExclusionRule[] = [];

  constructor(private readonly isScopeKey: (value: string) => boolean = () => false) {
    this.exclusions.push({
      reason: 'La clave menciona URLs, descargas, credenciales, datos bancarios o costos.',
      matches: (key) =>
        key.some((element, index) => {
          if (typeof element !== 'string') return false;
          if (index === 1 && this.isScopeKey(element)) return false;
          return SENSITIVE_WORDS.test(element);
        }),
    });
  }

  register(policy: OfflineQueryPolicy): void {
    for (const root of policy.roots) {
      if (NEVER_PERSIST_ROOTS.has(root))
        throw new Error(
          `El módulo «${policy.module}» no puede guardar «${root}» en el equipo: esa raíz está en la lista de exclusión.`,
        );
      const owner = this.modules.get(root);
      if (owner && owner.module !== policy.module)
        throw new Error(`La raíz «${root}» ya la registró el módulo «${owner.module}».`);
    }
    for (const [root, owner] of this.modules) if (owner.module === policy.module) this.modules.delete(root);
    for (const root of policy.roots) this.modules.set(root, policy);
  }

  registerExclusion(rule: ExclusionRule): void {
    this.exclusions.push(rule);
  }

  shouldPersist(queryKey: readonly unknown[]): boolean {
    const root = queryKey[0];
    if (typeof root !== 'string' || NEVER_PERSIST_ROOTS.has(root) || !this.modules.has(root)) return false;
    return !this.exclusions.some((rule) => rule.matches(queryKey));
  }

  prepare(queryKey: readonly unknown[], data: unknown): unknown {
    if (!this.shouldPersist(queryKey)) return undefined;
    const policy = this.modules.get(queryKey[0] as string)!;
    return policy.select ? policy.select(queryKey, data) : data;
  }

  registeredRoots(): string[] {
    return [...this.modules.keys()].sort();
  }
}
