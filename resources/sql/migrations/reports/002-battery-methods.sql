-- The methods each battery was run with, newest row last, so the method choice can offer the last one again.
-- Stores used by earlier builds may have the table already (it was made on first use then): keep it as it is.

CREATE TABLE IF NOT EXISTS tbattery_methods (
    id          INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    id_battery  INTEGER NOT NULL REFERENCES tbattery_list (id),
    dtm         DATETIME NOT NULL,
    kind        INTEGER NOT NULL,
    model       TEXT,
    method_id   INTEGER NOT NULL,
    method_name TEXT
);

CREATE INDEX IF NOT EXISTS battery_methods_idx ON tbattery_methods (id_battery, kind, id);
