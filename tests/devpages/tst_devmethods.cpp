// Methods on the device against the in-process simulator: the module's memory is read back in order and only
// when asked, a repeated method ends the read, every request stays on the channel the read started on, library
// methods are uploaded and read back, and the buttons follow the binding.
#include "../app/testfolder.h"
#include "devicecodec.h"
#include "param_code.h"
#include "onechannelsim.h"
#include "tavodevmethods.h"
#include "tavomethodstree.h"
#include "tavosimchannel.h"
#include "tavosimserver.h"

#include <QPushButton>
#include <QTextCodec>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace sim_testing;
using tavo::TavoConnectivity;

namespace {
constexpr int wait_ms = 10000;

QStringList texts(const QTreeWidget *tree)
{
    QStringList list;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        list << tree->topLevelItem(i)->text(0);
    return list;
}

// Indexes the view asked the module's memory for, in order; of one channel, or of any with -1.
QList<int> memory_requests(const QSignalSpy &sent, int channel = -1)
{
    QList<int> found;
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        if (frame.size() > 9 && quint8(frame.at(4)) == quint8(tavo::packet_type::write_param)
            && quint8(frame.at(7)) == tavo::param_eprom_method && (channel < 0 || quint8(frame.at(1)) == channel))
            found << quint8(frame.at(9));
    }
    return found;
}

// The marker read of flush_marker() went out on that channel.
bool marker_sent(const QSignalSpy &sent, quint16 channel)
{
    const QByteArray data("\0\x4c", 2); // no flags, the firmware version alone
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        if (frame.size() == 9 && quint8(frame.at(1)) == channel
            && quint8(frame.at(4)) == quint8(tavo::packet_type::read_params) && frame.mid(7) == data)
            return true;
    }
    return false;
}

// Queues a read that nothing else asks for alone; the engine sends in order, so once it is out, so is everything
// the view queued before it.
void flush_marker(TavoConnectivity *conn, quint16 channel)
{
    conn->request_params(channel, QByteArray(1, char(tavo::param_fw_version)));
}
} // namespace

class DevMethodsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    OneChannelSim module;
    SimFixture *sim = nullptr;
    TavoConnectivity *conn = nullptr;
    std::unique_ptr<TavoDevMethods> page;

    QPushButton *button(const char *name) const { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QStringList sim_memory_names_decoded() const
    {
        QStringList names;
        sim->call([&names](tavo::TavoSimServer &server) {
            for (const tavo::method_full_t &m : server.module().channel(1)->memory()) {
                const QByteArray raw(m.method.name, tavo::method_t::name_size);
                names << device_codec()->toUnicode(raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0')));
            }
        });
        return names;
    }

    // Reads the whole memory of channel 1 and waits until the request past its end has gone out.
    void read_channel_one()
    {
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        const QStringList memory = sim_memory_names_decoded();
        button("bDownload")->click();
        QTRY_COMPARE_WITH_TIMEOUT(texts(page->device_list()), memory, wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(memory_requests(sent).size(), memory.size() + 1, wait_ms);
    }

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(module.start(2));
        sim = module.sim.get();
        conn = module.conn.get();
        QTRY_VERIFY_WITH_TIMEOUT(module.session_open(), wait_ms);
        page = std::make_unique<TavoDevMethods>();
        page->resize(900, 500);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->bind(conn, 1, true);
    }
    void cleanup()
    {
        page.reset();
        module.stop();
        folder.reset();
    }

    void download_listsTheModulesMemoryInOrder()
    {
        const QStringList memory = sim_memory_names_decoded();
        QVERIFY(memory.size() >= 2);
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        button("bDownload")->click();
        QTRY_COMPARE_WITH_TIMEOUT(texts(page->device_list()), memory, wait_ms);
        // Asked for each index in turn, and once past the end.
        QTRY_VERIFY_WITH_TIMEOUT(memory_requests(sent).size() == memory.size() + 1, wait_ms);
        QList<int> expected;
        for (int i = 0; i <= memory.size(); ++i)
            expected << i;
        QCOMPARE(memory_requests(sent), expected);
        tavo::method_full_t kept;
        QVERIFY(TavoDevMethods::entry_method(page->device_list()->topLevelItem(0), kept));
        QVERIFY(!kept.stages.empty());
    }

    void repeatedLastMethod_endsTheRead()
    {
        read_channel_one();
        if (QTest::currentTestFailed())
            return;
        const QStringList listed = texts(page->device_list());
        QVERIFY(page->reading());
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        // The module answers the request past its end with its last method again.
        tavo::params_list_t report;
        report.insert(tavo::param_eprom_method, tavo::param_variant());
        page->channel_param_changed(1, report);
        QVERIFY(!page->reading());
        flush_marker(conn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(marker_sent(sent, 1), wait_ms);
        QCOMPARE(memory_requests(sent), QList<int>());
        QCOMPARE(texts(page->device_list()), listed);
        // Another report after the end adds nothing either.
        page->channel_param_changed(1, report);
        QCOMPARE(texts(page->device_list()), listed);
    }

    void rebinding_startsEmpty_asksNothing_andUploadsNoStaleList()
    {
        read_channel_one();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        page->bind(conn, 2, true);
        page->bind(conn, 1, true);
        QCOMPARE(page->device_list()->topLevelItemCount(), 0);
        QVERIFY(!page->reading());
        flush_marker(conn, 1);
        flush_marker(conn, 2);
        QTRY_VERIFY_WITH_TIMEOUT(marker_sent(sent, 1) && marker_sent(sent, 2), wait_ms);
        QCOMPARE(memory_requests(sent), QList<int>());
        QCOMPARE(page->device_list()->topLevelItemCount(), 0);
        // What goes into the module is what the list shows: nothing.
        button("bUpload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(sim_memory_names_decoded().isEmpty(), wait_ms);
    }

    void requests_stayOnTheChannelTheReadStartedOn()
    {
        QVERIFY(sim_memory_names_decoded().size() >= 2);
        // The page is bound to another channel while it handles the first report, as anything run from the
        // handler could do.
        auto rebind = std::make_shared<QMetaObject::Connection>();
        *rebind = connect(page->device_list()->model(), &QAbstractItemModel::rowsInserted, page.get(), [this, rebind] {
            QObject::disconnect(*rebind);
            page->bind(conn, 2, true);
        });
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        button("bDownload")->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->channel(), quint16(2), wait_ms);
        flush_marker(conn, 1);
        flush_marker(conn, 2);
        QTRY_VERIFY_WITH_TIMEOUT(marker_sent(sent, 1) && marker_sent(sent, 2), wait_ms);
        QCOMPARE(memory_requests(sent, 1), QList<int> { 0 });
        QCOMPARE(memory_requests(sent, 2), QList<int>());
        QCOMPARE(page->device_list()->topLevelItemCount(), 0);
        QVERIFY(!page->reading());
    }

    void libraryMethods_areUploaded_andReadBack()
    {
        TavoMethodsTree *library = page->library();
        QTRY_VERIFY_WITH_TIMEOUT(library->topLevelItemCount() >= 2, wait_ms);
        QList<QTreeWidgetItem *> picked;
        for (int i = 0; i < library->topLevelItemCount() && picked.size() < 2; ++i) {
            QTreeWidgetItem *item = library->topLevelItem(i);
            if (TavoMethodsTree::item_kind_of(item) == TavoMethodsTree::item_method)
                picked << item;
        }
        QCOMPARE(picked.size(), 2);
        const QStringList names { picked.at(0)->text(0), picked.at(1)->text(0) };
        picked.at(0)->setSelected(true);
        picked.at(1)->setSelected(true);
        QVERIFY(button("bAdd")->isEnabled());
        button("bAdd")->click();
        QCOMPARE(texts(page->device_list()), names);
        QVERIFY(!picked.at(0)->isSelected());
        // The same method again adds nothing.
        picked.at(1)->setSelected(true);
        button("bAdd")->click();
        QCOMPARE(texts(page->device_list()), names);

        button("bUpload")->click();
        // The module keeps as much of a name as its 33 bytes hold.
        const QStringList stored { names.at(0).left(tavo::method_t::name_size), names.at(1).left(tavo::method_t::name_size) };
        QTRY_COMPARE_WITH_TIMEOUT(sim_memory_names_decoded(), stored, wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(texts(page->device_list()), stored, wait_ms);
        QTest::qWait(300);
        QCOMPARE(texts(page->device_list()), stored);
    }

    void emptyUpload_clearsTheModulesMemory()
    {
        QVERIFY(!sim_memory_names_decoded().isEmpty());
        button("bUpload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(sim_memory_names_decoded().isEmpty(), wait_ms);
        QTest::qWait(300);
        QCOMPARE(page->device_list()->topLevelItemCount(), 0);
    }

    void removedEntries_leaveTheList()
    {
        button("bDownload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->device_list()->topLevelItemCount() >= 2, wait_ms);
        QTest::qWait(300);
        const QStringList before = texts(page->device_list());
        QVERIFY(!button("bRemove")->isEnabled());
        page->device_list()->topLevelItem(0)->setSelected(true);
        QVERIFY(button("bRemove")->isEnabled());
        button("bRemove")->click();
        QCOMPARE(texts(page->device_list()), before.mid(1));
        QVERIFY(!button("bRemove")->isEnabled());
    }

    void buttons_followTheBinding()
    {
        page->bind(nullptr, 0, true);
        for (const char *name : { "bDownload", "bAdd", "bRemove", "bUpload" })
            QVERIFY2(!button(name)->isEnabled(), name);
        page->bind(conn, 1, true);
        QVERIFY(button("bDownload")->isEnabled());
        QVERIFY(button("bUpload")->isEnabled());
        QVERIFY(!button("bAdd")->isEnabled());
        QVERIFY(!button("bRemove")->isEnabled());
    }
};

QTEST_MAIN(DevMethodsTest)
#include "tst_devmethods.moc"
