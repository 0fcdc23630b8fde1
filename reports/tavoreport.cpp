#include "tavoreport.h"

#include "methodname.h"
#include "param_code.h"
#include "reportchart.h"
#include "reportdesktop.h"
#include "reportdocument.h"
#include "reportfiles.h"
#include "reportoutboxdrain.h"
#include "runbatterypick.h"
#include "runlogpath.h"
#include "runreader.h"
#include "tavoconnectivity.h"

#include <QDate>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTextCursor>

namespace {
// Shared by every report view: the series number asked for last and the requests left for it.
quint8 asked_series = 0;
quint8 attempts_left = 10;

const QString maker_placeholder = QString(34, QLatin1Char('_'));
const QString battery_placeholder = QString(16, QLatin1Char('_'));
} // namespace

TavoReport::TavoReport(QWidget *parent)
    : TavoChannelWidget(parent)
{
    ui.setupUi(this);
    chart_ = std::make_unique<ReportChart>(ui.chartView);
    sensor_timer.setInterval(1000);

    connect(ui.tbSavePdf, &QPushButton::clicked, this, &TavoReport::save_report);
    connect(ui.tbSaveHtml, &QPushButton::clicked, this, &TavoReport::save_report);
    connect(ui.tbSaveSql, &QPushButton::clicked, this, &TavoReport::save_report_sql);
    connect(ui.cb_report_details, &QCheckBox::clicked, this, &TavoReport::gen_result_report);
    connect(ui.ed_report_maker, &QComboBox::currentTextChanged, this, &TavoReport::gen_result_report);
    connect(ui.ed_akb_type, qOverload<int>(&QComboBox::currentIndexChanged), this, &TavoReport::akb_type_changed);
    connect(ui.ed_akb_number, &QComboBox::currentTextChanged, this, &TavoReport::gen_result_report);
    connect(&sensor_timer, &QTimer::timeout, this, &TavoReport::getSensors);
    add_history_button();
}

TavoReport::~TavoReport()
{
    // The lists let go of the store's models before the store may release them.
    ui.ed_report_maker->setModel(new QStandardItemModel(ui.ed_report_maker));
    ui.ed_akb_type->setModel(new QStandardItemModel(ui.ed_akb_type));
    ui.ed_akb_number->setModel(new QStandardItemModel(ui.ed_akb_number));
    // Their statements go before the store may close the connection they run on.
    delete users_;
    delete types_;
    delete numbers_;
    drop_source();
}

void TavoReport::set_timing(int sensor_ms)
{
    sensor_timer.setInterval(sensor_ms);
}

void TavoReport::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    // On the server they are made while it is away too: then from the copy last read from it.
    if (!users_) {
        users_ = store.own_users_model(this);
        types_ = store.own_types_model(this);
        numbers_ = store.own_numbers_model(this);
    }
    if (users_ && ui.ed_report_maker->model() != users_) {
        QSignalBlocker block_type(ui.ed_akb_type);
        ui.ed_report_maker->setModel(users_);
        ui.ed_report_maker->setModelColumn(users_->fieldIndex(QStringLiteral("short_fio")));
        ui.ed_akb_type->setModel(types_);
        ui.ed_akb_type->setModelColumn(types_->fieldIndex(QStringLiteral("name")));
        ui.ed_akb_number->setModel(numbers_);
        ui.ed_akb_number->setModelColumn(numbers_->fieldIndex(QStringLiteral("serial_number")));
    }
    setEnabled(true);
    pick_run_battery(ui.ed_akb_type, ui.ed_akb_number, RunBatteries::of_run(m_source, m_channel));
    // The verdict needs to know how the run ended.
    m_source->add_poll_code(m_channel, tavo::param_mode);
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoReport::clear_controls()
{
    setEnabled(false);
    sensor_timer.stop();
    run_end = QDateTime();
    run_method.clear();
    results.clear();
    series.clear();
    ui.result_text->clear();
    document_.clear();
    chart_->clear();
    ui.tbSavePdf->setEnabled(false);
    ui.tbSaveHtml->setEnabled(false);
}

void TavoReport::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    if (m_source && channel == m_channel) {
        if (params.contains(tavo::param_results)) {
            look_up_run();
            start_from_method_model();
            // The battery the run took is more exact than its method's model.
            pick_run_battery(ui.ed_akb_type, ui.ed_akb_number, RunBatteries::of_run(m_source, m_channel));
            gen_result_report();
            getSensors();
            fill_chart();
        }
        if (params.contains(tavo::param_result_series)) {
            gen_result_report();
            getSensors();
        }
        if (params.contains(tavo::param_mode) && !params.contains(tavo::param_results) && !results.empty())
            gen_result_report();
    }
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoReport::channel_session(uint channel)
{
    // A session opening behind another page waits for this one to be shown. The end of a method needs no request
    // from here: the connection asks for its results itself when the channel stops.
    if (channel == m_channel && isVisible())
        request_results();
}

void TavoReport::request_results()
{
    if (m_source && m_channel != 0 && (m_source->session_value(m_channel) & 0xFF) != 0)
        m_source->request_param(m_channel, tavo::param_results);
}

void TavoReport::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    if (!m_source || m_channel == 0)
        return;
    refresh_lists();
    // Lists shown from the copy while the server was away are read from it again as soon as it takes reports.
    if (!drain_watched_) {
        if (ReportOutboxDrain *drain = ReportOutboxDrain::instance()) {
            drain_watched_ = true;
            connect(drain, &ReportOutboxDrain::pass_finished, this, [this](int, int, bool server_away) {
                if (!server_away && ReportDatabase::from_copy(users_))
                    refresh_lists();
            });
        }
    }
    // Results already held are the last method's: the connection fetches them anew whenever a method ends, and a
    // request would only empty them for a while.
    if (m_source->result_records(m_channel).empty())
        request_results();
}

void TavoReport::refresh_lists()
{
    if (!users_)
        return;
    const qint64 user = ReportDatabase::row_id(users_, ui.ed_report_maker->currentIndex());
    const qint64 type = ReportDatabase::row_id(types_, ui.ed_akb_type->currentIndex());
    const qint64 number = ReportDatabase::row_id(numbers_, ui.ed_akb_number->currentIndex());
    const auto row_of = [](const QSqlTableModel *model, qint64 id) {
        for (int r = 0; id > 0 && r < model->rowCount(); ++r) {
            if (ReportDatabase::row_id(model, r) == id)
                return r;
        }
        return -1;
    };
    {
        const QSignalBlocker block_maker(ui.ed_report_maker);
        const QSignalBlocker block_type(ui.ed_akb_type);
        const QSignalBlocker block_number(ui.ed_akb_number);
        users_->select();
        types_->select();
        // Columns learnt only now (started with the server away and no copy of the lists yet).
        ui.ed_report_maker->setModelColumn(users_->fieldIndex(QStringLiteral("short_fio")));
        ui.ed_akb_type->setModelColumn(types_->fieldIndex(QStringLiteral("name")));
        ui.ed_report_maker->setCurrentIndex(row_of(users_, user));
        const int type_row = row_of(types_, type);
        ui.ed_akb_type->setCurrentIndex(type_row);
        // One that was marked deleted meanwhile is no longer offered: nothing is chosen in its place.
        ReportDatabase::filter_numbers(numbers_, ReportDatabase::row_id(types_, type_row), true);
        ui.ed_akb_number->setModelColumn(numbers_->fieldIndex(QStringLiteral("serial_number")));
        ui.ed_akb_number->setCurrentIndex(row_of(numbers_, number));
    }
    gen_result_report();
}

void TavoReport::look_up_run()
{
    run_end = QDateTime();
    run_method.clear();
    if (!m_source || m_channel == 0)
        return;
    runlog::RunReader reader(runlog::runlog_path());
    const runlog::run_info run = reader.last_run(m_source->name(), m_channel);
    if (run.id != 0) {
        if (run.ended > 0)
            run_end = QDateTime::fromMSecsSinceEpoch(run.ended);
        run_method = run.method_name;
    }
    // Without a run log (or before it knew the method), the method the module holds.
    if (run_method.isEmpty())
        run_method = tavo::method_name(m_source->channel_method(m_channel).method);
}

void TavoReport::getSensors()
{
    if (!m_source || m_channel == 0 || series.size() >= results.size()) {
        sensor_timer.stop();
        return;
    }
    const quint8 next = quint8(series.size() + 1);
    if (next != asked_series) {
        asked_series = next;
        attempts_left = 10;
    }
    m_source->write_param(m_channel, tavo::param_result_series, QByteArray(1, char(next)));
    if (!sensor_timer.isActive())
        sensor_timer.start();
    if (--attempts_left == 0) {
        sensor_timer.stop();
        asked_series = 0;
    }
}

void TavoReport::gen_result_report()
{
    if (!m_source || m_channel == 0)
        return;
    results = m_source->result_records(m_channel);
    series = m_source->result_series(m_channel);
    if (results.empty()) {
        ui.tbSavePdf->setEnabled(false);
        ui.tbSaveHtml->setEnabled(false);
        ui.tbSaveSql->setEnabled(false);
        ui.result_text->clear();
        document_.clear();
        return;
    }
    if (ui.ed_akb_number->count() == 0 && ui.ed_akb_type->count() != 0)
        akb_type_changed(ui.ed_akb_type->currentIndex());

    ui.tbSavePdf->setEnabled(true);
    ui.tbSaveHtml->setEnabled(true);
    ui.tbSaveSql->setEnabled(ui.ed_report_maker->currentIndex() >= 0 && ui.ed_akb_number->currentIndex() >= 0);

    const bool details = ui.cb_report_details->isChecked();
    const QVector<report_doc::stage_row> stages = report_doc::stage_rows(results);
    report_doc::head head;
    // The day the run ended, not the day it is looked at; today only while the run log has no end for it.
    head.title = report_doc::title("TavoReport", run_end.isValid() ? run_end.date() : QDate::currentDate());
    head.method = run_method;
    head.channel = m_source->name().isEmpty() ? QString::number(m_channel) : channel_name(m_channel);
    head.maker = ui.ed_report_maker->currentText();
    head.type = ui.ed_akb_type->currentText();
    head.number = ui.ed_akb_number->currentText();
    if (head.maker.isEmpty())
        head.maker = maker_placeholder;
    if (head.type.isEmpty())
        head.type = battery_placeholder;
    if (head.number.isEmpty())
        head.number = battery_placeholder;
    report_doc::add_totals(head, stages);
    head.has_verdict = true;
    head.verdict = live_verdict();
    document_ = report_doc::document("TavoReport", head, details, stages, series);
    ui.result_text->setHtml(document_);
    ui.result_text->moveCursor(QTextCursor::Start);
    ui.chartView->setVisible(details);
}

void TavoReport::fill_chart()
{
    if (m_source && m_channel != 0)
        chart_->fill(report_doc::stage_rows(m_source->result_records(m_channel)));
}

void TavoReport::akb_type_changed(int idx)
{
    const qint64 type = ReportDatabase::row_id(types_, idx);
    if (!ReportDatabase::filter_numbers(numbers_, type, true))
        return;
    // A list made while the server was away knows its columns only once read (from the copy).
    ui.ed_akb_number->setModelColumn(numbers_->fieldIndex(QStringLiteral("serial_number")));
    if (ui.ed_akb_number->count() > 0)
        ui.ed_akb_number->setCurrentIndex(0);
}

void TavoReport::save_report()
{
    report_files::save_from(this, sender() == ui.tbSaveHtml, ui.result_text, document_, ui.chartView);
}

void TavoReport::save_report_sql()
{
    if (results.empty())
        return;
    const QString title = tr("Сохранение отчета в БД");
    // The rows of the lists shown here: what is on screen is what is stored.
    const qint64 user = ReportDatabase::row_id(users_, ui.ed_report_maker->currentIndex());
    const qint64 battery = ReportDatabase::row_id(numbers_, ui.ed_akb_number->currentIndex());
    if (user <= 0 || battery <= 0) {
        ReportDesktop::instance().inform(
            this, title, tr("Выберите ответственного и номер АКБ: без них отчет не сохраняется"));
        return;
    }
    outbox_report report;
    report.user_id = user;
    report.battery_id = battery;
    report.serial = ui.ed_akb_number->currentText();
    const ReportDatabase::run_facts run = run_facts();
    report.method = run.method;
    report.stopped_early = run.stopped_early;
    report.made = QDateTime::currentDateTime();
    report.results = results;
    report.series = series;
    switch (deliver_report(store, report)) {
    case report_delivery::stored:
        ReportDesktop::instance().inform(this, title, tr("Отчет успешно сохранен"));
        break;
    case report_delivery::kept:
        ReportDesktop::instance().inform(this, title,
            tr("Сервер недоступен. Отчет сохранен на этой станции и будет отправлен на сервер, когда связь "
               "восстановится"));
        break;
    case report_delivery::failed:
        ReportDesktop::instance().inform(this, title, tr("Не удалось сохранить"));
        break;
    }
}
