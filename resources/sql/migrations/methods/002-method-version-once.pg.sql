-- A method's version steps once per transaction that changes the method, its stages or its links, not once
-- per statement: one apply is one change. n_version_tx holds the transaction that stepped it last.

ALTER TABLE t_method ADD COLUMN n_version_tx BIGINT;

CREATE OR REPLACE FUNCTION t_method_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.n_version_tx IS DISTINCT FROM txid_current() THEN
        IF NEW.n_version = OLD.n_version THEN
            NEW.n_version := OLD.n_version + 1;
        END IF;
        NEW.n_version_tx := txid_current();
    ELSE
        -- Stepped already in this transaction.
        NEW.n_version := OLD.n_version;
    END IF;
    RETURN NEW;
END;
$$;

-- A change of a stage or a link touches its method's row, whose own trigger decides whether to step.
CREATE OR REPLACE FUNCTION method_part_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        UPDATE t_method SET n_version = n_version
        WHERE id = OLD.id_method AND n_version_tx IS DISTINCT FROM txid_current();
    END IF;
    IF TG_OP <> 'DELETE' AND (TG_OP = 'INSERT' OR NEW.id_method IS DISTINCT FROM OLD.id_method) THEN
        UPDATE t_method SET n_version = n_version
        WHERE id = NEW.id_method AND n_version_tx IS DISTINCT FROM txid_current();
    END IF;
    RETURN NULL;
END;
$$;
