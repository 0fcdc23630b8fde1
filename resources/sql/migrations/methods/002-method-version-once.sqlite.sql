-- A method's version steps once per transaction that changes the method, its stages or its links, not once
-- per statement: one apply is one change. SQLite has no transaction id, so the station puts a token of its
-- own into t_version_tx for the length of each of its write transactions (and removes it before commit);
-- n_version_tx holds the token that stepped the method last. A write without a token (any other program)
-- steps the version on every row it changes, as before.

ALTER TABLE t_method ADD COLUMN n_version_tx INTEGER;

CREATE TABLE t_version_tx (n_tx INTEGER NOT NULL);

DROP TRIGGER t_method_version;
DROP TRIGGER t_stage_version_ins;
DROP TRIGGER t_stage_version_upd;
DROP TRIGGER t_stage_version_del;
DROP TRIGGER tl_model_method_version_ins;
DROP TRIGGER tl_model_method_version_del;

CREATE TRIGGER t_method_version AFTER UPDATE ON t_method
WHEN (SELECT n_tx FROM t_version_tx) IS NULL OR OLD.n_version_tx IS NOT (SELECT n_tx FROM t_version_tx)
BEGIN
    UPDATE t_method
    SET n_version = CASE WHEN NEW.n_version = OLD.n_version THEN OLD.n_version + 1 ELSE NEW.n_version END,
        n_version_tx = (SELECT n_tx FROM t_version_tx)
    WHERE id = NEW.id;
END;

-- Stepped already in this transaction.
CREATE TRIGGER t_method_version_kept AFTER UPDATE ON t_method
WHEN (SELECT n_tx FROM t_version_tx) IS NOT NULL AND OLD.n_version_tx IS (SELECT n_tx FROM t_version_tx)
    AND NEW.n_version IS NOT OLD.n_version
BEGIN
    UPDATE t_method SET n_version = OLD.n_version WHERE id = NEW.id;
END;

-- A change of a stage or a link touches its method's row, whose own triggers decide whether to step.
CREATE TRIGGER t_stage_version_ins AFTER INSERT ON t_stage
BEGIN
    UPDATE t_method SET n_version = n_version WHERE id = NEW.id_method;
END;

CREATE TRIGGER t_stage_version_upd AFTER UPDATE ON t_stage
BEGIN
    UPDATE t_method SET n_version = n_version WHERE id IN (OLD.id_method, NEW.id_method);
END;

CREATE TRIGGER t_stage_version_del AFTER DELETE ON t_stage
BEGIN
    UPDATE t_method SET n_version = n_version WHERE id = OLD.id_method;
END;

CREATE TRIGGER tl_model_method_version_ins AFTER INSERT ON tl_model_method
BEGIN
    UPDATE t_method SET n_version = n_version WHERE id = NEW.id_method;
END;

CREATE TRIGGER tl_model_method_version_del AFTER DELETE ON tl_model_method
BEGIN
    UPDATE t_method SET n_version = n_version WHERE id = OLD.id_method;
END;
