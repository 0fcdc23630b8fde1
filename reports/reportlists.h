#pragma once
// The report store's reference lists put into table views, with their bookkeeping columns hidden.
class ReportDatabase;
class QTableView;

namespace report_lists {

void show_users(ReportDatabase &store, QTableView *view);
void show_types(ReportDatabase &store, QTableView *view);
void show_numbers(ReportDatabase &store, QTableView *view);

} // namespace report_lists
