/*
 * Shows the services of one battery as a table and a chart, and saves them as CSV. A typed or
 * scanned number goes through show_serial, which finds the battery's id and hands it to
 * show_battery; a pick in the list goes to show_battery directly. That method loads the battery,
 * its entries and its threshold into members and then calls fill_table and fill_chart, which read
 * those members and not the database, so they must be set first. The CSV is written from the same
 * members and therefore holds the services on screen, not ones added since.
 */
#include "batteryhistorydialog.h"

#include "csvsavedialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

QT_CHARTS_USE_NAMESPACE

namespace {
// The table, the chart and the CSV decide here whether a share of nominal exists. Without a
// measured capacity or a nominal above zero the table shows dashes, the chart has no point and the
// CSV writer is given NaN.
bool has_percent(const battery_verdict::verdict_t &v)
{
    return v.has_capacity && v.nominal > 0;
}

// An invalid date gives an empty string, so such a service keeps its row with a blank date.
QString date_text(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}
} // namespace

// The dialog opens without a battery: the fills at the end run on empty entries, which greys the
// CSV button and draws an empty chart with the default threshold.
BatteryHistoryDialog::BatteryHistoryDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BatteryHistoryDialog"));
    setWindowTitle(tr("История АКБ"));

    auto *find_row = new QHBoxLayout;
    find_row->addWidget(new QLabel(tr("Номер АКБ"), this));
    serial_edit = new QLineEdit(this);
    serial_edit->setObjectName(QStringLiteral("edSerial"));
    serial_edit->setPlaceholderText(tr("введите или отсканируйте номер"));
    serial_edit->setClearButtonEnabled(true);
    find_row->addWidget(serial_edit, 1);
    find_row->addWidget(new QLabel(tr("или выберите"), this));
    battery_box = new QComboBox(this);
    battery_box->setObjectName(QStringLiteral("cbBattery"));
    battery_box->setMinimumContentsLength(24);
    find_row->addWidget(battery_box, 1);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("lbStatus"));

    table = new QTableWidget(0, 6, this);
    table->setObjectName(QStringLiteral("historyTable"));
    table->setHorizontalHeaderLabels({ tr("Дата"), tr("Метод"), tr("Ёмкость, А·ч"), tr("% от номинала"),
        tr("Заключение"), tr("Ответственный") });
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // Every column as wide as its text: the table scrolls sideways on a narrow screen rather than cutting a
    // method's name short.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Widths from the first rows only: measuring a thousand services would cost more than the rest of opening.
    table->horizontalHeader()->setResizeContentsPrecision(100);

    // Made without a parent: the chart view built on it below takes ownership, and the series and
    // axes go with the chart.
    chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    percent_ = new QLineSeries(chart);
    percent_->setName(tr("% от номинала"));
    // A line through a single service has no length; the point marker is what makes it visible.
    percent_->setPointsVisible(true);
    threshold_line_ = new QLineSeries(chart);
    threshold_line_->setName(tr("Порог годности"));
    QPen dashed(QColor(0xb0, 0, 0));
    dashed.setStyle(Qt::DashLine);
    dashed.setWidth(2);
    threshold_line_->setPen(dashed);
    chart->addSeries(percent_);
    chart->addSeries(threshold_line_);
    auto *time_axis = new QDateTimeAxis(chart);
    time_axis->setFormat(QStringLiteral("dd.MM.yy"));
    auto *value_axis = new QValueAxis(chart);
    value_axis->setTitleText(QStringLiteral("%"));
    value_axis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(time_axis, Qt::AlignBottom);
    chart->addAxis(value_axis, Qt::AlignLeft);
    // Attaching works only once both the series and the axis have been added to the chart, so this
    // loop has to follow the calls above.
    for (QLineSeries *s : { percent_, threshold_line_ }) {
        s->attachAxis(time_axis);
        s->attachAxis(value_axis);
    }
    chart_view = new QChartView(chart, this);
    chart_view->setObjectName(QStringLiteral("historyChart"));
    chart_view->setRenderHint(QPainter::Antialiasing);
    chart_view->setMinimumHeight(300);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table);
    splitter->addWidget(chart_view);
    // The chart gets most of the height: a battery has few services, and the chart's labels need room.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({ 300, 600 });

    csv_button = new QPushButton(tr("Сохранить CSV"), this);
    csv_button->setObjectName(QStringLiteral("bHistoryCsv"));
    // Push buttons in a QDialog are auto-default, and Enter in the number field would press one of
    // them as well; both buttons here switch that off.
    csv_button->setAutoDefault(false);
    auto *close_button = new QPushButton(tr("Закрыть"), this);
    close_button->setObjectName(QStringLiteral("buttonClose"));
    close_button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(csv_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(find_row);
    layout->addWidget(status);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // A scanner ends the number with Enter, which must not close the dialog.
    connect(serial_edit, &QLineEdit::returnPressed, this, [this] {
        show_serial(serial_edit->text());
        // Selected after the lookup, which may have replaced the text with the stored serial, so
        // that the next scan types over the old number.
        serial_edit->selectAll();
    });
    // The activated signal comes from a pick by the user and not from setCurrentIndex, so
    // show_battery can move the index without being called again.
    connect(battery_box, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { show_battery(battery_box->itemData(index).toLongLong()); });
    connect(csv_button, &QPushButton::clicked, this, &BatteryHistoryDialog::save_csv);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);

    reload_batteries();
    fill_table();
    fill_chart();
    serial_edit->setFocus();
}

BatteryHistoryDialog::~BatteryHistoryDialog() = default;

void BatteryHistoryDialog::reload_batteries()
{
    // Clearing and refilling move the current index; the blocker keeps those passing states from
    // being signalled.
    QSignalBlocker block(battery_box);
    battery_box->clear();
    for (const report_verdicts::battery &b : report_verdicts::batteries(store.database()))
        battery_box->addItem(b.type.isEmpty() ? b.serial : QStringLiteral("%1 — %2").arg(b.serial, b.type), b.id);
    // findData gives -1 for a battery that is not listed, which leaves the box with nothing
    // chosen.
    battery_box->setCurrentIndex(battery_box->findData(battery_.id));
    // The sample is the least width the field is fitted to. Serials over 32 characters are left
    // out of the comparison below, so one very long entry does not widen the field.
    widest_serial = QStringLiteral("NK40-0000-0000");
    const QFontMetrics fm(serial_edit->font());
    for (const report_verdicts::battery &b : report_verdicts::batteries(store.database()))
        if (b.serial.size() <= 32 && fm.horizontalAdvance(b.serial) > fm.horizontalAdvance(widest_serial))
            widest_serial = b.serial;
    fit_serial_field();
}

void BatteryHistoryDialog::fit_serial_field()
{
    // The field's own hint is 17 'x' wide plus its frame, margins and clear button: the same extras around the
    // widest number known, in the font the style sheet gave it.
    serial_edit->ensurePolished();
    const QFontMetrics fm(serial_edit->font());
    // With a hint of 160 px and an 'x' of 7 px the extras are 160 - 119 = 41 px. A widest serial
    // of 110 px and an average character of 7 px then give a minimum width of 158 px.
    const int extras = serial_edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    serial_edit->setMinimumWidth(fm.horizontalAdvance(widest_serial) + std::max(extras, 0) + fm.averageCharWidth());
}

void BatteryHistoryDialog::fit_chart_fonts()
{
    // The station's large bold font leaves the chart too little room for six rows of labels, which it then shows
    // as "…": the chart's texts take two thirds of it.
    QFont text = font();
    // A font set in points reports a pixel size of -1, so the size is reduced in the unit it was
    // set in. At 24 px the texts take 16; at 12 px the result of 8 is raised to the floor of 10.
    if (text.pixelSize() > 0)
        text.setPixelSize(std::max(10, text.pixelSize() * 2 / 3));
    else
        text.setPointSizeF(std::max(8.0, text.pointSizeF() * 2 / 3));
    QFont title = text;
    title.setBold(true);
    chart->setTitleFont(title);
    chart->legend()->setFont(text);
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(text);
        axis->setTitleFont(text);
    }
}

// The fonts are settled by the time the dialog is shown, which they need not be in the
// constructor. Showing it again does no harm: the chart's size is worked out from the dialog's own
// font, not from the chart's already reduced one.
void BatteryHistoryDialog::showEvent(QShowEvent *event)
{
    fit_serial_field();
    fit_chart_fonts();
    QDialog::showEvent(event);
}

bool BatteryHistoryDialog::show_serial(const QString &serial)
{
    const report_verdicts::battery found = report_verdicts::find_battery(store.database(), serial);
    if (found.id < 0) {
        // The members are emptied before the fills, which would otherwise show the previous
        // battery under a message that the number was not found. The typed text stays in the field
        // for correction.
        battery_ = {};
        entries_.clear();
        fill_table();
        fill_chart();
        battery_box->setCurrentIndex(-1);
        status->setText(tr("АКБ с номером «%1» не найдена").arg(serial.trimmed()));
        return false;
    }
    return show_battery(found.id);
}

bool BatteryHistoryDialog::show_battery(qint64 battery_id)
{
    QSqlDatabase db = store.database();
    // From here on the id read back decides, not the argument: when it is not positive, the
    // entries, the status and the chart title end up empty and the result is false.
    battery_ = report_verdicts::battery_by_id(db, battery_id);
    entries_ = battery_.id > 0 ? report_verdicts::battery_history(db, battery_.id)
                               : QVector<report_verdicts::history_entry>();
    threshold_ = report_verdicts::battery_terms(db, battery_.id).threshold;
    // A battery added since the list was read is missing from the box; reading the list again lets
    // the index below find it.
    if (battery_box->findData(battery_.id) < 0 && battery_.id > 0)
        reload_batteries();
    battery_box->setCurrentIndex(battery_box->findData(battery_.id));
    if (battery_.id > 0) {
        serial_edit->setText(battery_.serial);
        status->setText(tr("АКБ %1 № %2: обслуживаний %3").arg(battery_.type, battery_.serial).arg(entries_.size()));
    } else {
        status->clear();
    }
    fill_table();
    fill_chart();
    return battery_.id > 0;
}

void BatteryHistoryDialog::fill_table()
{
    using namespace battery_verdict;
    // Painting is held back until the rows are complete, instead of following each cell.
    table->setUpdatesEnabled(false);
    table->setRowCount(entries_.size());
    for (int row = 0; row < entries_.size(); ++row) {
        const report_verdicts::history_entry &e = entries_[row];
        const verdict_t &v = e.verdict.verdict;
        // The order must match the header labels, and the column numbers tested below depend on
        // it: 2 and 3 are the figures, 4 is the verdict. The percent goes through shown_percent
        // here, while the chart and the CSV take the value itself.
        const QString cells[] = { date_text(e.when), e.method,
            v.has_capacity ? short_number(v.capacity) : QStringLiteral("--"),
            has_percent(v) ? QString::number(shown_percent(v.percent)) : QStringLiteral("--"),
            verdict_text(v.verdict), e.operator_name };
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c >= 2 && c <= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Green for good, red for bad and amber for whatever other state the verdict has.
            if (c == 4)
                item->setForeground(v.verdict == state::good ? QColor(0, 0x64, 0)
                        : v.verdict == state::bad            ? QColor(0xb0, 0, 0)
                                                             : QColor(0x7a, 0x5a, 0));
            // The table owns the item and deletes the one it replaces, so a refill leaves no old
            // items behind.
            table->setItem(row, c, item);
        }
    }
    table->setUpdatesEnabled(true);
    csv_button->setEnabled(!entries_.isEmpty());
}

void BatteryHistoryDialog::fill_chart()
{
    QVector<QPointF> points;
    // Starting from the threshold keeps its line inside the chart even when the services lie below
    // it or there are none.
    double top = threshold_;
    for (const report_verdicts::history_entry &e : entries_) {
        // A service without a percentage or a valid date is left out rather than drawn at zero;
        // the line joins its neighbours.
        if (!has_percent(e.verdict.verdict) || !e.when.isValid())
            continue;
        points << QPointF(e.when.toMSecsSinceEpoch(), e.verdict.verdict.percent);
        top = std::max(top, e.verdict.verdict.percent);
    }
    percent_->replace(points);
    const QDateTime now = QDateTime::currentDateTime();
    // Without points the axis covers the last 30 days. Otherwise the first and last points are
    // taken as its ends, which relies on the entries being in time order.
    qint64 first = points.isEmpty() ? now.addDays(-30).toMSecsSinceEpoch() : qint64(points.first().x());
    qint64 last = points.isEmpty() ? now.toMSecsSinceEpoch() : qint64(points.last().x());
    // A tenth of the span either side, at least a minute: services minutes apart stay apart, and the
    // first and last points are off the chart's edges.
    const qint64 pad = std::max<qint64>((last - first) / 10, min_time_pad_ms);
    // A single service has a span of zero and gets the minimum of one minute either side, so the
    // axis is two minutes wide instead of empty. Services ten days apart get a day either side.
    first -= pad;
    last += pad;
    // Drawn between the padded ends, so that the threshold crosses the whole plot and not just the
    // stretch between services.
    threshold_line_->replace(QVector<QPointF> { QPointF(first, threshold_), QPointF(last, threshold_) });
    const auto axes_x = chart->axes(Qt::Horizontal);
    const auto axes_y = chart->axes(Qt::Vertical);
    if (auto *x = axes_x.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes_x.first())) {
        // The width tested for the format includes the padding: services two days apart make 2.4
        // days and show times, services three days apart make 3.6 and show dates.
        x->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
        // Services days apart show their dates; services of one or two days their times too.
        x->setFormat(last - first > 3 * 86400000LL ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM hh:mm"));
    }
    if (auto *y = axes_y.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes_y.first())) {
        // Rounded up to a multiple of 20 with at least 5 to spare. A top of 80 gives 85 / 20,
        // rounded up to 5, so a ceiling of 100; a top of 96 gives 120.
        const double ceiling = std::ceil((top + 5) / 20) * 20;
        y->setRange(0, ceiling);
        // One tick more than there are steps puts the labels on multiples of 20: six ticks for a
        // ceiling of 100.
        y->setTickCount(int(ceiling / 20) + 1);
    }
    chart->setTitle(battery_.id > 0 ? tr("АКБ № %1").arg(battery_.serial) : QString());
}

int BatteryHistoryDialog::exec()
{
    // Without a window manager a maximise request is not carried out, and the dialog would keep its small size.
    if (QScreen *where = screen())
        setGeometry(where->availableGeometry());
    // The window is shown maximised first; QDialog::exec then finds it visible and leaves its
    // state alone.
    showMaximized();
    return QDialog::exec();
}

bool BatteryHistoryDialog::export_csv(QIODevice *device, runlog::csv_dialect dialect) const
{
    using namespace battery_verdict;
    runlog::CsvWriter w(device, dialect);
    w.write_row({ tr("Дата"), tr("Тип АКБ"), tr("Номер АКБ"), tr("Метод"), tr("Ёмкость, А·ч"), tr("Номинал, А·ч"),
        tr("% от номинала"), tr("Порог, %"), tr("Заключение"), tr("Ответственный") });
    for (const report_verdicts::history_entry &e : entries_) {
        const verdict_t &v = e.verdict.verdict;
        // A missing figure is passed as NaN, because a zero would read as a measurement.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The fields follow the order of the header row above. The nominal depends on its own
        // test, so a service without a measured capacity still gives its nominal.
        w.write_row({ e.when.isValid() ? runlog::CsvWriter::time(e.when.toMSecsSinceEpoch()) : QString(),
            battery_.type, battery_.serial, e.method, w.number(v.has_capacity ? v.capacity : nan, 3),
            w.number(v.nominal > 0 ? v.nominal : nan, 3), w.number(has_percent(v) ? v.percent : nan, 1),
            w.number(v.threshold, 1), verdict_text(v.verdict), e.operator_name });
    }
    return w.ok();
}

void BatteryHistoryDialog::save_csv()
{
    if (entries_.isEmpty())
        return;
    QString name = battery_.serial;
    // Everything but Latin letters, digits, underscore and hyphen is replaced, as a serial may
    // hold characters a file name cannot: "AB/12 7" becomes "AB_12_7".
    name.replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z_-]")), QStringLiteral("_"));
    save_csv_dialog(this, QStringLiteral("history-%1.csv").arg(name),
        [this](QIODevice *device, runlog::csv_dialect dialect) { return export_csv(device, dialect); });
}
