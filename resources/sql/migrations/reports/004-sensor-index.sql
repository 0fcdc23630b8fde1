-- A report's sensor rows are read (report dialog, CSV) and removed by the report's id; without an index each of
-- those reads the sensor rows of every report in the store, thousands per report.

CREATE INDEX IF NOT EXISTS report_sensors_idx ON treport_details_sensors (id_report);
