// Methods on the device against the in-process simulator: the module's memory is read back in order, a
// repeated method is listed once, library methods are uploaded and read back, and the buttons follow the binding.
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

// Indexes the view asked the module's memory for, in order.
QList<int> memory_requests(const QSignalSpy &sent)
{
    QList<int> found;
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        if (frame.size() > 9 && quint8(frame.at(4)) == quint8(tavo::packet_type::write_param)
            && quint8(frame.at(7)) == tavo::param_eprom_method)
            found << quint8(frame.at(9));
    }
    return found;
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

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(module.start());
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

    void repeatedReport_isListedOnce_andTheSameIndexIsAskedAgain()
    {
        button("bDownload")->click();
        const int count = sim_memory_names_decoded().size();
        QTRY_COMPARE_WITH_TIMEOUT(page->device_list()->topLevelItemCount(), count, wait_ms);
        QTest::qWait(300);
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        // The last method reported again.
        tavo::params_list_t report;
        report.insert(tavo::param_eprom_method, tavo::param_variant());
        page->channel_param_changed(1, report);
        QCOMPARE(page->device_list()->topLevelItemCount(), count);
        QTRY_VERIFY_WITH_TIMEOUT(memory_requests(sent).contains(count), wait_ms);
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
