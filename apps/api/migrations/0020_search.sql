-- The global search index: one entry per searchable record, written by its module through the
-- search module in the same transaction as the record. An FTS5 table over the entries' title and
-- body (accents and case aside) finds words by prefix; the server fills a new or emptied index
-- from the modules' tables when it starts.
CREATE TABLE search_entries (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  module TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  company_id TEXT NOT NULL REFERENCES companies(id),
  title TEXT NOT NULL,
  subtitle TEXT,
  body TEXT NOT NULL,
  link_path TEXT NOT NULL,
  restricted_project_id TEXT,       -- seen only by that project's owner, its members and the direction
  hidden BIGINT NOT NULL DEFAULT 0,  -- in the trash
  updated_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX search_entries_entity ON search_entries (entity_type, entity_id);

CREATE VIRTUAL TABLE search_fts USING fts5(title, body, content = 'search_entries', content_rowid = 'seq',
                                            tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER search_entries_insert AFTER INSERT ON search_entries BEGIN
  INSERT INTO search_fts (rowid, title, body) VALUES (new.seq, new.title, new.body);
END;
CREATE TRIGGER search_entries_delete AFTER DELETE ON search_entries BEGIN
  INSERT INTO search_fts (search_fts, rowid, title, body) VALUES ('delete', old.seq, old.title, old.body);
END;
CREATE TRIGGER search_entries_update AFTER UPDATE OF title, body ON search_entries BEGIN
  INSERT INTO search_fts (search_fts, rowid, title, body) VALUES ('delete', old.seq, old.title, old.body);
  INSERT INTO search_fts (rowid, title, body) VALUES (new.seq, new.title, new.body);
END;
