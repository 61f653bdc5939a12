-- Personal notifications: one person's own notices, of one company or of none, and their
-- preferences. Instants are UTC milliseconds; claimed_at marks an item handed to the desktop once.
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  company_id TEXT REFERENCES companies(id),
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT,
  link_path TEXT,
  created_at BIGINT NOT NULL,
  read_at BIGINT,
  archived_at BIGINT,
  claimed_at BIGINT
);
CREATE INDEX notifications_user ON notifications (user_id, created_at, id);
CREATE INDEX notifications_unread ON notifications (user_id) WHERE read_at IS NULL AND archived_at IS NULL;

CREATE TABLE notification_preferences (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  windows_enabled BIGINT NOT NULL DEFAULT 0,
  muted_kinds TEXT NOT NULL DEFAULT '',  -- the muted kinds' keys, sorted, joined by commas
  version BIGINT NOT NULL DEFAULT 1
);
