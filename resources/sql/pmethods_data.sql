-- Shipped contents of the power-source method library (pmethods): an on-board supply check that
-- steps the output through 90 %, 100 % and 125 % of the nominal voltage for 10 s each.

BEGIN;

INSERT INTO t_akb_type (id, c_name) VALUES (1, 'Бортсеть');

INSERT INTO t_model (id, id_type, c_name, n_voltage, n_capacity) VALUES
    (1, 1, 'Бортсеть 24В', 24, 20),
    (2, 1, 'Бортсеть 12В', 12, 20);

INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (1, 'Бортсеть Макс Мин', 1, 1, 0, 1);

-- Finish flag 1: by time.
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_finish_flags, n_finish_duration) VALUES
    (1, 1, 1, 0.9, 1, 1, 10),
    (1, 2, 1, 1.0, 1, 1, 10),
    (1, 3, 1, 1.25, 1, 1, 10);

INSERT INTO tl_model_method (id_model, id_method) VALUES (1, 1), (2, 1);

COMMIT;
