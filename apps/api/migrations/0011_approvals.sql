-- Approvals: who decides (approver roles and their members in each company), the policies that
-- pick the role, and the requests with their evidence. Amounts and percentages are kept as the
-- server's normalised decimal text and compared in the server, never as REAL.
CREATE TABLE approval_roles (
  id TEXT PRIMARY KEY,
  role_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created_at BIGINT NOT NULL
);

CREATE TABLE approval_role_members (
  role_id TEXT NOT NULL REFERENCES approval_roles(id),
  company_id TEXT NOT NULL REFERENCES companies(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY (role_id, company_id, user_id)
);
CREATE INDEX approval_role_members_user ON approval_role_members (user_id, company_id);

CREATE TABLE approval_policies (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  description TEXT,
  subject_type TEXT NOT NULL
    CHECK (subject_type IN ('discount', 'payment', 'contract', 'quote_version', 'social_post')),
  min_amount TEXT,
  max_amount TEXT,
  currency TEXT,
  min_discount_pct TEXT,
  requires_approval BIGINT NOT NULL,
  approver_role_id TEXT REFERENCES approval_roles(id),
  allow_self_approval BIGINT NOT NULL DEFAULT 0,
  priority BIGINT NOT NULL,
  is_active BIGINT NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX approval_policies_company ON approval_policies (company_id, subject_type, priority);

-- The policy in force at creation is copied into the request (role, policy name, self-approval),
-- so editing a policy never changes a request already made.
CREATE TABLE approval_requests (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  subject_type TEXT NOT NULL
    CHECK (subject_type IN ('discount', 'payment', 'contract', 'quote_version', 'social_post')),
  subject_id TEXT,                    -- the record of another module; null when the request is its own subject
  title TEXT NOT NULL,
  summary TEXT NOT NULL,
  amount TEXT,
  currency TEXT,
  discount_pct TEXT,
  proposal TEXT NOT NULL,             -- JSON object
  subject_version BIGINT NOT NULL,
  subject_hash TEXT NOT NULL,
  hash_algorithm TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'rejected', 'withdrawn', 'invalidated')),
  requested_by TEXT NOT NULL REFERENCES users(id),
  requested_at BIGINT NOT NULL,
  decided_by TEXT REFERENCES users(id),
  decided_at BIGINT,
  decision_comment TEXT,
  self_approved BIGINT NOT NULL DEFAULT 0,
  invalidated_reason TEXT,
  withdrawn_reason TEXT,
  approver_role_id TEXT NOT NULL REFERENCES approval_roles(id),
  approver_role_name TEXT NOT NULL,
  policy_id TEXT REFERENCES approval_policies(id),
  policy_name TEXT,
  allow_self_approval BIGINT NOT NULL DEFAULT 0,
  assigned_to TEXT REFERENCES users(id),
  evidence_count BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
-- "Por decidir" and its count read one range per (company, role) the person holds, in order, from
-- this index alone.
CREATE INDEX approval_requests_decide
  ON approval_requests (company_id, approver_role_id, status, requested_at, id, requested_by, allow_self_approval);
CREATE INDEX approval_requests_history ON approval_requests (company_id, requested_at, id);
CREATE INDEX approval_requests_requester ON approval_requests (requested_by, requested_at, id);
CREATE INDEX approval_requests_subject ON approval_requests (subject_type, subject_id);

CREATE TABLE approval_evidence (
  id TEXT PRIMARY KEY,
  request_id TEXT NOT NULL REFERENCES approval_requests(id),
  kind TEXT NOT NULL CHECK (kind IN ('note', 'link', 'document')),
  label TEXT,
  note TEXT,
  url TEXT,
  document_version_id TEXT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL
);
CREATE INDEX approval_evidence_request ON approval_evidence (request_id, created_at);
