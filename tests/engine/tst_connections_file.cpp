// The connections file: defaults for missing or broken files, every field through a save and load, and the
// configuration counter around both.
#include "tavoconnectivity.h"

#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tavo;

namespace {

// An empty array also succeeds, since 0 bytes written equals size 0, and leaves an existing file
// of zero length; the "empty file" row of load_data() relies on that. A short write counts as
// failure. The file is closed when f goes out of scope, so the bytes are on disk before a load
// reads them.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array, so comparing the result with known
// non-empty content also proves that the file is still there and readable.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One line per connection and channel, every field the file keeps.
QStringList describe_all()
{
    QStringList lines;
    for (const TavoConnectivity *c : TavoConnectivity::connectivities()) {
        // The " | " separator marks a connection's line: load() counts the lines holding it to
        // know how many connections to expect, so the channel lines below must do without it.
        lines.append(QStringLiteral("%1 | %2 | pace %3 reply %4")
                         .arg(c->name(), c->connection_string())
                         .arg(c->send_interval())
                         .arg(c->reply_timeout()));
        for (const quint16 ch : c->channels()) {
            const auto limits = c->cell_limits(ch);
            lines.append(QStringLiteral("  %1 mode %2 dU %3 dT %4 box %5 device %6 %7")
                             .arg(ch)
                             .arg(c->channel_mode(ch))
                             .arg(limits.first)
                             .arg(limits.second)
                             .arg(c->box_number(ch))
                             .arg(c->device_number(ch))
                             .arg(c->channel_color(ch)));
        }
    }
    return lines;
}

} // namespace

// The tests share the process-wide list of connections and its change counter, as well as one file
// path. Loading is refused while connections exist, so each test and each data row has to leave
// the list empty for the next.
class TestConnectionsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("celvane.conn.json")); }

private slots:
    void cleanup()
    {
        qDeleteAll(TavoConnectivity::connectivities());
        // failedSave_keepsOldFileAndCounter() leaves the file read-only, and some platforms refuse
        // to remove such a file. Where a row wrote no file, both calls just fail and their results
        // are ignored.
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path());
    }

    // Damage is handled at two levels: content that is not an array of objects gives the single
    // fallback connection, while a bad field inside an object gives only that field's default.
    void load_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QStringList>("expected");
        const QStringList fallback { QStringLiteral("Соединение - 1 | tcp=127.0.0.1:5000 | pace 100 reply 500"),
            QStringLiteral("  1 mode 1 dU 0 dT 0 box 0 device 0 #4682b4") };
        // A null array and an empty one differ here: load() writes no file for the first and a
        // file of zero length for the second.
        QTest::newRow("no file") << QByteArray() << fallback;
        QTest::newRow("empty file") << QByteArray("") << fallback;
        QTest::newRow("unparsable") << QByteArray("[{\"name\": ") << fallback;
        // An empty array is a valid file with no connections, so the fallback does not step in.
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        QTest::newRow("object, not array") << QByteArray("{\"name\": \"x\"}") << fallback;
        // One element that is not an object rejects the whole array, the good "A" before it
        // included.
        QTest::newRow("array of other things") << QByteArray("[{\"name\": \"A\"}, 5]") << fallback;
        // A channel without a mode gets 0, unlike the fallback's channel, which has mode 1.
        QTest::newRow("missing keys") << QByteArray("[{\"channels\": [{\"number\": 3}]}]")
                                      << QStringList { " |  | pace 100 reply 500",
                                             "  3 mode 0 dU 0 dT 0 box 0 device 0 #4682b4" };
        // Values are not converted: "0.5" in quotes gives 0, and box number 2.5 gives 0 rather
        // than 2. A stray "5" among the channels is skipped without harm to its neighbours, and
        // channels given as an object count as none.
        QTest::newRow("wrong types") << QByteArray(
            "[{\"name\": 5, \"conn_str\": [1], \"channels\": [{\"number\": 4, \"mode\": \"1\", "
            "\"makb_dU\": \"0.5\", \"makb_dT\": true, \"box_number\": 2.5, \"device_number\": null, "
            "\"color\": 7}, \"5\"]}, {\"name\": \"B\", \"channels\": {\"number\": 1}}]")
                                     << QStringList { " |  | pace 100 reply 500",
                                            "  4 mode 0 dU 0 dT 0 box 0 device 0 #4682b4",
                                            "B |  | pace 100 reply 500" };
        // The second entry for channel 2 does not replace its mode, which stays 0, but its box
        // number 9 and colour do take effect.
        QTest::newRow("channel twice") << QByteArray(
            "[{\"name\": \"A\", \"conn_str\": \"udp=127.0.0.1:7\", \"channels\": ["
            "{\"number\": 2, \"mode\": 0, \"box_number\": 1}, {\"number\": 2, \"mode\": 1, "
            "\"box_number\": 9, \"color\": \"#010203\"}]}]")
                                       << QStringList { "A | udp=127.0.0.1:7 | pace 100 reply 500",
                                              "  2 mode 0 dU 0 dT 0 box 9 device 0 #010203" };
        QTest::newRow("send pace and reply timeout")
            << QByteArray("[{\"name\": \"A\", \"send_interval_ms\": 20, \"reply_timeout_ms\": 800}]")
            << QStringList { "A |  | pace 20 reply 800" };
        // Numbers below the limit are raised to 10, not replaced by the defaults of 100 and 500.
        QTest::newRow("pace and timeout below their limits")
            << QByteArray("[{\"name\": \"A\", \"send_interval_ms\": 3, \"reply_timeout_ms\": -5}]")
            << QStringList { "A |  | pace 10 reply 10" };
        // A value of the wrong type gives the default instead: "20" in quotes leaves the pace at
        // 100.
        QTest::newRow("pace and timeout of the wrong type")
            << QByteArray("[{\"name\": \"A\", \"send_interval_ms\": \"20\", \"reply_timeout_ms\": null}]")
            << QStringList { "A |  | pace 100 reply 500" };
    }
    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        if (!content.isNull())
            QVERIFY(write_file(path(), content));
        new TavoConnectivity; // raises the counter, which loading must not find
        delete TavoConnectivity::connectivity_at(0);
        // The fallback's two lines hold one separator line, so 1 is expected; the empty array
        // gives 0, which stays distinct from the -1 of a refused load.
        const int connections = int(std::count_if(expected.cbegin(), expected.cend(),
            [](const QString &line) { return line.contains(QLatin1String(" | ")); }));
        QCOMPARE(TavoConnectivity::load_connections(path()), connections);
        QCOMPARE(describe_all(), expected);
        QCOMPARE(TavoConnectivity::modified_count(), 0);
        for (TavoConnectivity *c : TavoConnectivity::connectivities())
            QCOMPARE(c->session_id(), TavoConnectivity::default_session_id);
    }

    void secondLoad_refusesAndChangesNothing()
    {
        QVERIFY(write_file(path(), "[{\"name\": \"A\"}, {\"name\": \"B\"}]"));
        QCOMPARE(TavoConnectivity::load_connections(path()), 2);
        // The new name differs from the file's "A", so a load that read the file again would show.
        // The counter is taken after this change, because renaming may raise it.
        TavoConnectivity::connectivity_at(0)->set_name(QStringLiteral("changed"));
        const int modified = TavoConnectivity::modified_count();
        QCOMPARE(TavoConnectivity::load_connections(path()), -1);
        QCOMPARE(TavoConnectivity::connectivity_count(), 2);
        QCOMPARE(TavoConnectivity::connectivity_at(0)->name(), QStringLiteral("changed"));
        QCOMPARE(TavoConnectivity::modified_count(), modified);
    }

    void saveThenLoad_reproducesEveryField()
    {
        auto *a = new TavoConnectivity;
        a->set_name(QStringLiteral("Стенд А"));
        a->set_connection_string(QStringLiteral("serial=/dev/ttyUSB0:9600,8,1,0,0"));
        // Added as 7 then 2, with different modes, so that mixed-up channels would show; the last
        // check expects them in ascending order.
        a->add_channel(7, 0);
        a->add_channel(2, 1);
        a->set_cell_limits(7, 0.125, 3.5);
        a->set_box_number(7, 4);
        a->set_device_number(7, 11);
        a->set_channel_color(2, QStringLiteral("#abcdef"));
        a->set_send_interval(20);
        a->set_reply_timeout(1500);
        auto *b = new TavoConnectivity;
        b->set_name(QStringLiteral("B"));
        b->set_connection_string(QStringLiteral("tcp=127.0.0.1:6000"));
        new TavoConnectivity; // no name, no string, no channels
        const QStringList before = describe_all();

        // Without a raised counter here, finding it at 0 after the save would prove nothing.
        QVERIFY(TavoConnectivity::modified_count() > 0);
        QVERIFY(TavoConnectivity::save_connections(path()));
        QCOMPARE(TavoConnectivity::modified_count(), 0);
        // The list must be emptied first, or the load would return -1 and the comparison would
        // only see the connections still in memory.
        qDeleteAll(TavoConnectivity::connectivities());
        QCOMPARE(TavoConnectivity::load_connections(path()), 3);
        QCOMPARE(describe_all(), before);
        QCOMPARE(TavoConnectivity::connectivity_at(0)->channels(), (QList<quint16> { 2, 7 }));
    }

    void failedSave_keepsOldFileAndCounter()
    {
        QVERIFY(write_file(path(), "[]"));
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner));
        auto *a = new TavoConnectivity;
        a->set_name(QStringLiteral("A"));
        const int modified = TavoConnectivity::modified_count();
        QVERIFY(modified > 0);
        QVERIFY(!TavoConnectivity::save_connections(path()));
        QCOMPARE(TavoConnectivity::modified_count(), modified);
        QCOMPARE(read_file(path()), QByteArray("[]"));
        // The folder does not exist, so this save fails for another reason than the read-only
        // file, and the counter must again stay as it was.
        QVERIFY(!TavoConnectivity::save_connections(dir.filePath(QStringLiteral("missing/folder.json"))));
        QCOMPARE(TavoConnectivity::modified_count(), modified);
    }
};

int run_connections_file_tests(int argc, char **argv)
{
    TestConnectionsFile t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_connections_file.moc"
