// The cell table: columns follow the cell count, texts follow the number rule, outliers against the trimmed
// average are shown inverted, and the allowed spreads belong to the channel.
#include "format_fixed.h"
#include "panelfixture.h"
#include "param_code.h"
#include "tavocellview.h"
#include "tavoconnectivity.h"

#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tavo;
using namespace panels_testing;

using flags = QList<bool>;

// The tests feed finished frames to the engine's handle_received and read the result from the
// view's child widgets, found by object name. The helpers stay outside the private slots section,
// because Qt Test would run them there as tests.
class TestCellView : public QObject
{
    Q_OBJECT

    std::unique_ptr<TavoConnectivity> conn;
    // Declared after the connection, so that it is destroyed before the engine it is bound to.
    std::unique_ptr<TavoCellView> view;

    // findChild gives null for an unknown name, so renaming a child widget in the view breaks
    // these lookups at run time and not when compiling.
    QTableWidget *table() const { return view->findChild<QTableWidget *>(QStringLiteral("cell_table")); }
    QDoubleSpinBox *spin(const char *name) const { return view->findChild<QDoubleSpinBox *>(QLatin1String(name)); }

    // Channel 1 of an unlinked engine with an open session, and the view bound to it.
    void bind_charger()
    {
        // The session is opened before binding: a view bound without one adds no poll codes.
        conn = std::make_unique<TavoConnectivity>();
        conn->add_channel(1, 1);
        conn->handle_received(session_reply_frame(1));
        view = std::make_unique<TavoCellView>();
        view->resize(800, 200);
        view->bind(conn.get(), 1);
    }

    // Sends the count and the records in one report, as a pair that agrees. Both lists should have
    // the same length, since a missing temperature is sent as 0.
    void send_cells(const QList<quint32> &mv, const QList<qint32> &mdeg)
    {
        conn->handle_received(report_frame(
            1, { { param_cell_count, u16_le(quint16(mv.size())) }, { param_cells, cell_records(mv, mdeg) } }));
    }

    // Inverted means that both colours are swapped: the palette's text colour behind and its
    // window colour in front. The item must exist, so callers stay below columnCount.
    bool inverted(int row, int column) const
    {
        const QTableWidgetItem *item = table()->item(row, column);
        return item->background().color() == table()->palette().color(QPalette::Text)
            && item->foreground().color() == table()->palette().color(QPalette::Window);
    }

    // One flag per visible column, so comparing the list with the expected one checks the number
    // of columns as well.
    flags marks(int row) const
    {
        flags list;
        for (int c = 0; c < table()->columnCount(); ++c)
            list.append(inverted(row, c));
        return list;
    }

    QStringList texts(int row) const
    {
        QStringList list;
        for (int c = 0; c < table()->columnCount(); ++c)
            list.append(table()->item(row, c)->text());
        return list;
    }

private slots:
    // The view goes first, while its connection is still alive.
    void cleanup()
    {
        view.reset();
        conn.reset();
    }

    void formatFixed_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("small positive") << 0.004 << 2 << "0.00";
        // Rounds to zero and must lose its sign, so a reading just below zero does not flicker
        // between two texts.
        QTest::newRow("small negative, no minus zero") << -0.004 << 2 << "0.00";
        // Halves round towards plus infinity and not away from zero: -0.005 gives 0.00, where the
        // same distance above zero gives 0.01.
        QTest::newRow("negative half rounds up") << -0.005 << 2 << "0.00";
        QTest::newRow("positive half rounds up") << 0.005 << 2 << "0.01";
        QTest::newRow("negative beyond half") << -0.006 << 2 << "-0.01";
        // 2.25 and 2.5 are exact in binary, so these rows are true halves: -2.25 gives -2.2 and
        // -2.5 gives -2, while 2.5 gives 3.
        QTest::newRow("one decimal, negative half") << -2.25 << 1 << "-2.2";
        QTest::newRow("no decimals, negative half") << -2.5 << 0 << "-2";
        QTest::newRow("no decimals, positive half") << 2.5 << 0 << "3";
        QTest::newRow("padded") << 4.1 << 2 << "4.10";
        QTest::newRow("large") << 12345.678 << 1 << "12345.7";
    }
    void formatFixed()
    {
        QFETCH(double, x);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(format_fixed(x, decimals), text);
    }

    // From three cells up, the lowest and the highest value are left out and the rest averaged. A
    // cell is marked when it lies further from that average than the spread allows, for voltage
    // and temperature separately.
    void marking_data()
    {
        QTest::addColumn<QList<quint32>>("millivolts");
        QTest::addColumn<QList<qint32>>("millidegrees");
        QTest::addColumn<double>("dU");
        QTest::addColumn<double>("dT");
        QTest::addColumn<flags>("u_marks");
        QTest::addColumn<flags>("t_marks");

        const QList<qint32> room { 25000, 25000, 25000, 25000 };
        // Average (4.1 + 4.2) / 2 = 4.15: the 4.0 V cell is 0.15 away, within 0.3.
        QTest::newRow("one high cell") << QList<quint32> { 4000, 4100, 4200, 5000 } << room << 0.3 << 1.0
                                       << flags { false, false, false, true } << flags { false, false, false, false };
        // A spread of 0 means no limit. Taken literally it would mark all four cells, as none of
        // them is exactly 4.15.
        QTest::newRow("zero spread turns voltage marking off")
            << QList<quint32> { 4000, 4100, 4200, 5000 } << room << 0.0 << 1.0 << flags { false, false, false, false }
            << flags { false, false, false, false };
        // Equal cells lie on their own average, so even a narrow spread marks none of them.
        QTest::newRow("equal cells") << QList<quint32> { 3700, 3700, 3700 } << QList<qint32> { 20000, 20000, 20000 }
                                     << 0.001 << 0.1 << flags { false, false, false } << flags { false, false, false };
        // Trimmed average 3.1; the plain mean 3.367 would wrongly mark the 3.0 V cell.
        QTest::newRow("three cells, trimmed")
            << QList<quint32> { 3000, 3100, 4000 } << QList<qint32> { 20000, 20000, 20000 } << 0.3 << 1.0
            << flags { false, false, true } << flags { false, false, false };
        // Two cells average plainly: 3.3, both 0.3 away.
        QTest::newRow("two cells, plain mean") << QList<quint32> { 3000, 3600 } << QList<qint32> { 20000, 21000 } << 0.2
                                               << 0.4 << flags { true, true } << flags { true, true };
        // A single cell must not be trimmed away: it is its own average and stays unmarked. Its
        // temperature also checks a negative value, -5000 shown as -5.0.
        QTest::newRow("one cell") << QList<quint32> { 3650 } << QList<qint32> { -5000 } << 0.1 << 0.1 << flags { false }
                                  << flags { false };
        // The middle three temperatures average 25.17; a cold cell below zero is marked as well as a hot one.
        QTest::newRow("temperatures") << QList<quint32> { 3700, 3700, 3700, 3700, 3700 }
                                      << QList<qint32> { 25500, 24800, 40000, -3000, 25200 } << 0.1 << 2.0
                                      << flags { false, false, false, false, false }
                                      << flags { false, false, true, true, false };
    }
    void marking()
    {
        QFETCH(QList<quint32>, millivolts);
        QFETCH(QList<qint32>, millidegrees);
        QFETCH(double, dU);
        QFETCH(double, dT);
        QFETCH(flags, u_marks);
        QFETCH(flags, t_marks);

        bind_charger();
        // Set through the spin boxes, as a user would, and after binding, because edits in an
        // unbound view reach no channel.
        spin("cell_dU")->setValue(dU);
        spin("cell_dT")->setValue(dT);
        send_cells(millivolts, millidegrees);

        QCOMPARE(table()->columnCount(), millivolts.size());
        QCOMPARE(marks(0), u_marks);
        QCOMPARE(marks(1), t_marks);
        QStringList u_texts;
        QStringList t_texts;
        for (int i = 0; i < millivolts.size(); ++i) {
            // The expected texts come from format_fixed, which formatFixed checks against literal
            // strings. Volts have two decimals and degrees one, so 3650 becomes 3.65 and 24800
            // becomes 24.8.
            u_texts.append(format_fixed(millivolts.at(i) / 1000.0, 2));
            t_texts.append(format_fixed(millidegrees.at(i) / 1000.0, 1));
        }
        QCOMPARE(texts(0), u_texts);
        QCOMPARE(texts(1), t_texts);
    }

    void table_layout_headersCentredItemsAndRowNames()
    {
        bind_charger();
        send_cells({ 3700, 3710, 3720 }, { 20000, 20000, 20000 });
        QCOMPARE(table()->columnCount(), 3);
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(table()->verticalHeaderItem(0)->text(), QStringLiteral("U"));
        QCOMPARE(table()->verticalHeaderItem(1)->text(), QStringLiteral("T"));
        for (int c = 0; c < 3; ++c) {
            // Cells are numbered from 1 in the header although the columns count from 0.
            QCOMPARE(table()->horizontalHeaderItem(c)->text(), QString::number(c + 1));
            for (int r = 0; r < 2; ++r)
                QCOMPARE(table()->item(r, c)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
        }
        // Literal texts here, independent of format_fixed: 3720 millivolts and 20000 thousandths
        // of a degree.
        QCOMPARE(table()->item(0, 2)->text(), QStringLiteral("3.72"));
        QCOMPARE(table()->item(1, 0)->text(), QStringLiteral("20.0"));
    }

    void shorterReport_showsFewerColumns_averagesStillUseEveryRecord()
    {
        bind_charger();
        spin("cell_dU")->setValue(0.1);
        send_cells({ 4000, 4100, 4200, 5000 }, { 25000, 25000, 25000, 25000 });
        // Two fresh records over the first two: the channel still holds four, averaging 4.15.
        conn->handle_received(report_frame(1, { { param_cells, cell_records({ 4000, 4100 }, { 25000, 25000 }) } }));
        // The columns follow the records of the latest report, even though the cell count last
        // sent is still four.
        QCOMPARE(table()->columnCount(), 2);
        // Against 4.15 the 4.0 V cell is 0.15 away, over the 0.1 allowed, and the 4.1 V cell is
        // 0.05 away. Averaging the two visible cells alone would give 4.05 and mark neither.
        QCOMPARE(marks(0), (flags { true, false }));
    }

    void cellCountZero_removesAllColumns()
    {
        bind_charger();
        send_cells({ 4000, 4100 }, { 25000, 25000 });
        QCOMPARE(table()->columnCount(), 2);
        // Just the count is sent, without records, so the columns have to be removed by the count
        // itself.
        conn->handle_received(report_frame(1, { { param_cell_count, u16_le(0) } }));
        QCOMPARE(table()->columnCount(), 0);
    }

    void otherChannel_isIgnored()
    {
        bind_charger();
        conn->add_channel(2, 1);
        // Channel 2 gets a session of its own, so that its report is taken as a normal one and the
        // view has to tell the channels apart.
        conn->handle_received(session_reply_frame(2));
        conn->handle_received(report_frame(
            2, { { param_cell_count, u16_le(3) }, { param_cells, cell_records({ 1, 2, 3 }, { 1, 2, 3 }) } }));
        QCOMPARE(table()->columnCount(), 0);
    }

    void binding_showsHeldCells_pollsCells_unbindClears()
    {
        conn = std::make_unique<TavoConnectivity>();
        conn->add_channel(1, 1);
        conn->handle_received(session_reply_frame(1));
        // Reported before the view exists: no further change will be signalled, so bind has to
        // read the cells the channel already holds.
        conn->handle_received(report_frame(
            1, { { param_cell_count, u16_le(2) }, { param_cells, cell_records({ 3300, 3400 }, { 21000, 22000 }) } }));
        view = std::make_unique<TavoCellView>();
        view->bind(conn.get(), 1);

        QCOMPARE(texts(0), (QStringList { "3.30", "3.40" }));
        QCOMPARE(texts(1), (QStringList { "21.0", "22.0" }));
        const std::vector<quint8> polled = conn->poll_codes(1);
        // Counted and not merely found, because binding must not add a code twice.
        QVERIFY(std::count(polled.begin(), polled.end(), quint8(param_cell_count)) == 1);
        QVERIFY(std::count(polled.begin(), polled.end(), quint8(param_cells)) == 1);

        // Unbinding clears the table, so cells of the old channel do not remain on screen.
        view->bind(nullptr, 0);
        QCOMPARE(table()->columnCount(), 0);
    }

    void noSession_addsNoPollCodes()
    {
        conn = std::make_unique<TavoConnectivity>();
        // Unlike bind_charger, no session reply is fed here, and binding must then leave the poll
        // list without the cell records.
        conn->add_channel(1, 1);
        view = std::make_unique<TavoCellView>();
        view->bind(conn.get(), 1);
        const std::vector<quint8> polled = conn->poll_codes(1);
        QVERIFY(std::find(polled.begin(), polled.end(), quint8(param_cells)) == polled.end());
    }

    // Every value fits its column, also with the station's large font and many cells in a narrow pane.
    void values_fitTheirColumns_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cells");
        // At most 900 / 20 = 45 pixels are left for a column, so this is the one row in which the
        // text may be drawn smaller than asked for.
        QTest::newRow("station font, twenty cells") << 24 << 900 << 20;
        QTest::newRow("station font, four cells") << 24 << 900 << 4;
        QTest::newRow("small font, twenty cells") << 11 << 900 << 20;
    }
    void values_fitTheirColumns()
    {
        QFETCH(int, pixels);
        QFETCH(int, width);
        QFETCH(int, cells);
        QList<quint32> mv;
        QList<qint32> mdeg;
        for (int i = 0; i < cells; ++i) {
            // Temperatures below -10 give the longest texts, five characters such as -12.5,
            // against four for a voltage such as 1.38.
            mv.append(quint32(1380 + i));
            mdeg.append(-12500 - i);
        }
        bind_charger();
        QFont f = view->font();
        f.setPixelSize(pixels);
        f.setBold(true);
        // Set on the view and not on the table, so the test also covers the font reaching the
        // cells.
        view->setFont(f);
        view->resize(width, 300);
        view->show();
        // Column widths depend on the real size of the table, so the window must be on screen
        // before the cells arrive and are measured.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        send_cells(mv, mdeg);
        QCOMPARE(table()->columnCount(), cells);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < cells; ++c) {
                const QTableWidgetItem *item = table()->item(r, c);
                // An item without a font of its own is drawn in the table's.
                const QFont shown = item->data(Qt::FontRole).isValid() ? item->font() : table()->font();
                const int needed = QFontMetrics(shown).horizontalAdvance(item->text());
                // The 6 pixels are room for the margins inside a cell; text that fits without them
                // could still be cut short.
                QVERIFY2(needed + 6 <= table()->columnWidth(c),
                    qPrintable(QStringLiteral("%1 needs %2 of %3").arg(item->text()).arg(needed).arg(table()->columnWidth(c))));
            }
        }
        // With room to spare the values keep the view's font.
        if (cells <= 4 || pixels < 12) {
            const QTableWidgetItem *item = table()->item(0, 0);
            const QFont shown = item->data(Qt::FontRole).isValid() ? item->font() : table()->font();
            // QFontInfo reports the size really used for drawing, not just the one requested.
            QCOMPARE(QFontInfo(shown).pixelSize(), pixels);
        }
    }

    // Switching to another channel marks its cells by its own spreads from the first moment.
    void switchingChannels_marksByTheNewChannelsLimits()
    {
        conn = std::make_unique<TavoConnectivity>();
        conn->add_channel(1, 1);
        conn->add_channel(2, 1);
        // Both channels get the same cells below, so any difference in marking can come from these
        // spreads alone.
        conn->set_cell_limits(1, 0.1, 1.0);
        conn->set_cell_limits(2, 2.0, 50.0);
        for (const quint8 ch : { 1, 2 }) {
            conn->handle_received(session_reply_frame(ch));
            conn->handle_received(report_frame(ch,
                { { param_cell_count, u16_le(4) },
                    { param_cells, cell_records({ 4000, 4100, 4200, 5000 }, { 25000, 25000, 25000, 40000 }) } }));
        }
        view = std::make_unique<TavoCellView>();
        view->resize(800, 200);
        view->bind(conn.get(), 1);
        view->load_cell_limits();
        // Average 4.15 with 0.1 allowed: 4.0 is 0.15 away and 5.0 is 0.85 away, so both are
        // marked.
        QCOMPARE(marks(0), (flags { true, false, false, true }));

        // No load_cell_limits call follows this time; bind alone has to bring in the new channel's
        // spreads before the cells are marked.
        view->bind(conn.get(), 2);
        QCOMPARE(spin("cell_dU")->value(), 2.0);
        // The largest distances are now within the limits: 0.85 V against 2.0, and 15 degrees
        // against 50, the average temperature being 25.
        QCOMPARE(marks(0), (flags { false, false, false, false }));
        QCOMPARE(marks(1), (flags { false, false, false, false }));
        // Filling the spin boxes during the switch changes their values, and those changes must
        // not be written back into either channel as edits.
        QCOMPARE(conn->cell_limits(1), qMakePair(0.1, 1.0));
        QCOMPARE(conn->cell_limits(2), qMakePair(2.0, 50.0));
    }

    void limits_loadFromChannel_editsWriteBack_unboundEditsIgnored()
    {
        conn = std::make_unique<TavoConnectivity>();
        conn->add_channel(1, 1);
        conn->add_channel(2, 1);
        conn->set_cell_limits(1, 0.25, 3.5);
        view = std::make_unique<TavoCellView>();

        // Unbound: edits reach no channel.
        spin("cell_dU")->setValue(1.5);
        // A channel without limits of its own holds 0.0 for both, which leaves marking off.
        QCOMPARE(conn->cell_limits(2), qMakePair(0.0, 0.0));

        view->bind(conn.get(), 1);
        view->load_cell_limits();
        QCOMPARE(spin("cell_dU")->value(), 0.25);
        QCOMPARE(spin("cell_dT")->value(), 3.5);
        // The boxes are filled one after the other. If the first change were written back together
        // with the old value of the second, the stored 3.5 would be lost.
        QCOMPARE(conn->cell_limits(1), qMakePair(0.25, 3.5));

        spin("cell_dT")->setValue(4.0);
        // Editing one box stores the pair, so the other value, 0.25, must be kept.
        QCOMPARE(conn->cell_limits(1), qMakePair(0.25, 4.0));
        QCOMPARE(conn->cell_limits(2), qMakePair(0.0, 0.0));
    }
};

// Returns the number of failed test functions, which the caller adds to the results of the other
// test classes.
int run_cell_view_tests(int argc, char **argv)
{
    TestCellView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cellview.moc"
