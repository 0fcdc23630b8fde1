#pragma once
// Places equal-size tiles in rows that wrap with the available width.
#include <QLayout>
#include <QList>
#include <QPointer>

class TavoReadyLayout : public QLayout
{
    Q_OBJECT
public:
    explicit TavoReadyLayout(QWidget *parent = nullptr);
    ~TavoReadyLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Lays the tiles out for this size, keeping the layout's top-left corner.
    void resize_to(int width, int height);

    void set_scroll_area(QWidget *area) { scroll_area = area; }
    // Widens the tiles so that the columns that fit fill the whole width (off: every tile keeps the common size).
    void set_fill_width(bool on);
    bool fills_width() const { return fill_width; }
    // Places the tiles in this order from now on; tiles not named keep their order after the named ones.
    void set_order(const QList<QWidget *> &order);
    // Tiles per row at the last layout pass.
    int columns() const { return column_count; }
    QSize tile_size() const { return QSize(tile_width, tile_height); }
    int used() const { return used_width; }
    int total() const { return total_height; }

private:
    QList<QLayoutItem *> items;
    // Computed by minimumSize, which the const interface of QLayout makes the place to learn the tiles' size.
    mutable int tile_width = 0;
    mutable int tile_height = 0;
    int used_width = 0;
    int total_height = 0;
    int column_count = 0;
    bool fill_width = false;
    QPointer<QWidget> scroll_area;
};
