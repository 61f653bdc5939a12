-- The direct channel: private two-person channels, their conversation and the event log their
-- live streams replay from.
CREATE TABLE channels (
  id TEXT PRIMARY KEY,
  status TEXT NOT NULL CHECK (status IN ('active', 'archived')),
  title TEXT,
  no_reply_hours BIGINT NOT NULL DEFAULT 24,
  feature_tasks BIGINT NOT NULL DEFAULT 1,
  feature_attachments BIGINT NOT NULL DEFAULT 1,
  feature_projects BIGINT NOT NULL DEFAULT 1,
  feature_company_contacts BIGINT NOT NULL DEFAULT 1,
  last_seq BIGINT NOT NULL DEFAULT 0,      -- the last message sequence handed out
  pair_key TEXT NOT NULL UNIQUE,           -- both members' ids in order: one channel per pair
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);

CREATE TABLE channel_members (
  channel_id TEXT NOT NULL REFERENCES channels(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  last_read_seq BIGINT NOT NULL DEFAULT 0,
  notify_level TEXT NOT NULL DEFAULT 'all' CHECK (notify_level IN ('all', 'mentions_and_assigned', 'none')),
  show_preview BIGINT NOT NULL DEFAULT 0,
  muted_until BIGINT,
  joined_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1,
  PRIMARY KEY (channel_id, user_id)
);
CREATE INDEX channel_members_user ON channel_members (user_id);

CREATE TABLE channel_messages (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id),
  seq BIGINT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('text', 'system')),
  author_id TEXT REFERENCES users(id),
  body TEXT,
  company_id TEXT REFERENCES companies(id),
  mentions TEXT NOT NULL DEFAULT '[]',     -- JSON array of member ids
  reply_to_id TEXT REFERENCES channel_messages(id),
  client_message_id TEXT,
  converted_item_id TEXT,
  converted_item_number BIGINT,
  system_item_id TEXT,
  created_at BIGINT NOT NULL,
  edited_at BIGINT,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1,
  UNIQUE (channel_id, seq),
  UNIQUE (channel_id, author_id, client_message_id)
);

-- Earlier texts of messages (and later of items and comments), seen only by the members.
CREATE TABLE channel_revisions (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id),
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  revised_by TEXT NOT NULL REFERENCES users(id),
  revised_at BIGINT NOT NULL,
  previous_body TEXT
);
CREATE INDEX channel_revisions_entity ON channel_revisions (channel_id, entity_type, entity_id, revised_at);

-- Tasks made from messages, so that a repeated request answers the same task.
CREATE TABLE channel_task_requests (
  channel_id TEXT NOT NULL REFERENCES channels(id),
  client_request_id TEXT NOT NULL,
  message_id TEXT NOT NULL REFERENCES channel_messages(id),
  company_id TEXT NOT NULL REFERENCES companies(id),
  task_id TEXT NOT NULL,
  title TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (channel_id, client_request_id)
);

-- What happened in each channel, in commit order: a writer takes the next id from the counter row,
-- which it keeps locked until it commits, so ids are never seen out of order.
CREATE TABLE channel_events (
  id BIGINT PRIMARY KEY,
  channel_id TEXT NOT NULL,
  type TEXT NOT NULL,
  entity_id TEXT,
  seq BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX channel_events_created ON channel_events (created_at);
CREATE TABLE channel_event_counter (
  id BIGINT PRIMARY KEY,
  last_id BIGINT NOT NULL,
  oldest_id BIGINT NOT NULL                -- the first id still kept; older cursors must resync
);
INSERT INTO channel_event_counter (id, last_id, oldest_id) VALUES (1, 0, 1);
