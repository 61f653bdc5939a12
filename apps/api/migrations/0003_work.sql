-- Tasks with subtasks one level deep, their comments, activity and linked documents; My Day priorities.
CREATE TABLE task_types (
  key TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  requires_evidence BIGINT NOT NULL DEFAULT 0,
  position BIGINT NOT NULL
);
INSERT INTO task_types (key, name, requires_evidence, position) VALUES
  ('general', 'General', 0, 1),
  ('entrega', 'Entrega a cliente', 1, 2),
  ('tramite', 'Trámite', 1, 3),
  ('seguimiento', 'Seguimiento', 0, 4),
  ('revision', 'Revisión', 0, 5);

CREATE TABLE tasks (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  parent_task_id TEXT REFERENCES tasks(id),
  project_id TEXT,
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('pending', 'in_progress', 'blocked', 'done', 'cancelled')),
  priority TEXT NOT NULL CHECK (priority IN ('urgent', 'high', 'medium', 'low')),
  priority_rank BIGINT NOT NULL,           -- 0 urgent … 3 low, for ordering
  assignee_id TEXT REFERENCES users(id),
  due_at BIGINT,                           -- ms; all-day tasks: 00:00 of the day in Mexico City
  due_all_day BIGINT NOT NULL DEFAULT 0,
  due_day BIGINT,                          -- the Mexico City day of due_at, days since 1970-01-01
  task_type TEXT NOT NULL REFERENCES task_types(key),
  requires_evidence BIGINT NOT NULL DEFAULT 0,
  evidence_note TEXT,
  blocked_reason TEXT,
  cancelled_reason TEXT,
  board_rank BIGINT NOT NULL,              -- order on the board, per company
  status_changed_at BIGINT NOT NULL,
  created_by TEXT REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX tasks_list ON tasks (company_id, deleted_at, priority_rank, due_at, id);
CREATE INDEX tasks_board ON tasks (company_id, status, board_rank);
CREATE INDEX tasks_parent ON tasks (parent_task_id);
CREATE INDEX tasks_assignee ON tasks (assignee_id, status);
CREATE INDEX tasks_due ON tasks (company_id, due_day);

CREATE TABLE comments (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  entity_type TEXT NOT NULL CHECK (entity_type IN ('task', 'project')),
  entity_id TEXT NOT NULL,
  author_id TEXT NOT NULL REFERENCES users(id),
  body TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  edited_at BIGINT,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX comments_entity ON comments (entity_type, entity_id, created_at);

CREATE TABLE comment_mentions (
  comment_id TEXT NOT NULL REFERENCES comments(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY (comment_id, user_id)
);

CREATE TABLE activity (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  at BIGINT NOT NULL,
  seq BIGINT NOT NULL,                     -- keeps entries of one instant in order
  actor_id TEXT REFERENCES users(id),
  action TEXT NOT NULL,
  summary TEXT NOT NULL
);
CREATE INDEX activity_entity ON activity (entity_type, entity_id, at, seq);

CREATE TABLE attachments (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  document_id TEXT NOT NULL,
  title TEXT NOT NULL,
  purpose TEXT NOT NULL CHECK (purpose IN ('evidence', 'attachment')),
  created_by TEXT REFERENCES users(id),
  created_at BIGINT NOT NULL
);
CREATE INDEX attachments_entity ON attachments (entity_type, entity_id);

CREATE TABLE my_day_priorities (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  owner_user_id TEXT NOT NULL REFERENCES users(id),
  day TEXT NOT NULL,                        -- YYYY-MM-DD
  title TEXT NOT NULL,
  note TEXT,
  status TEXT NOT NULL CHECK (status IN ('active', 'done', 'proposed', 'declined', 'dropped')),
  proposed_by TEXT REFERENCES users(id),
  carried_from_id TEXT REFERENCES my_day_priorities(id),
  decision_reason TEXT,
  position BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX priorities_owner ON my_day_priorities (owner_user_id, day, company_id, position);
CREATE INDEX priorities_proposer ON my_day_priorities (proposed_by, day);
CREATE UNIQUE INDEX priorities_carried ON my_day_priorities (carried_from_id) WHERE carried_from_id IS NOT NULL;
