// The workspace's panes: their starting sizes, a stored size list applied to the three splitters, and a dragged
// handle remembered in its own pair of sizes only.
#include "tavomethodbase.h"
#include "tavowidget.h"
#include "ui_tavowidget.h"

#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

namespace {

// Six equal values mean three pairs of panes, split in half. The drag test also starts from this
// list and overwrites one pair of it.
const QList<int> defaults = { 10000, 10000, 10000, 10000, 10000, 10000 };

// The order matters: the splitter at index k owns entries 2k and 2k+1 of the size list.
QList<QSplitter *> splitters(const TavoWidget &w)
{
    return { w.form().splitter, w.form().splitter_2, w.form().splitter_3 };
}

// Drags a handle as the mouse does, through the window, so the splitter sees a real press, move and release.
void drag_handle(QSplitterHandle *handle, int distance)
{
    // A widget has a native window only after it was shown, so callers show it and wait for
    // exposure before dragging.
    QWindow *window = handle->window()->windowHandle();
    const QPoint from = handle->mapTo(handle->window(), handle->rect().center());
    // The halving is integer division, so an odd distance loses a pixel: 121 gives two steps of
    // 60. The rows use even distances.
    const QPoint step = handle->orientation() == Qt::Horizontal ? QPoint(distance / 2, 0) : QPoint(0, distance / 2);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, from + step);
    QTest::mouseMove(window, from + 2 * step);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + 2 * step);
}

} // namespace

class TestWorkspaceLayout : public QObject
{
    Q_OBJECT

private slots:
    void construction_startsWithEqualPanesAndNoMethodDetails()
    {
        TavoWidget w;
        QCOMPARE(w.splitter_sizes(), defaults);
        QVERIFY(!w.form().tavo_method->details());
        QCOMPARE(w.form().tabWidget->currentIndex(), 0);
        // QCOMPARE needs both sides to have the same type, hence the casts to QWidget.
        QCOMPARE(w.form().tabWidget->widget(0), static_cast<QWidget *>(w.form().tabChart));
        QCOMPARE(w.form().tabWidget->widget(1), static_cast<QWidget *>(w.form().tabCell));
        QVERIFY(w.source() == nullptr);
    }

    void setSplitterSizes_appliesSixValuesAsThreePairs_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<bool>("applied");
        QTest::newRow("five values") << QList<int> { 1200, 600, 1200, 600, 600 } << false;
        QTest::newRow("six values") << QList<int> { 1200, 600, 1200, 600, 600, 300 } << true;
        // A longer list counts as valid: its first six entries are taken and the trailing 5 is
        // dropped.
        QTest::newRow("seven values") << QList<int> { 1200, 600, 1200, 600, 600, 300, 5 } << true;
        QTest::newRow("empty") << QList<int>() << false;
    }
    void setSplitterSizes_appliesSixValuesAsThreePairs()
    {
        QFETCH(QList<int>, stored);
        QFETCH(bool, applied);
        TavoWidget w;
        w.resize(1920, 1080);
        w.show();
        // Pane sizes are settled by the layout of a visible window, so they are read after
        // exposure.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QList<QList<int>> before
            = { w.form().splitter->sizes(), w.form().splitter_2->sizes(), w.form().splitter_3->sizes() };

        w.set_splitter_sizes(stored);

        // For the seven-value row mid() cuts the expectation to six entries. A list that is too
        // short must leave the defaults in place.
        QCOMPARE(w.splitter_sizes(), applied ? stored.mid(0, TavoWidget::sizes_count) : defaults);
        const QList<QSplitter *> all = splitters(w);
        for (int k = 0; k < all.size(); ++k) {
            const QList<int> now = all.at(k)->sizes();
            // Each stored pair has the ratio 2:1, such as 1200 to 600, where 2400 > 1800 holds.
            // Equal panes fail the test, so an ignored list is noticed, while rounding by a few
            // pixels is tolerated.
            if (applied) {
                // The splitter scales a pair to its room: the first pane gets about two thirds of it.
                QVERIFY2(2 * now.at(0) > 3 * now.at(1), qPrintable(all.at(k)->objectName()));
            } else {
                QCOMPARE(now, before.at(k));
            }
        }
    }

    void draggingAHandle_changesOnlyThatSplittersPairOfSizes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("distance");
        QTest::newRow("splitter_2 to the left") << 1 << -200;
        QTest::newRow("splitter_2 to the right") << 1 << 150;
        QTest::newRow("splitter") << 0 << 160;
        QTest::newRow("splitter_3 down") << 2 << 120;
    }
    void draggingAHandle_changesOnlyThatSplittersPairOfSizes()
    {
        QFETCH(int, index);
        QFETCH(int, distance);
        TavoWidget w;
        w.resize(1920, 1080);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSplitter *dragged = splitters(w).at(index);
        const QList<int> before = dragged->sizes();

        // Handle 1 lies between the first and second pane; Qt keeps handle 0 hidden.
        drag_handle(dragged->handle(1), distance);

        const QList<int> after = dragged->sizes();
        // The direction is checked first, because a drag that never reached the handle would make
        // the comparison below meaningless.
        QVERIFY2(distance < 0 ? after.at(0) < before.at(0) : after.at(0) > before.at(0), "the handle did not move");
        QList<int> expected = defaults;
        // The dragged pair is reported in real pixels while the others keep 10000. For index 1
        // that replaces entries 2 and 3.
        expected[2 * index] = after.at(0);
        expected[2 * index + 1] = after.at(1);
        QCOMPARE(w.splitter_sizes(), expected);
    }
};

int run_workspace_layout_tests(int argc, char **argv)
{
    TestWorkspaceLayout tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_workspace_layout.moc"
