-- Schema shared by both method libraries (pmethods and cmethods).
-- gid: a random version-4 UUID in upper-case hex, so rows keep an identity across copies.

CREATE TABLE t_akb_type (
    id     INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    gid    TEXT NOT NULL UNIQUE ON CONFLICT ROLLBACK COLLATE NOCASE
           DEFAULT (upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2)
                    || '-' || substr('AB89', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2)
                    || '-' || hex(randomblob(6)))),
    c_name TEXT NOT NULL
);

CREATE TABLE t_model (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    gid        TEXT NOT NULL UNIQUE
               DEFAULT (upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2)
                        || '-' || substr('AB89', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2)
                        || '-' || hex(randomblob(6)))),
    c_name     TEXT NOT NULL,
    id_type    INTEGER REFERENCES t_akb_type (id),
    n_voltage  DOUBLE NOT NULL,
    n_capacity DOUBLE NOT NULL
);

CREATE TABLE t_method (
    id              INTEGER PRIMARY KEY AUTOINCREMENT,
    gid             TEXT NOT NULL UNIQUE
                    DEFAULT (upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2)
                             || '-' || substr('AB89', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2)
                             || '-' || hex(randomblob(6)))),
    c_name          TEXT NOT NULL,
    n_volt_rate     DOUBLE NOT NULL,
    n_current_rate  DOUBLE NOT NULL,
    n_duration      BIGINT NOT NULL DEFAULT 0,
    n_cycle_count   INTEGER NOT NULL DEFAULT 1,
    n_user_volt     DOUBLE,
    n_user_capacity DOUBLE
);

CREATE TABLE t_stage (
    id                       INTEGER PRIMARY KEY AUTOINCREMENT,
    id_method                INTEGER,
    gid                      TEXT NOT NULL
                             DEFAULT (upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2)
                                      || '-' || substr('AB89', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2)
                                      || '-' || hex(randomblob(6)))),
    id_type                  INTEGER NOT NULL,
    n_pos                    INTEGER NOT NULL,
    n_ch_volt_rate           DOUBLE,
    n_dis_volt_rate          DOUBLE,
    n_ch_cur_rate            DOUBLE,
    n_dis_cur_rate           DOUBLE,
    n_ch_duration            INTEGER,
    n_dis_duration           INTEGER,
    n_finish_flags           INTEGER NOT NULL,
    n_finish_voltage_rate    DOUBLE,
    n_finish_current_rate    DOUBLE,
    n_finish_capacity_rate   DOUBLE,
    n_finish_delta_volt_rate DOUBLE,
    n_finish_temper          DOUBLE,
    n_finish_duration        BIGINT,
    n_finish_cell_volt       DOUBLE,
    n_stage_flags            INTEGER,
    st_descript              TEXT
);

CREATE TABLE tl_model_method (
    id_model  INTEGER NOT NULL,
    id_method INTEGER NOT NULL,
    PRIMARY KEY (id_model, id_method)
);

CREATE UNIQUE INDEX uq_akb_types_gid ON t_akb_type (gid);
CREATE UNIQUE INDEX t_akb_type_id_idx ON t_akb_type (id ASC);
CREATE UNIQUE INDEX t_model_id_idx ON t_model (id ASC);
CREATE UNIQUE INDEX t_method_id_idx ON t_method (id ASC);
CREATE UNIQUE INDEX t_stage_id_idx ON t_stage (id ASC);
CREATE UNIQUE INDEX tl_model_method_idx ON tl_model_method (id_model ASC, id_method ASC);
