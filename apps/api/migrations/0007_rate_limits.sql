-- Failed attempts per key (an account, an address), shared by every instance on the database.
-- A key's row is locked while an attempt is counted, so attempts on one key take turns.
CREATE TABLE rate_limit_keys (
  key TEXT PRIMARY KEY,
  touched_at BIGINT NOT NULL
);
CREATE TABLE rate_limit_attempts (
  key TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX rate_limit_attempts_key ON rate_limit_attempts (key, at);
