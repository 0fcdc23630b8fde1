#include "tavoparams.h"

TavoParams::TavoParams(QWidget *parent)
    : TavoGroupWidget(parent)
{
    ui.setupUi(this);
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
    ui.splitter->setSizes({ list.at(0), list.at(1) });
    ui.splitter_2->setSizes({ list.at(2), list.at(3) });
    sizes = list.mid(0, 4);
}
