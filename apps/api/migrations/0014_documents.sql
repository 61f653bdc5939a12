-- Each company's file library: documents with every uploaded version, shares with named people, the
-- brands templates belong to, upload intents and the short-lived download links.
CREATE TABLE brands (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  default_legal_entity_id TEXT,
  logo_document_id TEXT,
  created_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX brands_company ON brands (company_id, name);

CREATE TABLE documents (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  title TEXT NOT NULL,
  description TEXT,
  keywords TEXT,
  category TEXT NOT NULL
    CHECK (category IN ('contract', 'quote_pdf', 'receipt', 'fiscal', 'deliverable', 'template', 'other')),
  confidentiality TEXT NOT NULL CHECK (confidentiality IN ('normal', 'restricted', 'director_private')),
  is_template BIGINT NOT NULL DEFAULT 0,
  brand_id TEXT REFERENCES brands(id),
  project_id TEXT,
  company_contact_id TEXT REFERENCES crm_company_contacts(id),
  owner_user_id TEXT NOT NULL REFERENCES users(id),
  current_version_no BIGINT NOT NULL DEFAULT 1,
  title_folded TEXT NOT NULL,
  search_text TEXT NOT NULL,          -- title, file names and keywords, folded (no accents, lower case)
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  purge_after BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX documents_company ON documents (company_id, deleted_at, updated_at);
CREATE INDEX documents_project ON documents (project_id);
CREATE INDEX documents_contact ON documents (company_contact_id);
CREATE INDEX documents_purge ON documents (purge_after);

CREATE TABLE document_versions (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  version_no BIGINT NOT NULL,
  original_filename TEXT NOT NULL,
  mime_type TEXT NOT NULL,            -- the type found in the file's leading bytes
  size_bytes BIGINT NOT NULL,
  sha256 TEXT NOT NULL,
  storage_key TEXT NOT NULL,          -- a file name the server chose; never the uploaded name
  change_note TEXT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  UNIQUE (document_id, version_no)
);

CREATE TABLE document_shares (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id),
  access TEXT NOT NULL CHECK (access IN ('read', 'update')),
  expires_at BIGINT,
  revoked_at BIGINT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  UNIQUE (document_id, user_id)
);
CREATE INDEX document_shares_user ON document_shares (user_id, document_id);

CREATE TABLE document_uploads (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  purpose TEXT NOT NULL CHECK (purpose IN ('new_document', 'new_version')),
  document_id TEXT,
  file_name TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  sha256 TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'complete', 'registered')),
  detected_type TEXT,
  registered_document_id TEXT,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);

-- Only the token's hash is kept; the link is bound to the session that asked for it.
CREATE TABLE document_links (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  version_id TEXT NOT NULL REFERENCES document_versions(id) ON DELETE CASCADE,
  disposition TEXT NOT NULL CHECK (disposition IN ('attachment', 'inline')),
  expires_at BIGINT NOT NULL
);
