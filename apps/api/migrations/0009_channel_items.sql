-- The channel's pending items: numbered per channel, ordered by hand across the whole channel,
-- with their responsibles, what each member last saw and a short history.
ALTER TABLE channels ADD COLUMN last_item_number BIGINT NOT NULL DEFAULT 0;

CREATE TABLE channel_items (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id),
  number BIGINT NOT NULL,
  title TEXT NOT NULL,
  description TEXT,
  status TEXT NOT NULL CHECK (status IN ('new', 'in_progress', 'waiting_reply', 'blocked', 'done', 'discarded')),
  level TEXT NOT NULL CHECK (level IN ('urgent', 'high', 'normal', 'low')),
  company_id TEXT REFERENCES companies(id),  -- NULL: General
  due_at BIGINT,
  due_all_day BIGINT NOT NULL DEFAULT 0,
  waiting_on_user_id TEXT REFERENCES users(id),
  waiting_since BIGINT,
  waiting_answered BIGINT NOT NULL DEFAULT 0,
  blocked_reason TEXT,
  focus_week TEXT,
  sort_rank BIGINT NOT NULL,
  task_id TEXT,
  task_request_id TEXT,                     -- the request that made its task, answered again on a repeat
  source_message_id TEXT REFERENCES channel_messages(id),
  client_request_id TEXT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1,
  UNIQUE (channel_id, number),
  UNIQUE (channel_id, created_by, client_request_id)
);
CREATE INDEX channel_items_rank ON channel_items (channel_id, sort_rank);

CREATE TABLE channel_item_assignees (
  item_id TEXT NOT NULL REFERENCES channel_items(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY (item_id, user_id)
);
CREATE INDEX channel_item_assignees_user ON channel_item_assignees (user_id);

-- The version of each item a member last looked at: a newer one is "unseen".
CREATE TABLE channel_item_seen (
  item_id TEXT NOT NULL REFERENCES channel_items(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  seen_version BIGINT NOT NULL,
  PRIMARY KEY (item_id, user_id)
);

CREATE TABLE channel_item_activity (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL REFERENCES channel_items(id),
  user_id TEXT REFERENCES users(id),
  summary TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX channel_item_activity_item ON channel_item_activity (item_id, created_at);

-- Comments of items; a note may be pinned to the item's head.
CREATE TABLE channel_item_comments (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id),
  item_id TEXT NOT NULL REFERENCES channel_items(id),
  author_id TEXT NOT NULL REFERENCES users(id),
  kind TEXT NOT NULL CHECK (kind IN ('comment', 'note')),
  pinned BIGINT NOT NULL DEFAULT 0,
  body TEXT,
  client_request_id TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  edited_at BIGINT,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1,
  UNIQUE (item_id, author_id, client_request_id)
);
CREATE INDEX channel_item_comments_item ON channel_item_comments (item_id, created_at);

-- Reminders of items, fired once by the server's clock.
CREATE TABLE channel_item_reminders (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id),
  item_id TEXT NOT NULL REFERENCES channel_items(id),
  recipient_user_id TEXT NOT NULL REFERENCES users(id),
  remind_at BIGINT NOT NULL,
  note TEXT,
  status TEXT NOT NULL CHECK (status IN ('scheduled', 'sent', 'cancelled')),
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  fired_at BIGINT
);
CREATE INDEX channel_item_reminders_due ON channel_item_reminders (status, remind_at);
CREATE INDEX channel_item_reminders_item ON channel_item_reminders (item_id);

-- Reviews of the channel's items, one per kind and period (a Mexico City day or ISO week).
CREATE TABLE channel_reviews (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id),
  kind TEXT NOT NULL CHECK (kind IN ('day_start', 'day_end', 'weekly')),
  period_key TEXT NOT NULL,
  summary TEXT,
  completed_by TEXT NOT NULL REFERENCES users(id),
  completed_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1,
  UNIQUE (channel_id, kind, period_key)
);
