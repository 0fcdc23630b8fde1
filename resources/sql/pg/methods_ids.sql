-- After rows were loaded with their ids given: new rows continue after the highest id.

SELECT setval(pg_get_serial_sequence('t_akb_type', 'id'), coalesce(max(id), 0) + 1, false) FROM t_akb_type;
SELECT setval(pg_get_serial_sequence('t_model', 'id'), coalesce(max(id), 0) + 1, false) FROM t_model;
SELECT setval(pg_get_serial_sequence('t_method', 'id'), coalesce(max(id), 0) + 1, false) FROM t_method;
SELECT setval(pg_get_serial_sequence('t_stage', 'id'), coalesce(max(id), 0) + 1, false) FROM t_stage;
