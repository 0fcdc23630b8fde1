#pragma once
// Splitter pane sizes of a widget that owns splitters, two per splitter in the owner's order.
#include <QList>

class PaneSizeOwner
{
public:
    virtual ~PaneSizeOwner() = default;
    // The sizes to save.
    virtual QList<int> pane_sizes() const = 0;
    // Applies and remembers the sizes when there are enough of them; a shorter list is ignored.
    virtual void apply_pane_sizes(const QList<int> &sizes) = 0;
};

// The first two sizes per splitter, or nothing when the list is too short.
QList<int> enough_pane_sizes(const QList<int> &sizes, int splitter_count);

// Keeps the sizes for an owner that is not built yet, so they survive until the next save.
class RememberedPaneSizes : public PaneSizeOwner
{
public:
    explicit RememberedPaneSizes(int splitter_count)
        : splitter_count_(splitter_count)
    { }

    QList<int> pane_sizes() const override { return sizes_; }
    void apply_pane_sizes(const QList<int> &sizes) override;

private:
    int splitter_count_;
    QList<int> sizes_;
};

// Hands the sizes to a widget that keeps its own (splitter_sizes / set_splitter_sizes).
template<typename Widget> class SplitterSizesOf : public PaneSizeOwner
{
public:
    explicit SplitterSizesOf(Widget *widget)
        : widget_(widget)
    { }

    QList<int> pane_sizes() const override { return widget_->splitter_sizes(); }
    void apply_pane_sizes(const QList<int> &sizes) override { widget_->set_splitter_sizes(sizes); }

private:
    Widget *widget_;
};
