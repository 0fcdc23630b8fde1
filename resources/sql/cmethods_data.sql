-- Shipped contents of the charger method library (cmethods).
-- Voltages and currents are rates: a method's voltage is the battery's nominal voltage (n_volt_rate 1),
-- its current a fraction of capacity (n_current_rate, the C-rate); stage values are fractions of those.
-- Lead-acid cells are 2.0 V nominal (2.40 V/cell = 1.2), nickel-cadmium cells 1.2 V (1.00 V/cell = 0.8333).

BEGIN;

INSERT INTO t_akb_type (id, c_name) VALUES
    (1, 'Автомобильные'),
    (2, 'Авиационные'),
    (3, 'Промышленные'),
    (4, 'Железнодорожные');

-- Model designations: cells, kind (СТ starter, САМ aviation lead-acid, НКБН/НК nickel-cadmium,
-- ТН traction, СН stationary, ГЛ valve-regulated monoblock) and capacity in A·h.
INSERT INTO t_model (id, id_type, c_name, n_voltage, n_capacity) VALUES
    (1, 1, '6СТ-55', 12, 55),
    (2, 1, '6СТ-60', 12, 60),
    (3, 1, '6СТ-66', 12, 66),
    (4, 1, '6СТ-75', 12, 75),
    (5, 1, '6СТ-90', 12, 90),
    (6, 1, '6СТ-132', 12, 132),
    (7, 1, '6СТ-190', 12, 190),
    (8, 1, '3СТ-215', 6, 215),
    (9, 2, '12САМ-28', 24, 28),
    (10, 2, '12САМ-32', 24, 32),
    (11, 2, '12САМ-55', 24, 55),
    (12, 2, '20НКБН-13', 24, 13),
    (13, 2, '20НКБН-25', 24, 25),
    (14, 2, '20НКБН-40', 24, 40),
    (15, 3, '12ТН-400', 24, 400),
    (16, 3, '18ТН-320', 36, 320),
    (17, 3, '24ТН-500', 48, 500),
    (18, 3, '40ТН-450', 80, 450),
    (19, 3, '24СН-300', 48, 300),
    (20, 3, '6ГЛ-100', 12, 100),
    (21, 3, '6ГЛ-200', 12, 200),
    (22, 3, '10НК-125', 12, 125),
    (23, 4, '26ТН-350', 52, 350),
    (24, 4, '32ТН-450', 64, 450),
    (25, 4, '48ТН-450', 96, 450),
    (26, 4, '20НК-200', 24, 200),
    (27, 4, '40НК-250', 48, 250),
    (28, 4, '90НК-300', 108, 300);

-- 1. Lead-acid: constant current 0.1C, then constant voltage 2.40 V/cell until the current falls to 0.02C; then float at 2.25 V/cell.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (1, 'Заряд IU 0,1C до 2,40 В/эл', 1, 0.1, 68400, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (1, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (1, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (1, 3, 1, 1.125, 0.2, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 45, 7200, NULL, NULL, 'Поддерживающий заряд 2,25 В/эл');

-- 2. Lead-acid, two-step constant current: 0.1C up to 2.40 V/cell, then 0.05C (limit 2.70 V/cell) until the voltage stops rising.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (2, 'Двухступенчатый заряд 0,1C/0,05C', 1, 0.1, 61200, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (2, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 21, 1.2, NULL, NULL, NULL, 45, 43200, NULL, NULL, 'Первая ступень 0,1C до 2,40 В/эл'),
    (2, 2, 1, 1.35, 0.5, NULL, NULL, NULL, NULL, 25, NULL, NULL, NULL, 0.0025, 45, 14400, NULL, NULL, 'Вторая ступень 0,05C до постоянства напряжения'),
    (2, 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, 2, 'Выдержка без тока, проверка состояния');

-- 3. Lead-acid boost charge: 0.3C with 2.40 V/cell limit to 80 % of capacity, then 0.1C/2.40 V/cell to 0.02C.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (3, 'Ускоренный заряд 0,3C', 1, 0.3, 25200, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (3, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 49, NULL, NULL, 0.8, NULL, 45, 10800, NULL, NULL, 'Ускоренный заряд 0,3C до 80 % ёмкости'),
    (3, 2, 1, 1.2, 0.3333, NULL, NULL, NULL, NULL, 19, NULL, 0.0667, NULL, NULL, 45, 14400, NULL, NULL, 'Дозаряд 0,1C при 2,40 В/эл до 0,02C');

-- 4. Flooded lead-acid equalising charge: full IU charge at 2.40 V/cell, rest, then 0.05C up to 2.65 V/cell for 3 h.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (4, 'Уравнительный заряд', 1, 0.1, 72000, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (4, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (4, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (4, 3, 1, 1.325, 0.5, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 45, 10800, NULL, NULL, 'Уравнительный заряд 0,05C до 2,65 В/эл');

-- 5. Starter battery capacity test at the 20 h rate: full charge, rest, 0.05C discharge to 1.75 V/cell with capacity measurement, recharge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (5, 'Контрольный разряд 20ч (0,05C)', 1, 0.05, 201600, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (5, 1, 1, 1.2, 2, NULL, NULL, NULL, NULL, 19, NULL, 0.4, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (5, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 7200, NULL, NULL, 'Выдержка без тока'),
    (5, 3, 2, NULL, NULL, 0.875, 1, NULL, NULL, 5, 0.875, NULL, NULL, NULL, NULL, 75600, NULL, 1, 'Разряд 0,05C до 1,75 В/эл, замер ёмкости'),
    (5, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (5, 5, 1, 1.2, 2, NULL, NULL, NULL, NULL, 19, NULL, 0.4, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C');

-- 6. Lead-acid training cycles (three): 0.1C discharge to 1.80 V/cell with capacity measurement, rest, IU charge at 2.40 V/cell.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (6, 'Тренировочный цикл 10ч', 1, 0.1, 313200, 3);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (6, 1, 2, NULL, NULL, 0.9, 1, NULL, NULL, 5, 0.9, NULL, NULL, NULL, NULL, 39600, NULL, 1, 'Разряд 0,1C до 1,80 В/эл, замер ёмкости'),
    (6, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (6, 3, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (6, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока');

-- 7. Recovery of a sulphated lead-acid battery: long charge at 0.02C (limit 2.50 V/cell) until the voltage stops rising, rest, then IU charge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (7, 'Десульфатирующий заряд 0,02C', 1, 0.02, 151200, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (7, 1, 1, 1.25, 1, NULL, NULL, NULL, NULL, 25, NULL, NULL, NULL, 0.0025, 40, 86400, NULL, NULL, 'Заряд малым током 0,02C до постоянства напряжения'),
    (7, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 7200, NULL, NULL, 'Выдержка без тока'),
    (7, 3, 1, 1.2, 5, NULL, NULL, NULL, NULL, 19, NULL, 1, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C');

-- 8. Pulse recovery charge for lead-acid: 10 s at 0.1C (limit 2.50 V/cell) alternating with 2 s discharge at 0.01C, then IU charge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (8, 'Импульсный восстановительный заряд', 1, 0.1, 66600, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (8, 1, 3, 1.25, 1, 0.875, 0.1, 10, 2, 25, NULL, NULL, NULL, 0.0025, 45, 36000, NULL, NULL, 'Импульсы: 10 с заряд 0,1C, 2 с разряд 0,01C'),
    (8, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 1800, NULL, NULL, 'Выдержка без тока'),
    (8, 3, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 28800, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C');

-- 9. Float charge of a charged lead-acid battery at 2.25 V/cell with the current limited to 0.05C.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (9, 'Поддерживающий заряд 2,25 В/эл', 1, 0.05, 86400, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (9, 1, 1, 1.125, 1, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 40, 86400, NULL, NULL, 'Поддерживающий заряд 2,25 В/эл');

-- 10. Lead-acid capacity test at the 10 h rate: full charge, rest, 0.1C discharge to 1.80 V/cell with capacity measurement, recharge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (10, 'Контрольный разряд 10ч (0,1C)', 1, 0.1, 165600, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (10, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (10, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 7200, NULL, NULL, 'Выдержка без тока'),
    (10, 3, 2, NULL, NULL, 0.9, 1, NULL, NULL, 5, 0.9, NULL, NULL, NULL, NULL, 39600, NULL, 1, 'Разряд 0,1C до 1,80 В/эл, замер ёмкости'),
    (10, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (10, 5, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C');

-- 11. Vented NiCd: discharge at 0.2C to 1.00 V/cell, rest, then constant current 0.1C for 16 h (160 % of capacity, limit 1.80 V/cell).
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (11, 'Заряд НК нормальный 0,1C', 1, 0.1, 86400, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (11, 1, 2, NULL, NULL, 0.8333, 2, NULL, NULL, 5, 0.8333, NULL, NULL, NULL, NULL, 21600, NULL, NULL, 'Предварительный разряд 0,2C до 1,00 В/эл'),
    (11, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (11, 3, 1, 1.5, 1, NULL, NULL, NULL, NULL, 49, NULL, NULL, 1.6, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C, 160 % ёмкости'),
    (11, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, 2, 'Выдержка без тока, проверка состояния');

-- 12. Vented NiCd accelerated charge: 0.2C to 120 % of capacity, then 0.1C for another 20 %.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (12, 'Заряд НК ускоренный 0,2C', 1, 0.2, 32400, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (12, 1, 1, 1.5, 1, NULL, NULL, NULL, NULL, 49, NULL, NULL, 1.2, NULL, 45, 23400, NULL, NULL, 'Заряд 0,2C, 120 % ёмкости'),
    (12, 2, 1, 1.5, 0.5, NULL, NULL, NULL, NULL, 49, NULL, NULL, 0.2, NULL, 45, 9000, NULL, NULL, 'Дозаряд 0,1C, 20 % ёмкости');

-- 13. Vented NiCd two-level constant potential charge: 0.2C limited at 1.55 V/cell down to 0.02C, then 0.05C at 1.65 V/cell for 2 h.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (13, 'Заряд НК IU 1,55 В/эл', 1, 0.2, 36000, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (13, 1, 1, 1.2917, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.1, NULL, NULL, 45, 28800, NULL, NULL, 'Заряд 0,2C при 1,55 В/эл до 0,02C'),
    (13, 2, 1, 1.375, 0.25, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 45, 7200, NULL, NULL, 'Дозаряд 0,05C при 1,65 В/эл');

-- 14. NiCd capacity test at the 5 h rate: 0.1C charge for 16 h, rest, 0.2C discharge to 1.00 V/cell (any cell 1.00 V) measuring capacity, recharge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (14, 'Контрольный разряд НК 5ч (0,2C)', 1, 0.2, 142200, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (14, 1, 1, 1.5, 0.5, NULL, NULL, NULL, NULL, 49, NULL, NULL, 1.6, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C, 160 % ёмкости'),
    (14, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (14, 3, 2, NULL, NULL, 0.8333, 1, NULL, NULL, 69, 0.8333, NULL, NULL, NULL, NULL, 19800, 1, 1, 'Разряд 0,2C до 1,00 В/эл, замер ёмкости'),
    (14, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (14, 5, 1, 1.5, 0.5, NULL, NULL, NULL, NULL, 49, NULL, NULL, 1.6, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C, 160 % ёмкости');

-- 15. NiCd training cycles (two): 0.2C discharge to 1.00 V/cell with capacity measurement, rest, 0.1C charge for 16 h.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (15, 'Тренировочный цикл НК', 1, 0.2, 169200, 2);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (15, 1, 2, NULL, NULL, 0.8333, 1, NULL, NULL, 5, 0.8333, NULL, NULL, NULL, NULL, 19800, NULL, 1, 'Разряд 0,2C до 1,00 В/эл, замер ёмкости'),
    (15, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (15, 3, 1, 1.5, 0.5, NULL, NULL, NULL, NULL, 49, NULL, NULL, 1.6, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C, 160 % ёмкости'),
    (15, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока');

-- 16. Reconditioning of aviation NiCd: 0.1C discharge to 1.00 V/cell, then 0.05C down to 0.20 V/cell, long rest, 0.1C charge to 160 %.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (16, 'Восстановление НК глубоким разрядом', 1, 0.1, 140400, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (16, 1, 2, NULL, NULL, 0.8333, 1, NULL, NULL, 5, 0.8333, NULL, NULL, NULL, NULL, 39600, NULL, NULL, 'Разряд 0,1C до 1,00 В/эл'),
    (16, 2, 2, NULL, NULL, 0.1667, 0.5, NULL, NULL, 5, 0.1667, NULL, NULL, NULL, NULL, 28800, NULL, NULL, 'Глубокий разряд 0,05C до 0,20 В/эл'),
    (16, 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 14400, NULL, NULL, 'Выдержка без тока'),
    (16, 4, 1, 1.5, 1, NULL, NULL, NULL, NULL, 49, NULL, NULL, 1.6, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C, 160 % ёмкости');

-- 17. Pulse charge of NiCd: 20 s at 0.2C alternating with 1 s discharge at 0.05C until the voltage stops rising, then 0.05C top-up.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (17, 'Импульсный заряд НК', 1, 0.2, 39600, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (17, 1, 3, 1.5, 1, 0.8333, 0.25, 20, 1, 57, NULL, NULL, 1.4, 0.0025, 45, 28800, NULL, NULL, 'Импульсы: 20 с заряд 0,2C, 1 с разряд 0,05C'),
    (17, 2, 1, 1.5, 0.25, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 45, 7200, NULL, NULL, 'Дозаряд 0,05C'),
    (17, 3, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, 2, 'Выдержка без тока, проверка состояния');

-- 18. NiCd is stored discharged: 0.2C discharge to 1.00 V/cell.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (18, 'Подготовка НК к хранению', 1, 0.2, 21600, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (18, 1, 2, NULL, NULL, 0.8333, 1, NULL, NULL, 5, 0.8333, NULL, NULL, NULL, NULL, 21600, NULL, NULL, 'Разряд 0,2C до 1,00 В/эл');

-- 19. Traction lead-acid IUIa charge: 0.2C to 2.40 V/cell, constant 2.40 V/cell down to 0.05C, then 0.04C (limit 2.65 V/cell) for up to 4 h.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (19, 'Заряд тяговой АКБ IUIa', 1, 0.2, 61200, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (19, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 21, 1.2, NULL, NULL, NULL, 50, 28800, NULL, NULL, 'Заряд 0,2C до 2,40 В/эл'),
    (19, 2, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.25, NULL, NULL, 50, 14400, NULL, NULL, 'Заряд при 2,40 В/эл до 0,05C'),
    (19, 3, 1, 1.325, 0.2, NULL, NULL, NULL, NULL, 25, NULL, NULL, NULL, 0.0025, 55, 14400, NULL, NULL, 'Дозаряд 0,04C до 2,65 В/эл'),
    (19, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, 2, 'Выдержка без тока, проверка состояния');

-- 20. Traction battery capacity test at the 5 h rate: full charge, rest, 0.2C discharge to 1.70 V/cell with capacity measurement, recharge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (20, 'Контрольный разряд 5ч (0,2C)', 1, 0.2, 102600, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (20, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.25, NULL, NULL, 50, 36000, NULL, NULL, 'Заряд 0,2C при 2,40 В/эл до 0,05C'),
    (20, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 7200, NULL, NULL, 'Выдержка без тока'),
    (20, 3, 2, NULL, NULL, 0.85, 1, NULL, NULL, 5, 0.85, NULL, NULL, NULL, NULL, 19800, NULL, 1, 'Разряд 0,2C до 1,70 В/эл, замер ёмкости'),
    (20, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (20, 5, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.25, NULL, NULL, 50, 36000, NULL, NULL, 'Заряд 0,2C при 2,40 В/эл до 0,05C');

-- 21. Deeply discharged lead-acid: 0.02C until the voltage recovers to 2.10 V/cell, then IU charge at 0.1C/2.40 V/cell, then 0.05C finishing charge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (21, 'Заряд глубоко разряженной АКБ', 1, 0.1, 100800, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (21, 1, 1, 1.05, 0.2, NULL, NULL, NULL, NULL, 21, 1.05, NULL, NULL, NULL, 40, 36000, NULL, NULL, 'Предзаряд 0,02C до 2,10 В/эл'),
    (21, 2, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.2, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (21, 3, 1, 1.325, 0.5, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 45, 7200, NULL, NULL, 'Дозаряд 0,05C до 2,65 В/эл');

-- 22. Valve-regulated lead-acid (cyclic use): 0.1C with 2.40 V/cell until the current falls to 0.01C, then float at 2.27 V/cell.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (22, 'Заряд герметичной АКБ IU 2,40 В/эл', 1, 0.1, 72000, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (22, 1, 1, 1.2, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.1, NULL, NULL, 40, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,01C'),
    (22, 2, 1, 1.135, 1, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 40, 14400, NULL, NULL, 'Поддерживающий заряд 2,27 В/эл');

-- 23. Stationary lead-acid boost charge at 2.35 V/cell (0.1C limit) to 0.01C, then float at 2.23 V/cell.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (23, 'Заряд стационарной АКБ 2,35 В/эл', 1, 0.1, 115200, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (23, 1, 1, 1.175, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.1, NULL, NULL, 40, 86400, NULL, NULL, 'Заряд 0,1C при 2,35 В/эл до 0,01C'),
    (23, 2, 1, 1.115, 0.5, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, 40, 28800, NULL, NULL, 'Поддерживающий заряд 2,23 В/эл');

-- 24. Locomotive starter battery check at the 3 h rate: 0.25C discharge to 1.75 V/cell with capacity measurement, rest, IU recharge.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (24, 'Контрольный разряд 3ч (0,25C)', 1, 0.25, 77400, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (24, 1, 2, NULL, NULL, 0.875, 1, NULL, NULL, 5, 0.875, NULL, NULL, NULL, NULL, 12600, NULL, 1, 'Разряд 0,25C до 1,75 В/эл, замер ёмкости'),
    (24, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, NULL, 'Выдержка без тока'),
    (24, 3, 1, 1.2, 0.4, NULL, NULL, NULL, NULL, 19, NULL, 0.08, NULL, NULL, 45, 57600, NULL, NULL, 'Заряд 0,1C до 2,40 В/эл, окончание по току 0,02C'),
    (24, 4, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, 2, 'Выдержка без тока, проверка состояния');

-- 25. NiCd on-board style constant potential charge at 1.45 V/cell with a 0.2C limit until the current falls to 0.01C.
INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) VALUES
    (25, 'Заряд НК при 1,45 В/эл', 1, 0.2, 46800, 1);
INSERT INTO t_stage (id_method, n_pos, id_type, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, n_finish_cell_volt, n_stage_flags, st_descript) VALUES
    (25, 1, 1, 1.2083, 1, NULL, NULL, NULL, NULL, 19, NULL, 0.05, NULL, NULL, 45, 43200, NULL, NULL, 'Заряд при 1,45 В/эл, ток до 0,2C, окончание по току 0,01C'),
    (25, 2, 0, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, 3600, NULL, 2, 'Выдержка без тока, проверка состояния');

-- Which methods each kind of battery is offered.
-- lead-acid starter batteries
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (1, 2, 3, 4, 5, 6, 7, 8) AND me.id IN (1, 2, 3, 5, 6, 7, 8);
-- aviation lead-acid
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (9, 10, 11) AND me.id IN (1, 2, 6, 9, 10);
-- aviation nickel-cadmium
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (12, 13, 14) AND me.id IN (11, 12, 13, 14, 15, 16, 17, 18);
-- traction lead-acid
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (15, 16, 17, 18) AND me.id IN (4, 7, 19, 20, 21);
-- stationary flooded lead-acid
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (19) AND me.id IN (4, 9, 10, 23);
-- valve-regulated lead-acid
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (20, 21) AND me.id IN (9, 10, 22, 23);
-- industrial nickel-cadmium
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (22) AND me.id IN (11, 12, 13, 14, 15, 17, 25);
-- railway lead-acid
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (23, 24, 25) AND me.id IN (1, 4, 19, 20, 24);
-- railway nickel-cadmium
INSERT INTO tl_model_method (id_model, id_method)
    SELECT mo.id, me.id FROM t_model mo, t_method me
    WHERE mo.id IN (26, 27, 28) AND me.id IN (11, 13, 14, 25);

COMMIT;
