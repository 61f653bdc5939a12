-- People, their sessions and second factors; memberships with permission keys; idempotency and audit.
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,               -- stored lower-case
  display_name TEXT NOT NULL,
  timezone TEXT NOT NULL DEFAULT 'America/Mexico_City',
  password_hash TEXT NOT NULL,
  password_temporary BIGINT NOT NULL DEFAULT 0,
  mfa_required BIGINT NOT NULL DEFAULT 0,
  totp_secret_enc TEXT,                     -- sealed under the TOTP key
  totp_pending_enc TEXT,                    -- a secret being set up, not active yet
  totp_last_step BIGINT NOT NULL DEFAULT 0,
  mfa_enrolled_at BIGINT,
  can_use_corporate_view BIGINT NOT NULL DEFAULT 0,
  webauthn_handle TEXT NOT NULL UNIQUE,
  disabled_at BIGINT,
  created_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);

CREATE TABLE memberships (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, company_id)
);

CREATE TABLE membership_permissions (
  user_id TEXT NOT NULL,
  company_id TEXT NOT NULL,
  permission TEXT NOT NULL,
  PRIMARY KEY (user_id, company_id, permission),
  FOREIGN KEY (user_id, company_id) REFERENCES memberships(user_id, company_id) ON DELETE CASCADE
);

CREATE TABLE corporate_permissions (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  PRIMARY KEY (user_id, permission)
);

CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,          -- SHA-256 of the token; the token itself is never stored
  csrf_hash TEXT,                           -- browser sessions only
  client_type TEXT NOT NULL CHECK (client_type IN ('web', 'desktop')),
  device_label TEXT,
  user_agent TEXT,
  ip TEXT,
  created_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  verified_at BIGINT NOT NULL,
  revoked_at BIGINT
);
CREATE INDEX sessions_user ON sessions (user_id, created_at);

CREATE TABLE recovery_codes (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  used_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX recovery_codes_user ON recovery_codes (user_id);

CREATE TABLE passkeys (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  credential_id TEXT NOT NULL UNIQUE,       -- base64url
  public_key TEXT NOT NULL,                 -- COSE key, base64url
  algorithm BIGINT NOT NULL,
  rp_id TEXT NOT NULL,
  sign_count BIGINT NOT NULL DEFAULT 0,
  device_name TEXT NOT NULL,
  backed_up BIGINT NOT NULL DEFAULT 0,
  transports TEXT,
  created_at BIGINT NOT NULL,
  last_used_at BIGINT,
  revoked_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX passkeys_user ON passkeys (user_id);

CREATE TABLE webauthn_challenges (
  challenge TEXT PRIMARY KEY,               -- base64url
  purpose TEXT NOT NULL CHECK (purpose IN ('login', 'register', 'step-up')),
  session_id TEXT REFERENCES sessions(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  origin TEXT NOT NULL,
  rp_id TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT
);

CREATE TABLE idempotency_keys (
  user_id TEXT NOT NULL,
  operation TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('running', 'done')),
  status BIGINT,
  body TEXT,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, operation, idem_key)
);

CREATE TABLE audit_log (
  id TEXT PRIMARY KEY,
  at BIGINT NOT NULL,
  user_id TEXT,
  company_id TEXT,
  action TEXT NOT NULL,
  subject_id TEXT,
  ip TEXT
);
CREATE INDEX audit_log_at ON audit_log (at);
