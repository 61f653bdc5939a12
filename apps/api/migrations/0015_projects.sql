-- Projects of a company: a life cycle, a code per company, members, and the tasks that point at them.
CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  seq BIGINT NOT NULL,                     -- the company's running number behind the code
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  kind TEXT NOT NULL CHECK (kind IN ('general', 'song', 'music_video', 'album', 'tour', 'campaign', 'other')),
  status TEXT NOT NULL CHECK (status IN ('planning', 'active', 'on_hold', 'closed', 'cancelled')),
  owner_id TEXT REFERENCES users(id),
  company_contact_id TEXT,
  talent_id TEXT,
  starts_on TEXT,                          -- YYYY-MM-DD
  ends_on TEXT,
  budget_cents BIGINT,                     -- exact: up to 16 digits and two decimals
  currency TEXT CHECK (currency IN ('MXN', 'USD', 'EUR')),
  confidentiality TEXT NOT NULL DEFAULT 'normal' CHECK (confidentiality IN ('normal', 'restricted')),
  closing_summary TEXT,
  cancelled_reason TEXT,
  created_by TEXT REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1,
  UNIQUE (company_id, seq)
);
CREATE INDEX projects_list ON projects (company_id, deleted_at, created_at, id);

-- The last code number handed out per company: creates take the next one by updating this row,
-- so two at once wait for each other instead of reading the same maximum.
CREATE TABLE project_counters (
  company_id TEXT PRIMARY KEY REFERENCES companies(id),
  last_seq BIGINT NOT NULL
);

CREATE TABLE project_members (
  project_id TEXT NOT NULL REFERENCES projects(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  project_role TEXT NOT NULL CHECK (project_role IN ('lead', 'member', 'viewer')),
  created_at BIGINT NOT NULL,
  PRIMARY KEY (project_id, user_id)
);
CREATE INDEX project_members_user ON project_members (user_id);

CREATE INDEX tasks_project ON tasks (project_id, deleted_at, status);
