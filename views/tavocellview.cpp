#include "tavocellview.h"

#include "outofsight.h"

#include "format_fixed.h"
#include "param_code.h"
#include "tavoconnectivity.h"
#include "ui_tavocellview.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Sum, extremes and count of one measured quantity over the cells.
struct spread
{
    double sum = 0.0;
    double min = 10000.0;
    double max = -10000.0;
    std::size_t count = 0;

    void add(double v)
    {
        sum += v;
        min = std::min(min, v);
        max = std::max(max, v);
        ++count;
    }

    // With three or more cells a single outlier at either end does not drag the reference.
    double average() const
    {
        const double n = double(count);
        if (count <= 2)
            return sum / n;
        if (std::fabs(max - min) * 1e12 <= std::min(std::fabs(max), std::fabs(min)))
            return sum / n;
        return (sum - min - max) / (n - 2);
    }
};

} // namespace

TavoCellView::TavoCellView(QWidget *parent)
    : TavoChannelWidget(parent)
    , ui(std::make_unique<Ui::TavoCellView>())
{
    ui->setupUi(this);
    ui->cell_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(ui->cell_dU, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoCellView::saveCell);
    connect(ui->cell_dT, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoCellView::saveCell);
}

TavoCellView::~TavoCellView() = default;

void TavoCellView::saveCell()
{
    if (m_source)
        m_source->set_cell_limits(m_channel, ui->cell_dU->value(), ui->cell_dT->value());
}

void TavoCellView::load_cell_limits()
{
    if (!m_source || m_channel == 0)
        return;
    const QPair<double, double> limits = m_source->cell_limits(m_channel);
    ui->cell_dU->setValue(limits.first);
    ui->cell_dT->setValue(limits.second);
}

void TavoCellView::set_columns(quint16 n)
{
    QTableWidget *table = ui->cell_table;
    if (n == table->columnCount())
        return;
    table->clearContents();
    table->setColumnCount(n);
    QStringList labels;
    for (int c = 0; c < n; ++c) {
        labels.append(QString::number(c + 1));
        for (int r = 0; r < table->rowCount(); ++r) {
            if (!table->item(r, c)) {
                auto *item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
                table->setItem(r, c, item);
            }
        }
    }
    table->setHorizontalHeaderLabels(labels);
    fit_columns();
}

void TavoCellView::show_cells(quint16 n)
{
    set_columns(n);
    if (!m_source)
        return;
    const tavo::cell_records_t records = m_source->cell_records(m_channel);
    if (records.empty())
        return;

    // Averages over every record held, even when fewer columns are shown.
    spread u;
    spread t;
    for (const tavo::cell_record_t &r : records) {
        u.add(r.voltage / 1000.0);
        t.add(r.temperature / 1000.0);
    }
    const double averages[2] = { u.average(), t.average() };
    const double allowed[2] = { ui->cell_dU->value(), ui->cell_dT->value() };
    const int decimals[2] = { 2, 1 };

    QTableWidget *table = ui->cell_table;
    const QColor background = table->palette().color(QPalette::Window);
    const QColor text = table->palette().color(QPalette::Text);
    for (std::size_t i = 0; i < records.size() && int(i) < table->columnCount(); ++i) {
        const double values[2] = { records[i].voltage / 1000.0, records[i].temperature / 1000.0 };
        for (int row = 0; row < 2; ++row) {
            QTableWidgetItem *item = table->item(row, int(i));
            if (!item)
                continue;
            item->setText(format_fixed(values[row], decimals[row]));
            const double d = std::fabs(allowed[row]);
            const bool outlier = d > 1e-12 && std::fabs(averages[row] - values[row]) > d;
            item->setBackground(QBrush(outlier ? text : background));
            item->setForeground(QBrush(outlier ? background : text));
        }
    }
}

void TavoCellView::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    if (m_source && channel == m_channel) {
        const auto count = params.constFind(tavo::param_cell_count);
        if (count != params.constEnd())
            set_columns(count->to_u16());
        // The engine marks a cell report by the number of records it took, in the value bytes even when the
        // entry carries no size.
        const auto cells = params.constFind(tavo::param_cells);
        if (cells != params.constEnd())
            show_cells(qFromLittleEndian<quint16>(cells->value));
    }
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoCellView::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    // The cells are judged by this channel's spreads, not by those left from the channel shown before. Only a
    // charger has cells; a source keeps the boxes as they are.
    if (m_source->channel_mode(m_channel) == 1)
        load_cell_limits();
    show_cells(quint16(m_source->param_value(m_channel, tavo::param_cell_count).toUInt()));
    channel_session(m_channel);
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoCellView::clear_controls()
{
    set_columns(0);
}

void TavoCellView::channel_session(uint channel)
{
    if (m_source && channel == m_channel && (m_source->session_value(m_channel) & 0xFF) != 0 && !out_of_sight(this))
        m_source->add_poll_codes(m_channel, { quint8(tavo::param_cell_count), quint8(tavo::param_cells) });
}

void TavoCellView::resizeEvent(QResizeEvent *event)
{
    TavoChannelWidget::resizeEvent(event);
    fit_columns();
}

void TavoCellView::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    fit_columns();
    if (m_source && m_channel != 0)
        channel_session(m_channel);
}

// The cell records are the largest answer a module gives: not asked for while no one looks at them.
void TavoCellView::hideEvent(QHideEvent *event)
{
    TavoChannelWidget::hideEvent(event);
    if (m_source && m_channel != 0)
        m_source->add_poll_codes(m_channel, { quint8(tavo::param_cell_count), quint8(tavo::param_cells) }, false);
}

void TavoCellView::changeEvent(QEvent *event)
{
    TavoChannelWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit_columns();
}

void TavoCellView::fit_columns()
{
    QTableWidget *table = ui->cell_table;
    if (table->columnCount() < 1)
        return;
    const int size = (table->width() - table->verticalHeader()->width()) / table->columnCount();
    if (size > 0)
        table->horizontalHeader()->setDefaultSectionSize(size);
    fit_cell_font(qMax(size, table->horizontalHeader()->minimumSectionSize()));
}

// Twenty cells in a half-screen pane at the station's large font would each show "1…": the values get a smaller
// font, just small enough for the widest of them, and never smaller than two thirds of the view's own.
void TavoCellView::fit_cell_font(int column_width)
{
    QFont f = font();
    const QFontMetrics metrics(f);
    const int needed = metrics.horizontalAdvance(QStringLiteral("-00.00")) + 2 * metrics.averageCharWidth();
    if (column_width < needed) {
        const int pixels = QFontInfo(f).pixelSize();
        f.setPixelSize(qMax(pixels * 2 / 3, pixels * column_width / needed));
    }
    QTableWidget *table = ui->cell_table;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (QTableWidgetItem *item = table->item(r, c))
                item->setFont(f);
        }
    }
}
