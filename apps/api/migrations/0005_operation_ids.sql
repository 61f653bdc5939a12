-- Task operations took their module's name. A create or edit resent from a device's outbox across
-- the upgrade must still find the answer stored under the operation's former name.
UPDATE idempotency_keys SET operation = 'work.tasks.create' WHERE operation = 'tasks.create';
UPDATE idempotency_keys SET operation = 'work.tasks.update' WHERE operation = 'tasks.update';
UPDATE idempotency_keys SET operation = 'work.comments.create' WHERE operation = 'work.comment';
