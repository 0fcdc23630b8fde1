-- The verdict on a battery: a pass threshold per battery type, and what each report concluded with the
-- nominal it was judged against, so a later change of the type does not rewrite history.

ALTER TABLE tbattery_types ADD COLUMN threshold DOUBLE PRECISION DEFAULT 80;

CREATE TABLE treport_verdict (
    id_report  BIGINT PRIMARY KEY NOT NULL REFERENCES treport (id),
    method     TEXT,
    verdict    INTEGER NOT NULL,
    reason     INTEGER NOT NULL DEFAULT 0,
    capacity   DOUBLE PRECISION,
    nominal    DOUBLE PRECISION,
    percent    DOUBLE PRECISION,
    threshold  DOUBLE PRECISION NOT NULL,
    cells      INTEGER,
    weak_cells TEXT
);
