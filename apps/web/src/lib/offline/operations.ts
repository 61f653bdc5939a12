export interface SendContext {
  /** The entry's id: the same on every resend, so the server applies the change once. */
  idempotencyKey: string;
  /** The company in which the change was made; sent as X-Company-Id when not null. */
  companyId: string | null;
  /** The record version the edit was based on; null for creations. */
  expectedVersion: number | null;
  /** Aborts a send that got no answer in time; it is then resent with the same key. */
  signal?: AbortSignal;
}

export interface ConflictField {
  label: string;
  mine: string;
  theirs: string;
}

export interface OfflineOperation<P = unknown, R = unknown> {
  type: string;
  module: string;
  describe(payload: P): string;
  send(payload: P, context: SendContext): Promise<R>;
  entityKey?(payload: P): string | null;
  versionOf?(result: R): number | null | undefined;
  /** Runs when the change is kept for later, so the views show it at once (with its pending mark). */
  onQueued?(payload: P): void;
  /** Runs after a send without holding back the next one (it may wait for a connection). */
  onSent?(result: R, payload: P): void | Promise<void>;
  conflictFields?(payload: P, current: unknown): ConflictField[];
  /** Earlier names of the type: entries saved under them by an older build still find it. */
  formerTypes?: readonly string[];
}

/** Any operation, whatever its payload and result. */
export type AnyOperation = OfflineOperation<never, unknown>;

export const ONLINE_ONLY_PREFIXES = [
  'approvals.',
  'approval.',
  'payments.',
  'payment.',
  'finance.',
  'receivables.',
  'payables.',
  'quotes.',
  'discounts.',
  'billing.',
  'invoices.',
  'permissions.',
  'roles.',
  'memberships.',
  'admin.',
  'auth.',
  'sessions.',
  'mfa.',
] as const;

const TYPE_PATTERN = /^[a-z][a-z0-9-]*\.[a-z][a-z0-9.-]*$/;

/** The writes that may be made without a connection; filled once when the interface loads. */
export class OperationRegistry {
  private readonly operations = new Map<string, OfflineOperation<never, never>>();

  register<P, R>(operation: OfflineOperation<P, R>): OfflineOperation<P, R> {
    const { type, module } = operation;
    if (ONLINE_ONLY_PREFIXES.some((prefix) => type.startsWith(prefix)))
      throw new Error(`La operación ${type} necesita conexión y no puede registrarse para usarse sin conexión.`);
    if (!TYPE_PATTERN.test(type)) throw new Error(`Tipo de operación inválido: ${type} (usa <módulo>.<acción>).`);
    for (const name of [type, ...(operation.formerTypes ?? [])]) {
      const existing = this.operations.get(name);
      if (existing && existing.module !== module)
        throw new Error(`La operación ${name} ya la registró el módulo «${existing.module}».`);
    }
    for (const name of [type, ...(operation.formerTypes ?? [])])
      this.operations.set(name, operation as unknown as OfflineOperation<never, never>);
    return operation;
  }

  get(type: string): OfflineOperation<unknown, unknown> | undefined {
    return this.operations.get(type) as OfflineOperation<unknown, unknown> | undefined;
  }

  types(): string[] {
    return [...new Set([...this.operations.values()].map((o) => o.type))].sort();
  }
}

export const offlineOperations = new OperationRegistry();
