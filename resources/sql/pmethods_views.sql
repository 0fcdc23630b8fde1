-- Summary views carried by the power-source library; the program itself does not read them.

CREATE VIEW v_models AS
    SELECT t.id, t.c_name, count(m.id) AS n_count
    FROM t_akb_type t LEFT JOIN t_model m ON m.id_type = t.id
    GROUP BY t.id, t.c_name;

-- Every method once without a battery (id_model -2), then once per linked model with absolute values.
CREATE VIEW v_method AS
    SELECT me.id, me.c_name, me.n_volt_rate, me.n_current_rate, me.n_duration, me.n_cycle_count,
           -2 AS id_model, NULL AS n_voltage, NULL AS n_current, NULL AS n_capacity
    FROM t_method me
    UNION ALL
    SELECT me.id, me.c_name, me.n_volt_rate, me.n_current_rate, me.n_duration, me.n_cycle_count,
           mo.id, mo.n_voltage * me.n_volt_rate, mo.n_capacity * me.n_current_rate, mo.n_capacity
    FROM t_method me
    JOIN tl_model_method l ON l.id_method = me.id
    JOIN t_model mo ON mo.id = l.id_model;
