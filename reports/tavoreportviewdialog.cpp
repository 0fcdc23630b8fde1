/*
 * Renders one stored report, chosen by its id, as an HTML document with an optional stage chart.
 * Setting the id or clicking the details box runs the same read: header and verdict first, then
 * stages and sensor series if details are on. The resulting document is kept in a member, so
 * saving uses the text that was last rendered without querying the store again.
 */
#include "tavoreportviewdialog.h"

#include "reportchart.h"
#include "reportdocument.h"
#include "reportfiles.h"
#include "reportqueries.h"
#include "reportverdicts.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCursor>

#include <cmath>

TavoReportViewDialog::TavoReportViewDialog(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    // The chart works on a view that setupUi creates, so this has to follow it.
    chart_ = std::make_unique<ReportChart>(ui.chartView);
    resize(800, 600);
    setWindowState(windowState() | Qt::WindowMaximized);
    connect(ui.tbSaveHtml, &QPushButton::clicked, this, &TavoReportViewDialog::save_report);
    connect(ui.tbSavePdf, &QPushButton::clicked, this, &TavoReportViewDialog::save_report);
    // The clicked signal comes from the user's action, so a setChecked call in code would not
    // render the report again.
    connect(ui.cb_report_details, &QCheckBox::clicked, this, &TavoReportViewDialog::openReportFromBase);
}

TavoReportViewDialog::~TavoReportViewDialog() = default;

void TavoReportViewDialog::set_report_id(qint64 id)
{
    report_id = id;
    ui.cb_report_details->setEnabled(true);
    ui.cb_report_details->show();
    openReportFromBase();
}

void TavoReportViewDialog::save_report()
{
    // The flag is true for the HTML button; a call made outside a signal has a null sender and so
    // gives false.
    report_files::save_from(this, sender() == ui.tbSaveHtml, ui.result_text, document_, ui.chartView);
}

void TavoReportViewDialog::openReportFromBase()
{
    // The id is -1 until set_report_id runs, so there is nothing to read yet.
    if (report_id <= 0)
        return;
    const bool details = ui.cb_report_details->isChecked();
    ui.chartView->setVisible(details);
    QSqlDatabase db = store.database();
    if (!db.isOpen())
        return;

    QSqlQuery header(db);
    if (!header.prepare(report_sql::report_header()))
        return;
    header.bindValue(QStringLiteral(":id"), report_id);
    if (!header.exec() || header.record().isEmpty())
        return;
    // A missing row does not stop the rendering: field() then yields null values, which become
    // empty text and zeros, and the verdict is marked absent.
    const bool found = header.next();
    const auto field = [&](const char *name) { return found ? header.value(QLatin1String(name)) : QVariant(); };

    report_doc::head head;
    head.title = report_doc::title("TavoReportViewDialog", field("dtm").toDateTime().date());
    head.type = field("akb_type").toString();
    head.number = field("akb_number").toString();
    head.maker = field("short_fio").toString();
    const double capacity = field("total_capacity").toDouble();
    // A null or zero total counts as no capacity; the tolerance covers floating-point residue.
    head.has_capacity = std::fabs(capacity) > 1e-12;
    head.capacity = capacity;
    // Whole mA·h: older stores may hold a floating-point residue in place of a zero total.
    head.energy = double(std::llround(field("total_energy").toDouble() * 1000.0)) / 1000.0;
    head.seconds = field("total_duration").toLongLong();
    head.has_verdict = found;
    head.verdict = report_verdicts::read_verdict(db, report_id).verdict;

    QVector<report_doc::stage_row> stages;
    tavo::result_series_list_t series;
    if (details) {
        QSqlQuery q(db);
        // A failed prepare leaves the previous document on screen, while a failed exec goes on
        // with an empty list.
        if (!q.prepare(report_sql::report_stages()))
            return;
        q.bindValue(QStringLiteral(":id"), report_id);
        if (q.exec()) {
            // Values are read by position, so the column order of the stages query must match this
            // call.
            while (q.next())
                stages << report_doc::stored_stage(q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toDouble(),
                    q.value(3).toDouble(), q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble());
        }
        QSqlQuery s(db);
        if (!s.prepare(report_sql::report_sensors()))
            return;
        s.bindValue(QStringLiteral(":id"), report_id);
        QVector<report_doc::stored_sensor> rows;
        if (s.exec()) {
            while (s.next())
                rows.append({ s.value(0).toInt(), s.value(2).toDouble(), s.value(3).toDouble() });
        }
        series = report_doc::regroup(rows);
        chart_->fill(stages);
    }
    document_ = report_doc::document("TavoReportViewDialog", head, details, stages, series);
    ui.result_text->setHtml(document_);
    ui.result_text->moveCursor(QTextCursor::Start);
}
