-- Agenda: calendars (personal, shared, of one company), delegations of a personal calendar, events
-- with their attendees, and the reminders the scheduler turns into in-platform notices. Instants are
-- UTC milliseconds; all-day events also keep their Mexico City dates.
CREATE TABLE calendars (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('personal', 'shared', 'company')),
  name TEXT NOT NULL,
  name_folded TEXT NOT NULL,          -- lower-case, for the uniqueness of shared and company names
  color TEXT NOT NULL,
  company_id TEXT REFERENCES companies(id),
  owner_user_id TEXT REFERENCES users(id),
  is_master BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX calendars_personal ON calendars (owner_user_id) WHERE kind = 'personal';
CREATE UNIQUE INDEX calendars_named ON calendars (name_folded) WHERE kind <> 'personal';

CREATE TABLE calendar_delegations (
  id TEXT PRIMARY KEY,
  calendar_id TEXT NOT NULL REFERENCES calendars(id),
  delegate_user_id TEXT NOT NULL REFERENCES users(id),
  can_manage BIGINT NOT NULL,
  can_see_private BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  revoked_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX calendar_delegations_calendar ON calendar_delegations (calendar_id);
CREATE UNIQUE INDEX calendar_delegations_active ON calendar_delegations (calendar_id, delegate_user_id)
  WHERE revoked_at IS NULL;

CREATE TABLE calendar_events (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  calendar_id TEXT NOT NULL REFERENCES calendars(id),
  kind TEXT NOT NULL CHECK (kind IN ('meeting', 'event', 'travel', 'block')),
  status TEXT NOT NULL CHECK (status IN ('confirmed', 'tentative', 'cancelled')),
  privacy TEXT NOT NULL CHECK (privacy IN ('normal', 'private')),
  title TEXT NOT NULL,
  description TEXT,
  location TEXT,
  meeting_url TEXT,
  travel_origin TEXT,
  travel_destination TEXT,
  travel_mode TEXT,
  starts_at BIGINT NOT NULL,
  ends_at BIGINT NOT NULL,
  all_day BIGINT NOT NULL DEFAULT 0,
  start_date TEXT,
  end_date TEXT,
  timezone TEXT NOT NULL,
  responsible_user_id TEXT NOT NULL REFERENCES users(id),
  organizer_user_id TEXT NOT NULL REFERENCES users(id),
  on_behalf_of_user_id TEXT REFERENCES users(id),
  project_id TEXT,
  related_event_id TEXT,
  reminder_offsets TEXT NOT NULL DEFAULT '',   -- minutes, comma-separated
  cancelled_at BIGINT,
  cancel_reason TEXT,
  deleted_at BIGINT,
  ical_uid TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX calendar_events_company_start ON calendar_events (company_id, starts_at);
CREATE INDEX calendar_events_responsible ON calendar_events (responsible_user_id, starts_at);
CREATE INDEX calendar_events_organizer ON calendar_events (organizer_user_id, starts_at);

CREATE TABLE calendar_event_attendees (
  id TEXT PRIMARY KEY,
  event_id TEXT NOT NULL REFERENCES calendar_events(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id),
  company_contact_id TEXT REFERENCES crm_company_contacts(id),
  display_name TEXT NOT NULL,
  external_email TEXT,
  response TEXT NOT NULL CHECK (response IN ('needs_action', 'accepted', 'declined', 'tentative')),
  notify BIGINT NOT NULL,
  position BIGINT NOT NULL
);
CREATE INDEX calendar_attendees_event ON calendar_event_attendees (event_id, position);
CREATE INDEX calendar_attendees_user ON calendar_event_attendees (user_id, event_id);

CREATE TABLE calendar_reminders (
  id TEXT PRIMARY KEY,
  event_id TEXT NOT NULL REFERENCES calendar_events(id) ON DELETE CASCADE,
  recipient_user_id TEXT NOT NULL REFERENCES users(id),
  offset_minutes BIGINT NOT NULL,
  fire_at BIGINT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('scheduled', 'sent', 'cancelled', 'failed')),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX calendar_reminders_event ON calendar_reminders (event_id);
CREATE INDEX calendar_reminders_due ON calendar_reminders (status, fire_at);

-- The in-platform notices a fired reminder leaves for its recipient.
CREATE TABLE calendar_notices (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  company_id TEXT NOT NULL REFERENCES companies(id),
  event_id TEXT NOT NULL REFERENCES calendar_events(id) ON DELETE CASCADE,
  reminder_id TEXT NOT NULL REFERENCES calendar_reminders(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  href TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  read_at BIGINT
);
CREATE INDEX calendar_notices_user ON calendar_notices (user_id, created_at);
