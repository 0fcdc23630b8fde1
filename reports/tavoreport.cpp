#include "tavoreport.h"

#include "param_code.h"
#include "reportchart.h"
#include "reportdesktop.h"
#include "reportdocument.h"
#include "reportfiles.h"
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
    retry_timer.setInterval(1000);
    retry_timer.setSingleShot(true);

    connect(ui.tbSavePdf, &QPushButton::clicked, this, &TavoReport::save_report);
    connect(ui.tbSaveHtml, &QPushButton::clicked, this, &TavoReport::save_report);
    connect(ui.tbSaveSql, &QPushButton::clicked, this, &TavoReport::save_report_sql);
    connect(ui.cb_report_details, &QCheckBox::clicked, this, &TavoReport::gen_result_report);
    connect(ui.ed_report_maker, &QComboBox::currentTextChanged, this, &TavoReport::gen_result_report);
    connect(ui.ed_akb_type, qOverload<int>(&QComboBox::currentIndexChanged), this, &TavoReport::akb_type_changed);
    connect(ui.ed_akb_number, &QComboBox::currentTextChanged, this, &TavoReport::gen_result_report);
    connect(&sensor_timer, &QTimer::timeout, this, &TavoReport::getSensors);
    // Asks again only while the results are still missing: each request empties the channel's results and series.
    connect(&retry_timer, &QTimer::timeout, this, [this] {
        if (m_source && m_channel != 0 && m_source->result_records(m_channel).empty())
            channel_session(m_channel);
    });
    add_history_button();
}

TavoReport::~TavoReport()
{
    // The lists let go of the store's models before the store may release them.
    ui.ed_report_maker->setModel(new QStandardItemModel(ui.ed_report_maker));
    ui.ed_akb_type->setModel(new QStandardItemModel(ui.ed_akb_type));
    ui.ed_akb_number->setModel(new QStandardItemModel(ui.ed_akb_number));
    drop_source();
}

void TavoReport::set_timing(int sensor_ms, int retry_ms)
{
    sensor_timer.setInterval(sensor_ms);
    retry_timer.setInterval(retry_ms);
}

void TavoReport::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    QSqlTableModel *users = store.users_model();
    if (users && ui.ed_report_maker->model() != users) {
        QSignalBlocker block_type(ui.ed_akb_type);
        ui.ed_report_maker->setModel(users);
        ui.ed_report_maker->setModelColumn(store.short_fio_column());
        ui.ed_akb_type->setModel(store.types_model());
        ui.ed_akb_type->setModelColumn(store.type_name_column());
        ui.ed_akb_number->setModel(store.numbers_model());
        ui.ed_akb_number->setModelColumn(store.serial_column());
    }
    setEnabled(true);
    // The verdict needs to know how the run ended.
    m_source->add_poll_code(m_channel, tavo::param_mode);
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoReport::clear_controls()
{
    setEnabled(false);
    sensor_timer.stop();
    retry_timer.stop();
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
            start_from_method_model();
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
    if (!m_source || m_channel == 0 || channel != m_channel)
        return;
    if ((m_source->session_value(m_channel) & 0xFF) != 0)
        m_source->request_param(m_channel, tavo::param_results);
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
        retry_timer.start();
        return;
    }
    retry_timer.stop();
    if (ui.ed_akb_number->count() == 0 && ui.ed_akb_type->count() != 0)
        akb_type_changed(ui.ed_akb_type->currentIndex());

    ui.tbSavePdf->setEnabled(true);
    ui.tbSaveHtml->setEnabled(true);
    ui.tbSaveSql->setEnabled(ui.ed_report_maker->currentIndex() >= 0 && ui.ed_akb_number->currentIndex() >= 0);

    const bool details = ui.cb_report_details->isChecked();
    const QVector<report_doc::stage_row> stages = report_doc::stage_rows(results);
    report_doc::head head;
    head.title = report_doc::title("TavoReport", QDate::currentDate());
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
    const qint64 type = ReportDatabase::row_id(store.types_model(), idx);
    if (store.filter_numbers(type, true) && ui.ed_akb_number->count() > 0)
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
    const qint64 user = ReportDatabase::row_id(store.users_model(), ui.ed_report_maker->currentIndex());
    const qint64 battery = ReportDatabase::row_id(store.numbers_model(), ui.ed_akb_number->currentIndex());
    if (user <= 0 || battery <= 0) {
        ReportDesktop::instance().inform(
            this, title, tr("Выберите ответственного и номер АКБ: без них отчет не сохраняется"));
        return;
    }
    const bool stored = store.store_report(user, battery, results, series, run_facts());
    ReportDesktop::instance().inform(this, title, stored ? tr("Отчет успешно сохранен") : tr("Не удалось сохранить"));
}
