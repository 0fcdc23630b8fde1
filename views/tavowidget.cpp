#include "tavowidget.h"

#include "tavoconnectivity.h"
#include "ui_tavowidget.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int default_pane_size = 10000;
constexpr int cell_tab = 1;
constexpr int charger_mode = 1;

// Scrolls its page only up and down: as wide as the page needs with the scroll bar beside it, and short enough
// that the page fits a low screen.
class VerticalScrollArea : public QScrollArea
{
public:
    explicit VerticalScrollArea(QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The page keeps the group box's look behind it.
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        return widget() ? widget()->sizeHint() + QSize(bar_width(), 0) : QScrollArea::sizeHint();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The page's needs change after the style polishes it; the layout holding this area must hear of it.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    QSize minimumSizeHint() const override
    {
        if (!widget())
            return QScrollArea::minimumSizeHint();
        const QSize page = widget()->minimumSizeHint();
        return { page.width() + bar_width(), std::min(page.height(), min_height) };
    }

private:
    // About one row of controls stays in sight however far the pane is squeezed.
    static constexpr int min_height = 60;
    int bar_width() const { return verticalScrollBar()->sizeHint().width(); }
};

void put_in_scroll_area(QLayout *layout, QWidget *page, const QString &name)
{
    auto *area = new VerticalScrollArea(page->parentWidget());
    area->setObjectName(name);
    delete layout->replaceWidget(page, area);
    area->setWidget(page);
    page->setAutoFillBackground(false);
}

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
    // On a low screen the control display, the progress and the chart scroll rather than push the window past the
    // screen's foot.
    put_in_scroll_area(ui->verticalLayout, ui->tavo_display, QStringLiteral("display_scroll"));
    put_in_scroll_area(ui->verticalLayout_2, ui->tavo_method, QStringLiteral("method_scroll"));
    put_in_scroll_area(ui->verticalLayout_3, ui->tabWidget, QStringLiteral("chart_scroll"));
    ui->splitter_3->setChildrenCollapsible(false);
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
    m_splitter_sizes = sizes.mid(0, sizes_count);
    apply_vertical_sizes(sizes.mid(4, 2));
}

bool TavoWidget::vertical_sizes_untouched() const
{
    return m_splitter_sizes.value(4) == default_pane_size && m_splitter_sizes.value(5) == default_pane_size;
}

void TavoWidget::apply_vertical_sizes(const QList<int> &pair)
{
    if (pair.at(0) != default_pane_size || pair.at(1) != default_pane_size)
        ui->splitter_3->setSizes(pair);
    else
        fit_vertical_panes();
}

void TavoWidget::fit_vertical_panes()
{
    // Until the operator drags the handle the controls take the height they ask for, the chart what is left.
    const int room = ui->splitter_3->height() - ui->splitter_3->handleWidth();
    const int controls = ui->splitter->sizeHint().height();
    ui->splitter_3->setSizes({ controls, std::max(1, room - controls) });
}

void TavoWidget::resizeEvent(QResizeEvent *event)
{
    TavoGroupWidget::resizeEvent(event);
    if (vertical_sizes_untouched())
        fit_vertical_panes();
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
