-- The tasks' search index: a trigram index over the folded title and description. tesela_fold is
-- unaccent and then ASCII lower case, whatever the database's locale, as the server folds on SQLite.
CREATE EXTENSION IF NOT EXISTS unaccent;
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE FUNCTION tesela_fold(text) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  AS $$ SELECT lower(public.unaccent('public.unaccent'::regdictionary, $1) COLLATE "C") $$;
CREATE INDEX tasks_search ON tasks USING gin (tesela_fold(title || ' ' || description) gin_trgm_ops);
