/*
 * Lists the runs the log holds for one connection and channel, and passes the chosen one on as a
 * signal or as CSV. The constructor builds the table and buttons, then fill() reads the runs once;
 * table row n shows runs[n], so the two must keep the same order. Opening and exporting both
 * depend on selected_run(), where 0 stands for no selection. No reader is kept between calls:
 * fill() and export_selected() each make their own from the path.
 */
#include "tavorunsdialog.h"

#include "csvsavedialog.h"
#include "runreader.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Hours run on past 24 and part seconds are cut off, not rounded: 93784500 ms is 93784 s and gives
// 26:03:04.
QString duration_text(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TavoRunsDialog::TavoRunsDialog(const QString &log_path, const QString &connection, int channel, QWidget *parent)
    : QDialog(parent)
    , m_path(log_path)
    , m_connection(connection)
    , m_channel(channel)
{
    setObjectName(QStringLiteral("TavoRunsDialog"));
    setWindowTitle(tr("Запуски: %1, канал %2").arg(connection).arg(channel));
    resize(900, 500);
    auto *layout = new QVBoxLayout(this);
    table = new QTableWidget(this);
    table->setObjectName(QStringLiteral("runs_table"));
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels(
        { tr("Начало"), tr("Длительность"), tr("Метод"), tr("Завершение"), tr("Ёмкость, А·ч") });
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);

    auto *buttons = new QDialogButtonBox(this);
    open_button = buttons->addButton(tr("Открыть график"), QDialogButtonBox::AcceptRole);
    open_button->setObjectName(QStringLiteral("open_button"));
    export_button = buttons->addButton(tr("Сохранить CSV…"), QDialogButtonBox::ActionRole);
    export_button->setObjectName(QStringLiteral("export_button"));
    buttons->addButton(QDialogButtonBox::Close)->setText(tr("Закрыть"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal goes out before accept(), so directly connected receivers run while the dialog is
    // still open.
    connect(open_button, &QPushButton::clicked, this, [this] {
        if (selected_run() == 0)
            return;
        emit open_requested(selected_run());
        accept();
    });
    // click() does nothing on a disabled button, so a double click obeys the same conditions as a
    // press.
    connect(table, &QTableWidget::cellDoubleClicked, open_button, &QPushButton::click);
    connect(export_button, &QPushButton::clicked, this, [this] {
        const int row = table->currentRow();
        if (row < 0 || row >= runs.size())
            return;
        const QString name = QStringLiteral("%1-%2-%3.csv")
                                 .arg(m_connection)
                                 .arg(m_channel)
                                 .arg(QDateTime::fromMSecsSinceEpoch(runs[row].started)
                                          .toString(QStringLiteral("yyyyMMdd-hhmm")));
        // The callback goes through export_selected(), which looks up the selection again instead
        // of relying on row.
        save_csv_dialog(this, name,
            [this](QIODevice *device, runlog::csv_dialect dialect) { return export_selected(device, dialect); });
    });
    connect(table, &QTableWidget::itemSelectionChanged, this, &TavoRunsDialog::update_buttons);
    fill();
}

// The state comes before the error code: an interrupted run with error 5 still reads as
// interrupted, and the number appears only for a run in neither of the two states below.
QString TavoRunsDialog::end_text(const runlog::run_info &run)
{
    switch (run.state) {
    case runlog::run_open:
        return tr("идёт");
    case runlog::run_interrupted:
        return tr("прерван");
    default:
        break;
    }
    return run.error != 0 ? tr("ошибка %1").arg(run.error) : tr("завершён");
}

void TavoRunsDialog::fill()
{
    runlog::RunReader reader(m_path);
    runs = reader.channel_runs(m_connection, m_channel);
    table->setRowCount(runs.size());
    // Taken once, so that all runs without an end are measured to the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int row = 0; row < runs.size(); ++row) {
        const runlog::run_info &r = runs[row];
        // An end of 0 means none is recorded; the duration then counts up to now and stays as it
        // was when the table was filled.
        const qint64 end = r.ended != 0 ? r.ended : now;
        // A capacity that is not a number leaves its cell empty.
        const QStringList cells = { QDateTime::fromMSecsSinceEpoch(r.started).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
            duration_text(end - r.started), r.method_name, end_text(r),
            std::isnan(r.last_capacity) ? QString() : QString::number(r.last_capacity, 'f', 3) };
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
    // Wide enough for every column, as far as the screen allows.
    int width = 0;
    for (int column = 0; column < table->columnCount(); ++column)
        width += table->columnWidth(column);
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // Columns adding up to 700 ask for 780 pixels; on a screen 1280 wide the limit is 1152, so 780
    // stands.
    resize(qBound(600, width + 80, screen.width() * 9 / 10), qBound(300, height(), screen.height() * 9 / 10));
    if (!runs.isEmpty())
        table->selectRow(0);
    // Needed for an empty list, where no row gets selected and the selection signal would not
    // disable the buttons.
    update_buttons();
}

void TavoRunsDialog::update_buttons()
{
    const bool any = selected_run() != 0;
    open_button->setEnabled(any);
    export_button->setEnabled(any);
}

int TavoRunsDialog::run_count() const
{
    return runs.size();
}

// The current row alone is not enough: a cell can stay current after its row is deselected, so the
// selection is checked too.
qint64 TavoRunsDialog::selected_run() const
{
    const int row = table->currentRow();
    return row >= 0 && row < runs.size() && table->selectionModel()->hasSelection() ? runs[row].id : 0;
}

void TavoRunsDialog::select_row(int row)
{
    table->selectRow(row);
}

// Reads the run afresh by its id, so a run still going is exported as the log has it now, not as
// the table shows it. Samples are read only if the run is found with a non-zero id.
bool TavoRunsDialog::export_selected(QIODevice *device, runlog::csv_dialect dialect)
{
    const qint64 id = selected_run();
    if (id == 0)
        return false;
    runlog::RunReader reader(m_path);
    const runlog::run_info run = reader.run(id);
    return run.id != 0 && runlog::write_run_csv(device, dialect, run, reader.samples(id));
}
