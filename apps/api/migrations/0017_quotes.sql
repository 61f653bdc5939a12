-- Quotes: each company's tax rates and catalogue of concepts with their private costs. Prices,
-- costs and rates are the server's normalised decimal text (four decimals for figures, six for
-- rates), never REAL, and are only added up in the server.
CREATE TABLE tax_rates (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('transferred', 'withholding')),
  rate TEXT NOT NULL,
  is_active BIGINT NOT NULL DEFAULT 1,
  is_default BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX tax_rates_company ON tax_rates (company_id, name, id);

CREATE TABLE catalog_items (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  sku TEXT,
  name TEXT NOT NULL,
  name_folded TEXT NOT NULL,          -- lower case without accents, for search and order
  sku_folded TEXT,
  description TEXT,
  unit TEXT NOT NULL CHECK (unit IN ('servicio', 'hora', 'día', 'pieza', 'evento', 'mes', 'proyecto', 'canción')),
  unit_price TEXT NOT NULL,
  currency TEXT NOT NULL,
  default_tax_rate_id TEXT REFERENCES tax_rates(id),
  is_active BIGINT NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX catalog_items_company ON catalog_items (company_id, name_folded, id);
CREATE UNIQUE INDEX catalog_items_sku ON catalog_items (company_id, sku_folded);

-- Kept apart from the concept, with its own version: only people with cost permissions read or
-- write it, and editing a concept never touches it.
CREATE TABLE catalog_item_costs (
  catalog_item_id TEXT PRIMARY KEY REFERENCES catalog_items(id),
  unit_cost TEXT NOT NULL,
  currency TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);

-- The legal entities a company issues quotes under; a pending one's fiscal data are not confirmed.
CREATE TABLE legal_entities (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  legal_name TEXT NOT NULL,
  rfc TEXT,
  status TEXT NOT NULL CHECK (status IN ('confirmed', 'pending_confirmation')),
  is_default BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX legal_entities_company ON legal_entities (company_id, legal_name);

-- The last number given to a quote of each company; taken in the creating transaction.
CREATE TABLE quote_counters (
  company_id TEXT PRIMARY KEY REFERENCES companies(id),
  last_number BIGINT NOT NULL
);

CREATE TABLE quotes (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  number TEXT NOT NULL,
  title TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('draft', 'pending_approval', 'approved', 'sent', 'accepted', 'rejected',
                                         'expired', 'cancelled')),
  project_id TEXT,
  current_version_id TEXT NOT NULL,
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  deleted_at BIGINT,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX quotes_number ON quotes (company_id, number);
CREATE INDEX quotes_company ON quotes (company_id, deleted_at, updated_at);

-- Each version keeps the totals the server calculated when it was saved, as two-decimal text.
CREATE TABLE quote_versions (
  id TEXT PRIMARY KEY,
  quote_id TEXT NOT NULL REFERENCES quotes(id),
  version_no BIGINT NOT NULL,
  company_contact_id TEXT NOT NULL REFERENCES crm_company_contacts(id),
  brand_id TEXT REFERENCES brands(id),
  issuer_legal_entity_id TEXT REFERENCES legal_entities(id),
  currency TEXT NOT NULL CHECK (currency IN ('MXN', 'USD')),
  valid_until TEXT NOT NULL,
  scope_text TEXT,
  terms_text TEXT,
  internal_notes TEXT,
  subtotal TEXT NOT NULL,
  discount_total TEXT NOT NULL,
  tax_total TEXT NOT NULL,
  total TEXT NOT NULL,
  cost_total TEXT NOT NULL,
  costs_complete BIGINT NOT NULL,
  estimated_margin TEXT NOT NULL,
  estimated_margin_pct TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  UNIQUE (quote_id, version_no)
);

CREATE TABLE quote_items (
  id TEXT PRIMARY KEY,
  quote_version_id TEXT NOT NULL REFERENCES quote_versions(id),
  position BIGINT NOT NULL,
  catalog_item_id TEXT REFERENCES catalog_items(id),
  description TEXT NOT NULL,
  unit TEXT NOT NULL,
  quantity TEXT NOT NULL,
  unit_price TEXT NOT NULL,
  discount_pct TEXT NOT NULL,
  tax_rate_id TEXT REFERENCES tax_rates(id),
  unit_cost TEXT,                      -- private: never printed, never in the audit log
  line_total TEXT NOT NULL,
  line_tax TEXT NOT NULL
);
CREATE INDEX quote_items_version ON quote_items (quote_version_id, position);

-- The pricing lists of the quote builder: the company's conditions (one row, created on the first
-- save) and the cities events travel to, with per-person costs as four-decimal text.
CREATE TABLE quote_builder_settings (
  company_id TEXT PRIMARY KEY REFERENCES companies(id),
  tax_rate_id TEXT REFERENCES tax_rates(id),
  advance_pct TEXT NOT NULL,
  payment_terms TEXT,
  base_city_id TEXT,
  crew_size BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);

CREATE TABLE quote_cities (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  state TEXT,
  travel_cost TEXT NOT NULL,
  per_diem TEXT NOT NULL,
  currency TEXT NOT NULL,
  default_days BIGINT NOT NULL,
  is_active BIGINT NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX quote_cities_company ON quote_cities (company_id, name);

-- Price rules by season (month-day range, which may cross the new year), weekday or attendance.
CREATE TABLE price_rules (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('season', 'weekday', 'attendance')),
  applies_to TEXT NOT NULL CHECK (applies_to IN ('all', 'services', 'talent')),
  factor TEXT NOT NULL,
  start_md TEXT,
  end_md TEXT,
  weekdays TEXT,                       -- "1,5,6": Monday is 1
  min_attendees BIGINT,
  max_attendees BIGINT,
  is_active BIGINT NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX price_rules_company ON price_rules (company_id, name);

-- Event types: the catalogue concepts the builder includes by itself, each with its quantity,
-- optionally per block of attendees.
CREATE TABLE quote_packages (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  description TEXT,
  is_active BIGINT NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  version BIGINT NOT NULL DEFAULT 1
);
CREATE INDEX quote_packages_company ON quote_packages (company_id, name);

CREATE TABLE quote_package_items (
  package_id TEXT NOT NULL REFERENCES quote_packages(id),
  position BIGINT NOT NULL,
  catalog_item_id TEXT NOT NULL REFERENCES catalog_items(id),
  quantity TEXT NOT NULL,
  per_attendees BIGINT,
  PRIMARY KEY (package_id, position)
);
