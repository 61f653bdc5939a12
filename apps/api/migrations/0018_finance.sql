-- Finance: what each company has to collect from clients and to pay to suppliers, and the payments
-- against them. Amounts are two-decimal text; the paid, pending and open figures of an obligation
-- are derived by the server from its payments and kept on the row so lists can filter by them.
CREATE TABLE finance_counters (
  company_id TEXT NOT NULL REFERENCES companies(id),
  kind TEXT NOT NULL,
  last_number BIGINT NOT NULL,
  PRIMARY KEY (company_id, kind)
);

CREATE TABLE finance_obligations (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  kind TEXT NOT NULL CHECK (kind IN ('receivable', 'payable')),
  folio TEXT NOT NULL,
  company_contact_id TEXT REFERENCES crm_company_contacts(id),
  supplier_id TEXT,
  project_id TEXT,
  quote_id TEXT,
  concept TEXT NOT NULL,
  search_folded TEXT NOT NULL,          -- folio and concept, lower case without accents
  amount TEXT NOT NULL,
  currency TEXT NOT NULL,
  due_on TEXT NOT NULL,                 -- YYYY-MM-DD
  invoice_reference TEXT,
  notes TEXT,
  status TEXT NOT NULL CHECK (status IN ('open', 'partially_paid', 'paid', 'cancelled')),
  paid_amount TEXT NOT NULL,
  pending_amount TEXT NOT NULL,
  balance TEXT NOT NULL,
  payment_rows BIGINT NOT NULL DEFAULT 0, -- every payment ever recorded, voided and rejected ones too
  cancelled_reason TEXT,
  requires_approval BIGINT NOT NULL DEFAULT 0,
  approval_status TEXT CHECK (approval_status IN ('scheduled', 'requested', 'authorized')),
  approved_at BIGINT,
  approved_by TEXT REFERENCES users(id),
  approval_comment TEXT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX finance_obligations_folio ON finance_obligations (company_id, kind, folio);
-- Lists filter by state and due date and add up the open balances per currency from the index alone.
CREATE INDEX finance_obligations_list ON finance_obligations (company_id, kind, status, due_on, currency, balance);
CREATE INDEX finance_obligations_order ON finance_obligations (company_id, kind, due_on, folio, id);
CREATE INDEX finance_obligations_due ON finance_obligations (kind, status, due_on);
CREATE INDEX finance_obligations_quote ON finance_obligations (quote_id);

CREATE TABLE finance_payments (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  obligation_id TEXT NOT NULL REFERENCES finance_obligations(id),
  amount TEXT NOT NULL,
  currency TEXT NOT NULL,
  paid_on TEXT NOT NULL,
  method TEXT NOT NULL CHECK (method IN ('transfer', 'cash', 'card', 'check', 'other', 'advance')),
  reference TEXT,
  notes TEXT,
  receipt_document_id TEXT REFERENCES documents(id),
  voided BIGINT NOT NULL DEFAULT 0,
  void_reason TEXT,
  authorization_status TEXT NOT NULL
    CHECK (authorization_status IN ('pending', 'authorized', 'rejected', 'not_required')),
  authorization_comment TEXT,
  authorized_by TEXT REFERENCES users(id),
  authorized_at BIGINT,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX finance_payments_obligation ON finance_payments (obligation_id, paid_on, created_at);
CREATE INDEX finance_payments_company ON finance_payments (company_id, voided, paid_on, id);
CREATE INDEX finance_payments_pending ON finance_payments (company_id, authorization_status, voided, paid_on);
