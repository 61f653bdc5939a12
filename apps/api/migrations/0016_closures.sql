-- Daily closures: one per company and Mexico City day, with the snapshot computed by the server
-- (stored whole as JSON text; every read filters it for the reader), its per-block counts for the
-- list, and the two texts for the direction.
CREATE TABLE day_closures (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  day TEXT NOT NULL,                  -- YYYY-MM-DD
  status TEXT NOT NULL CHECK (status IN ('draft', 'submitted', 'reviewed')),
  notes TEXT,
  next_steps TEXT,
  snapshot TEXT,
  snapshot_generated_at BIGINT,
  completed_count BIGINT NOT NULL DEFAULT 0,
  payments_count BIGINT NOT NULL DEFAULT 0,
  blockers_count BIGINT NOT NULL DEFAULT 0,
  approvals_count BIGINT NOT NULL DEFAULT 0,
  proposals_count BIGINT NOT NULL DEFAULT 0,
  submitted_at BIGINT,
  submitted_by TEXT REFERENCES users(id),
  reviewed_at BIGINT,
  reviewed_by TEXT REFERENCES users(id),
  review_comment TEXT,
  reopened_count BIGINT NOT NULL DEFAULT 0,
  reopen_reason TEXT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
-- Two simultaneous creations of one company's day meet here: the second inserts nothing.
CREATE UNIQUE INDEX day_closures_company_day ON day_closures (company_id, day);
CREATE INDEX day_closures_day ON day_closures (day);

-- The snapshot counts the tasks created and finished on one day of a company.
CREATE INDEX tasks_created ON tasks (company_id, created_at);
CREATE INDEX tasks_status_changed ON tasks (company_id, status, status_changed_at);
