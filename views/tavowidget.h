#pragma once
// The single-channel page: control panel, method progress, live chart, cell table and the compact board in three
// resizable splitters, all bound to the channel the operator picked.
#include "tavogroupwidget.h"

#include <QList>

#include <memory>

namespace Ui {
class TavoWidget;
}

class TavoWidget : public TavoGroupWidget
{
    Q_OBJECT
public:
    static constexpr int splitter_count = 3;
    static constexpr int sizes_count = 2 * splitter_count;

    explicit TavoWidget(QWidget *parent = nullptr);
    ~TavoWidget() override;

    // Binds every part with the caller's connect_signals; the workspace itself stays unbound and unconnected.
    void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true) override;

    // Pane sizes, two per splitter: splitter, splitter_2, splitter_3.
    QList<int> splitter_sizes() const { return m_splitter_sizes; }
    // A list shorter than six values is ignored; values after the sixth are too.
    void set_splitter_sizes(const QList<int> &sizes);

    const Ui::TavoWidget &form() const { return *ui; }

signals:
    void channel_activated(tavo::TavoConnectivity *conn, uint channel);

public slots:
    void update_ready();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool vertical_sizes_untouched() const;
    void apply_vertical_sizes(const QList<int> &pair);
    void fit_vertical_panes();
    void remember_sizes(int splitter_index);
    void show_cell_tab(tavo::TavoConnectivity *source, quint16 channel);

    std::unique_ptr<Ui::TavoWidget> ui;
    QList<int> m_splitter_sizes;
};
