-- Report store: operators, battery types and serial numbers, reports with their stages and sensors.
-- Rows are never removed from the first three tables: is_del marks them.

CREATE TABLE tusers (
    id        INTEGER CONSTRAINT pk_id_users PRIMARY KEY ASC ON CONFLICT ROLLBACK AUTOINCREMENT UNIQUE NOT NULL,
    sname     TEXT,
    fname     TEXT,
    pname     TEXT,
    short_fio TEXT,
    is_del    BOOLEAN DEFAULT (0)
);

CREATE TABLE tbattery_types (
    id             INTEGER CONSTRAINT pk_buttery_types PRIMARY KEY ASC ON CONFLICT ROLLBACK AUTOINCREMENT UNIQUE NOT NULL,
    name           TEXT NOT NULL UNIQUE ON CONFLICT ROLLBACK,
    voltage        DOUBLE (6, 1),
    capacity       DOUBLE (6, 1),
    id_alternative INTEGER,
    is_del         BOOLEAN DEFAULT (0)
);

CREATE TABLE tbattery_list (
    id            INTEGER CONSTRAINT pk_id_battery PRIMARY KEY ASC ON CONFLICT ROLLBACK AUTOINCREMENT UNIQUE NOT NULL,
    id_type       INTEGER REFERENCES tbattery_types (id),
    serial_number TEXT NOT NULL,
    is_del        BOOLEAN DEFAULT (0)
);

CREATE TABLE treport (
    id             INTEGER CONSTRAINT pk_treport PRIMARY KEY ASC ON CONFLICT ROLLBACK AUTOINCREMENT UNIQUE NOT NULL,
    id_battery     INTEGER REFERENCES tbattery_list (id) NOT NULL,
    id_user        INTEGER REFERENCES tusers (id) NOT NULL,
    dtm            DATETIME NOT NULL,
    total_duration INTEGER,
    total_energy   DOUBLE,
    total_capacity DOUBLE
);

CREATE TABLE treport_details (
    id             INTEGER PRIMARY KEY ASC ON CONFLICT ROLLBACK AUTOINCREMENT UNIQUE NOT NULL,
    id_report      INTEGER REFERENCES treport (id) NOT NULL,
    stage_number   INTEGER NOT NULL ON CONFLICT ROLLBACK,
    stage_type     TEXT,
    stage_duration INTEGER,
    i_beg          DOUBLE,
    i_end          DOUBLE,
    u_beg          DOUBLE,
    u_end          DOUBLE,
    capacity       DOUBLE
);

CREATE TABLE treport_details_sensors (
    id            INTEGER PRIMARY KEY ASC ON CONFLICT ROLLBACK AUTOINCREMENT UNIQUE NOT NULL,
    id_report     INTEGER REFERENCES treport (id) NOT NULL,
    stage_number  INTEGER NOT NULL ON CONFLICT ROLLBACK,
    sensor_number INTEGER NOT NULL,
    t             DOUBLE NOT NULL,
    u             DOUBLE NOT NULL
);

CREATE INDEX pk_id_users_idx ON tusers (id ASC);
CREATE UNIQUE INDEX pk_id_buttery_list ON tbattery_list (id ASC);
CREATE INDEX fk_buttery_type_idx ON tbattery_list (id_type ASC);
CREATE UNIQUE INDEX serial_number_idx ON tbattery_list (serial_number ASC);
CREATE INDEX id_alternative_idx ON tbattery_types (id_alternative ASC);
CREATE UNIQUE INDEX battery_name_idx ON tbattery_types (name ASC);
CREATE UNIQUE INDEX pk_id_battery_idx ON tbattery_types (id ASC);
CREATE UNIQUE INDEX pk_id_report_idx ON treport (id ASC);
CREATE INDEX report_battery_idx ON treport (id_battery ASC);
CREATE INDEX report_user_idx ON treport (id_user ASC);
CREATE INDEX report_datetime_idx ON treport (dtm ASC);
CREATE INDEX fk_id_report_idx ON treport_details (id_report ASC);

-- The short name shown wherever an operator is picked: surname and initials.
CREATE TRIGGER tusers_after_insert AFTER INSERT ON tusers
WHEN trim(NEW.sname) <> ''
BEGIN
    UPDATE tusers
       SET short_fio = trim(NEW.sname)
                       || CASE WHEN NEW.fname IS NOT NULL THEN ' ' || substr(trim(NEW.fname), 1, 1) || '.' ELSE '' END
                       || CASE WHEN NEW.pname IS NOT NULL THEN ' ' || substr(trim(NEW.pname), 1, 1) || '.' ELSE '' END,
           is_del = coalesce(NEW.is_del, 0)
     WHERE id = NEW.id;
END;

-- A row added with only a short name takes it as its surname.
CREATE TRIGGER tusers_after_insert_1 AFTER INSERT ON tusers
WHEN trim(coalesce(NEW.sname, '')) = '' AND trim(coalesce(NEW.short_fio, '')) <> ''
BEGIN
    UPDATE tusers SET sname = trim(NEW.short_fio), is_del = 0 WHERE id = NEW.id;
END;

CREATE TRIGGER tusers_after_update AFTER UPDATE OF sname, fname, pname ON tusers
BEGIN
    UPDATE tusers
       SET short_fio = coalesce(NEW.sname, 'No surname')
                       || CASE WHEN NEW.fname IS NOT NULL THEN ' ' || substr(NEW.fname, 1, 1) || '.' ELSE '' END
                       || CASE WHEN NEW.pname IS NOT NULL THEN ' ' || substr(NEW.pname, 1, 1) || '.' ELSE '' END
     WHERE id = NEW.id;
END;
