-- Clients: identities (people and organisations) shared by the whole group, and each company's own
-- relation with them, its private notes and its activity history. The *_normalized and *_folded
-- columns hold the forms duplicate checks and searches compare, so both stay on indexes.
CREATE TABLE crm_organizations (
  id TEXT PRIMARY KEY,
  legal_name TEXT NOT NULL,
  trade_name TEXT,
  rfc TEXT,
  rfc_normalized TEXT,
  website TEXT,
  name_folded TEXT NOT NULL,          -- the legal name
  trade_folded TEXT,
  merged_into_id TEXT REFERENCES crm_organizations(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX crm_organizations_rfc ON crm_organizations (rfc_normalized);
CREATE INDEX crm_organizations_name ON crm_organizations (name_folded);
CREATE INDEX crm_organizations_trade ON crm_organizations (trade_folded);

CREATE TABLE crm_contacts (
  id TEXT PRIMARY KEY,
  first_name TEXT NOT NULL,
  last_name TEXT,
  organization_id TEXT REFERENCES crm_organizations(id),
  job_title TEXT,
  email TEXT,
  email_normalized TEXT,
  phone TEXT,
  phone_e164 TEXT,
  phone_digits TEXT,
  name_folded TEXT NOT NULL,          -- first and last name
  merged_into_id TEXT REFERENCES crm_contacts(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX crm_contacts_email ON crm_contacts (email_normalized);
CREATE INDEX crm_contacts_phone ON crm_contacts (phone_e164);
CREATE INDEX crm_contacts_name ON crm_contacts (name_folded);
CREATE INDEX crm_contacts_organization ON crm_contacts (organization_id);

CREATE TABLE crm_contact_channels (
  id TEXT PRIMARY KEY,
  contact_id TEXT NOT NULL REFERENCES crm_contacts(id),
  type TEXT NOT NULL CHECK (type IN ('email', 'phone', 'whatsapp', 'other')),
  value TEXT NOT NULL,
  value_normalized TEXT NOT NULL,
  label TEXT,
  created_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX crm_contact_channels_contact ON crm_contact_channels (contact_id);
CREATE INDEX crm_contact_channels_value ON crm_contact_channels (value_normalized);

CREATE TABLE crm_company_contacts (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  subject_type TEXT NOT NULL CHECK (subject_type IN ('contact', 'organization')),
  contact_id TEXT REFERENCES crm_contacts(id),
  organization_id TEXT REFERENCES crm_organizations(id),
  relationship_type TEXT NOT NULL
    CHECK (relationship_type IN ('prospect', 'client', 'supplier', 'artist', 'talent', 'collaborator', 'other')),
  status TEXT NOT NULL CHECK (status IN ('active', 'inactive')),
  owner_user_id TEXT REFERENCES users(id),
  source TEXT,
  tags TEXT NOT NULL DEFAULT '[]',    -- JSON array of strings
  notes TEXT,
  created_by TEXT REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  merged_into_id TEXT REFERENCES crm_company_contacts(id),
  version BIGINT NOT NULL DEFAULT 1,
  CHECK ((subject_type = 'contact' AND contact_id IS NOT NULL AND organization_id IS NULL)
      OR (subject_type = 'organization' AND organization_id IS NOT NULL AND contact_id IS NULL))
);
CREATE INDEX crm_company_contacts_company ON crm_company_contacts (company_id, deleted_at);
CREATE INDEX crm_company_contacts_contact ON crm_company_contacts (contact_id, company_id);
CREATE INDEX crm_company_contacts_organization ON crm_company_contacts (organization_id, company_id);

CREATE TABLE crm_interactions (
  id TEXT PRIMARY KEY,
  company_contact_id TEXT NOT NULL REFERENCES crm_company_contacts(id),
  kind TEXT NOT NULL CHECK (kind IN ('note', 'call', 'meeting', 'email', 'whatsapp', 'other', 'system')),
  summary TEXT NOT NULL,
  body TEXT,
  occurred_at BIGINT NOT NULL,
  author_id TEXT REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX crm_interactions_relation ON crm_interactions (company_contact_id, occurred_at);

-- Identities a person may link to a company because a recent duplicate check of data they typed
-- returned them as a strong match.
CREATE TABLE crm_link_grants (
  user_id TEXT NOT NULL REFERENCES users(id),
  company_id TEXT NOT NULL REFERENCES companies(id),
  identity_id TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, company_id, identity_id)
);
