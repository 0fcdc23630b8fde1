#pragma once
// The report store browser: operators, battery types and serial numbers, and the reports of the chosen battery
// over a period, shown, deleted or opened in the report dialog.
#include "csvwriter.h"
#include "reportdatabase.h"
#include "reportdetailsmodel.h"
#include "ui_reportcommon.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QSqlQueryModel;

class ReportCommon : public QWidget
{
    Q_OBJECT
public:
    explicit ReportCommon(QWidget *parent = nullptr);
    ~ReportCommon() override;

    // The list of the last read_reports(), null before the first.
    QSqlQueryModel *report_list() const { return list_model; }
    ReportDetailsModel *report_details() const { return details_model; }

public slots:
    void read_reports();
    // The operators', types' and numbers' lists read again (rows added on another station appear), keeping the
    // rows chosen where they are still listed, then the reports.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void users_btn_clicked();
    void types_btn_clicked();
    void numbers_btn_clicked();
    void type_row_changed(const QModelIndex &current);
    void number_row_changed(const QModelIndex &current);
    void report_row_changed(const QModelIndex &current);
    void switch_pages(bool checked);
    void showReport();
    void deleteReport();
    void exportReport();
    void updateReportButtons();
    void show_deleted(bool shown);
    void restore_clicked();
    void update_restore_buttons();

private:
    qint64 current_report_id() const;
    // The hint over the lists while they are shown from the copy of a server that is away.
    void update_copy_hint();
    // The battery history button and the offer of the method library's models as types.
    void add_verdict_tools();
    void open_history();
    void add_library_types();

public:
    // Writes the chosen report as CSV; false without one.
    bool export_current(QIODevice *device, runlog::csv_dialect dialect);

private:

    Ui::ReportCommon ui;
    ReportDatabase store;
    ReportListModel *list_model = nullptr;
    ReportDetailsModel *details_model = nullptr;
    QToolButton *export_button = nullptr;
    // Rows marked deleted are listed (greyed) and can be restored while this is checked.
    QCheckBox *deleted_box = nullptr;
    QToolButton *restore_user = nullptr;
    QToolButton *restore_type = nullptr;
    QToolButton *restore_number = nullptr;
    QLabel *copy_hint = nullptr;
    // Set while refresh() puts the chosen rows back: the row changes it makes read nothing by themselves.
    bool refreshing = false;
};
