#include "tavoparams.h"

namespace {

// A pair the operator has never dragged, as a fresh station remembers it.
constexpr int untouched = 10000;

void apply_pair(QSplitter *splitter, int first, int second)
{
    // Left to the layout: the table takes what the calibration and network panes do not need.
    if (first == untouched && second == untouched)
        return;
    splitter->setSizes({ first, second });
}

} // namespace

TavoParams::TavoParams(QWidget *parent)
    : TavoGroupWidget(parent)
{
    ui.setupUi(this);
    ui.splitter_2->setStretchFactor(0, 1);
    ui.splitter_2->setStretchFactor(1, 0);
    ui.splitter->setStretchFactor(0, 1);
    ui.splitter->setStretchFactor(1, 1);
    set_splitter_sizes(sizes);
    connect(ui.splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> panes = ui.splitter->sizes();
        sizes[0] = panes.value(0);
        sizes[1] = panes.value(1);
    });
    connect(ui.splitter_2, &QSplitter::splitterMoved, this, [this] {
        const QList<int> panes = ui.splitter_2->sizes();
        sizes[2] = panes.value(0);
        sizes[3] = panes.value(1);
    });
}

void TavoParams::set_splitter_sizes(const QList<int> &list)
{
    if (list.size() < 4)
        return;
    apply_pair(ui.splitter, list.at(0), list.at(1));
    apply_pair(ui.splitter_2, list.at(2), list.at(3));
    sizes = list.mid(0, 4);
}
