-- The global search index: one entry per searchable record, written by its module through the
-- search module in the same transaction as the record. `folded` holds the title's and body's words
-- without accents or case, each after a space, so a trigram index finds words by prefix; the
-- server fills a new or emptied index from the modules' tables when it starts.
CREATE TABLE search_entries (
  seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  module TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  company_id TEXT NOT NULL REFERENCES companies(id),
  title TEXT NOT NULL,
  subtitle TEXT,
  body TEXT NOT NULL,
  link_path TEXT NOT NULL,
  restricted_project_id TEXT,
  hidden BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL,
  folded TEXT NOT NULL
);
CREATE UNIQUE INDEX search_entries_entity ON search_entries (entity_type, entity_id);
CREATE INDEX search_entries_folded ON search_entries USING gin (folded gin_trgm_ops);
