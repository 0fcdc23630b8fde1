-- A method's version rises with every change of the method, its stages or its links, so an editor can tell
-- that what it opened was changed by another station meanwhile.

ALTER TABLE t_method ADD COLUMN n_version INTEGER NOT NULL DEFAULT 1;

CREATE FUNCTION t_method_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.n_version = OLD.n_version THEN
        NEW.n_version := OLD.n_version + 1;
    END IF;
    RETURN NEW;
END;
$$;

CREATE TRIGGER t_method_version BEFORE UPDATE ON t_method
FOR EACH ROW EXECUTE FUNCTION t_method_version();

-- Stages and links name their method in id_method.
CREATE FUNCTION method_part_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        UPDATE t_method SET n_version = n_version + 1 WHERE id = OLD.id_method;
    END IF;
    IF TG_OP <> 'DELETE' AND (TG_OP = 'INSERT' OR NEW.id_method IS DISTINCT FROM OLD.id_method) THEN
        UPDATE t_method SET n_version = n_version + 1 WHERE id = NEW.id_method;
    END IF;
    RETURN NULL;
END;
$$;

CREATE TRIGGER t_stage_version AFTER INSERT OR UPDATE OR DELETE ON t_stage
FOR EACH ROW EXECUTE FUNCTION method_part_version();

CREATE TRIGGER tl_model_method_version AFTER INSERT OR DELETE ON tl_model_method
FOR EACH ROW EXECUTE FUNCTION method_part_version();
