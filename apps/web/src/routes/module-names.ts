// A module's routes file is part of the start-up bundle and its model is not: the routes take the
// module's name from here, so that importing it does not pull the whole model into the entry chunk.
export const CRM = 'crm';
export const APPROVALS = 'approvals';
export const CALENDAR = 'calendar';
export const DOCUMENTS = 'documents';
export const CHANNEL = 'channel';
/** The direct channel's permission key. */
export const DIRECT_CHANNEL = 'direct_channel';
export const WORK = 'work';
export const QUOTES = 'quotes';
export const FINANCE = 'finance';
