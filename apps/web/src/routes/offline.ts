// Every module that may write or keep data without a connection registers it here, before the
// saved cache and the outbox are loaded, so that saved entries find their operations.
import './work/offline.ts';
import './my-day/offline.ts';
