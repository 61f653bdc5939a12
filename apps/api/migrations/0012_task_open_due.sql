-- My Day's task sections read open tasks by due day: a partial index over just those, so the
-- overdue, today and upcoming sections never visit done, cancelled or deleted work.
CREATE INDEX tasks_open_due ON tasks (company_id, due_day, due_at)
  WHERE deleted_at IS NULL AND status IN ('pending', 'in_progress', 'blocked');
