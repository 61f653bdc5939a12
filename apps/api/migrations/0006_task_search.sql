-- The tasks' search index: the folded title and description, for the list's text filter.
CREATE VIRTUAL TABLE task_search USING fts5(id UNINDEXED, body, tokenize = 'trigram case_sensitive 1');
INSERT INTO task_search (id, body) SELECT id, tesela_fold(title || ' ' || description) FROM tasks;
CREATE TRIGGER task_search_insert AFTER INSERT ON tasks BEGIN
  INSERT INTO task_search (id, body) VALUES (new.id, tesela_fold(new.title || ' ' || new.description));
END;
CREATE TRIGGER task_search_update AFTER UPDATE OF title, description ON tasks BEGIN
  DELETE FROM task_search WHERE id = old.id;
  INSERT INTO task_search (id, body) VALUES (new.id, tesela_fold(new.title || ' ' || new.description));
END;
CREATE TRIGGER task_search_delete AFTER DELETE ON tasks BEGIN
  DELETE FROM task_search WHERE id = old.id;
END;
