-- Indexes that serve a page of the list and a board column without visiting every task of a
-- company: in the list's own order, and covering the filters every query carries.
DROP INDEX tasks_list;
DROP INDEX tasks_board;
CREATE INDEX tasks_page ON tasks (company_id, deleted_at, priority_rank, COALESCE(due_at, 9000000000000000000), id, status, parent_task_id);
CREATE INDEX tasks_column ON tasks (company_id, status, board_rank, deleted_at, parent_task_id);
