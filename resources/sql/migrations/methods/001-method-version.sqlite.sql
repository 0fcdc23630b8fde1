-- A method's version rises with every change of the method, its stages or its links, so an editor can tell
-- that what it opened was changed by another station meanwhile.

ALTER TABLE t_method ADD COLUMN n_version INTEGER NOT NULL DEFAULT 1;

CREATE TRIGGER t_method_version AFTER UPDATE ON t_method
WHEN NEW.n_version = OLD.n_version
BEGIN
    UPDATE t_method SET n_version = OLD.n_version + 1 WHERE id = NEW.id;
END;

CREATE TRIGGER t_stage_version_ins AFTER INSERT ON t_stage
BEGIN
    UPDATE t_method SET n_version = n_version + 1 WHERE id = NEW.id_method;
END;

CREATE TRIGGER t_stage_version_upd AFTER UPDATE ON t_stage
BEGIN
    UPDATE t_method SET n_version = n_version + 1 WHERE id IN (OLD.id_method, NEW.id_method);
END;

CREATE TRIGGER t_stage_version_del AFTER DELETE ON t_stage
BEGIN
    UPDATE t_method SET n_version = n_version + 1 WHERE id = OLD.id_method;
END;

CREATE TRIGGER tl_model_method_version_ins AFTER INSERT ON tl_model_method
BEGIN
    UPDATE t_method SET n_version = n_version + 1 WHERE id = NEW.id_method;
END;

CREATE TRIGGER tl_model_method_version_del AFTER DELETE ON tl_model_method
BEGIN
    UPDATE t_method SET n_version = n_version + 1 WHERE id = OLD.id_method;
END;
