// When the configuration changes, the overview and the channel board stay on the channel the operator was
// working on, wherever its tile now lies, and fall back to the first tile only when that channel is gone.
#include "tavochannel.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoreadyslavewidget.h"
#include "tavoreadywidget.h"

#include <QSignalSpy>
#include <QTest>

using tavo::TavoConnectivity;

class SelectionKeptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<TavoChannelMimimal *>(); }
    void cleanup() { qDeleteAll(TavoConnectivity::connectivities()); }

    void selection_followsItsChannel_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("on_b"); // the picked channel is B's channel 2, else A's
        QTest::addColumn<quint16>("expected_channel");
        QTest::newRow("a channel before it removed") << "remove A1" << false << quint16(2);
        QTest::newRow("a connection before it removed") << "remove A" << true << quint16(2);
        QTest::newRow("a channel after it added") << "add B3" << false << quint16(2);
        // Its channel gone, the selection stays where it was, now on the channel that took the place.
        QTest::newRow("its own channel renumbered") << "renumber A2" << false << quint16(5);
    }
    void selection_followsItsChannel()
    {
        QFETCH(QString, change);
        QFETCH(bool, on_b);
        QFETCH(quint16, expected_channel);
        auto *a = new TavoConnectivity;
        a->add_channel(1, 1);
        a->add_channel(2, 1);
        auto *b = new TavoConnectivity;
        b->add_channel(1, 1);
        b->add_channel(2, 1);
        TavoConnectivity *picked = on_b ? b : a;

        TavoReadyWidget overview;
        TavoReadySlaveWidget board;
        overview.update_ready();
        board.update_ready();
        overview.selectChannel(picked, 2);
        // The workspace binds its board to the channel the overview picked.
        board.bind(picked, 2, true);
        QCOMPARE(board.current_tile()->source(), picked);
        QSignalSpy activated(&overview, &TavoReadyWidget::channel_activated);

        if (change == QLatin1String("remove A1")) {
            a->remove_channel(1);
        } else if (change == QLatin1String("add B3")) {
            b->add_channel(3, 1);
        } else if (change == QLatin1String("renumber A2")) {
            a->remove_channel(2);
            a->add_channel(5, 1);
        } else {
            delete a;
        }
        overview.update_ready();
        board.update_ready();

        QVERIFY(overview.current());
        QCOMPARE(overview.current()->source(), picked);
        QCOMPARE(overview.current()->channel(), expected_channel);
        // The pages follow the selection, announced again.
        QVERIFY(!activated.isEmpty());
        QCOMPARE(qvariant_cast<TavoChannelMimimal *>(activated.last().at(0)), overview.current());
        QVERIFY(board.current_tile());
        QCOMPARE(board.current_tile()->source(), picked);
        QCOMPARE(board.current_tile()->channel(), expected_channel);
    }
};

QTEST_MAIN(SelectionKeptTest)
#include "tst_selectionkept.moc"
