#include "tavowidget.h"

#include "tavoconnectivity.h"
#include "ui_tavowidget.h"

namespace {

constexpr int default_pane_size = 10000;
constexpr int cell_tab = 1;
constexpr int charger_mode = 1;

QList<int> default_sizes()
{
    QList<int> sizes;
    for (int k = 0; k < TavoWidget::sizes_count; ++k)
        sizes.append(default_pane_size);
    return sizes;
}

} // namespace

TavoWidget::TavoWidget(QWidget *parent)
    : TavoGroupWidget(parent)
    , ui(std::make_unique<Ui::TavoWidget>())
{
    ui->setupUi(this);
    ui->tavo_method->set_details(false);
    set_splitter_sizes(default_sizes());

    connect(ui->tavo_ready, &TavoReadySlaveWidget::channel_activated, this, &TavoWidget::channel_activated);
    const QSplitter *splitters[splitter_count] = { ui->splitter, ui->splitter_2, ui->splitter_3 };
    for (int k = 0; k < splitter_count; ++k)
        connect(splitters[k], &QSplitter::splitterMoved, this, [this, k] { remember_sizes(k); });
}

TavoWidget::~TavoWidget() = default;

void TavoWidget::set_splitter_sizes(const QList<int> &sizes)
{
    if (sizes.size() < sizes_count)
        return;
    ui->splitter->setSizes(sizes.mid(0, 2));
    ui->splitter_2->setSizes(sizes.mid(2, 2));
    ui->splitter_3->setSizes(sizes.mid(4, 2));
    m_splitter_sizes = sizes.mid(0, sizes_count);
}

void TavoWidget::remember_sizes(int splitter_index)
{
    const QSplitter *splitters[splitter_count] = { ui->splitter, ui->splitter_2, ui->splitter_3 };
    const QList<int> now = splitters[splitter_index]->sizes();
    if (now.size() < 2)
        return;
    m_splitter_sizes[2 * splitter_index] = now.at(0);
    m_splitter_sizes[2 * splitter_index + 1] = now.at(1);
}

void TavoWidget::bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals)
{
    ui->tavo_display->bind(source, channel, connect_signals);
    ui->tavo_method->bind(source, channel, connect_signals);
    ui->tabChart->bind(source, channel, connect_signals);
    ui->tabCell->bind(source, channel, connect_signals);
    ui->tavo_ready->bind(source, channel, connect_signals);
    show_cell_tab(source, channel);
}

void TavoWidget::show_cell_tab(tavo::TavoConnectivity *source, quint16 channel)
{
    if (source && channel != 0 && source->channel_mode(channel) == charger_mode) {
        ui->tabWidget->setTabEnabled(cell_tab, true);
        ui->tabCell->load_cell_limits();
        return;
    }
    const bool was_current = ui->tabWidget->currentIndex() == cell_tab;
    ui->tabWidget->setTabEnabled(cell_tab, false);
    if (was_current)
        ui->tabWidget->setCurrentIndex(0);
}

void TavoWidget::update_ready()
{
    ui->tavo_ready->update_ready();
}
