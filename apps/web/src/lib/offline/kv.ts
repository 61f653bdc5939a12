import { openDB, type IDBPDatabase } from 'idb';

/** The device's key-value store of the offline layer. */
export interface KvStore {
  readonly persistent: boolean;
  get<T>(key: string): Promise<T | undefined>;
  set<T>(key: string, value: T): Promise<void>;
  delete(key: string): Promise<void>;
  clear(): Promise<void>;
  /** Every value whose key starts with `prefix`. */
  values<T>(prefix: string): Promise<T[]>;
  deletePrefix(prefix: string): Promise<void>;
}

export const KV_DATABASE = 'tsl-offline';
export const KV_STORE = 'kv';

// Values are copies both ways, so a caller changing what it wrote or read changes nothing stored.
const copy = <T>(value: T): T => (value === undefined ? value : structuredClone(value));

export class MemoryKvStore implements KvStore {
  readonly persistent = false;
  private readonly data = new Map<string, unknown>();
  async get<T>(key: string) {
    return copy(this.data.get(key) as T | undefined);
  }
  async set<T>(key: string, value: T) {
    this.data.set(key, copy(value));
  }
  async delete(key: string) {
    this.data.delete(key);
  }
  async clear() {
    this.data.clear();
  }
  async values<T>(prefix: string) {
    return [...this.data].filter(([key]) => key.startsWith(prefix)).map(([, value]) => copy(value as T));
  }
  async deletePrefix(prefix: string) {
    for (const key of [...this.data.keys()]) if (key.startsWith(prefix)) this.data.delete(key);
  }
}

// Keys are strings: every key with the prefix sorts between it and it followed by the highest code unit.
const prefixRange = (prefix: string) => IDBKeyRange.bound(prefix, `${prefix}\uffff`);

/** The `tsl-offline` database; opened on first use, and opened again after a failed attempt. */
export class IdbKvStore implements KvStore {
  readonly persistent = true;
  private db: Promise<IDBPDatabase> | null = null;

  constructor(private readonly factory: IDBFactory) {}

  private open(): Promise<IDBPDatabase> {
    if (!this.db) {
      const pending = openDB(KV_DATABASE, 1, {
        upgrade(db) {
          if (!db.objectStoreNames.contains(KV_STORE)) db.createObjectStore(KV_STORE);
        },
      });
      this.db = pending;
      pending.catch(() => {
        if (this.db === pending) this.db = null;
      });
    }
    return this.db;
  }

  async get<T>(key: string) {
    return (await (await this.open()).get(KV_STORE, key)) as T | undefined;
  }
  async set<T>(key: string, value: T) {
    await (await this.open()).put(KV_STORE, value, key);
  }
  async delete(key: string) {
    await (await this.open()).delete(KV_STORE, key);
  }
  async clear() {
    await (await this.open()).clear(KV_STORE);
  }
  async values<T>(prefix: string) {
    return (await (await this.open()).getAll(KV_STORE, prefixRange(prefix))) as T[];
  }
  async deletePrefix(prefix: string) {
    await (await this.open()).delete(KV_STORE, prefixRange(prefix));
  }
}

/** The persistent store when an indexed database exists and can be touched; else one in memory. */
export function createKvStore(factory: IDBFactory | null | undefined = globalThis.indexedDB): KvStore {
  if (!factory) return new MemoryKvStore();
  try {
    // Touching it at once: some browsers refuse indexed databases in private windows.
    factory.cmp(0, 1);
  } catch {
    return new MemoryKvStore();
  }
  return new IdbKvStore(factory);
}
