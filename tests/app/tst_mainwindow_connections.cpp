// The connection settings page inside the main window: a connection added in the editor against a second
// simulator goes live when the page is left, and the connections file is kept safe when it cannot be read
// or written.
#include "mainwindow.h"
#include "simfixture.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoconnectivityparam.h"
#include "tavoreadywidget.h"
#include "testfolder.h"

#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using sim_testing::SimFixture;
using tavo::TavoConnectivity;

namespace {
constexpr int wait_ms = 15000;

// Asked for at each call and not cached, because init() makes a new folder for each test.
QString conn_path()
{
    return app_file_path(QStringLiteral(".conn"));
}

// True when each listed channel has a nonzero low byte in its session value: 0x0100 counts as
// closed, 0x0101 as open. An empty list gives true.
bool sessions_open(const TavoConnectivity *conn, const QList<quint16> &channels)
{
    for (quint16 channel : channels) {
        if ((conn->session_value(channel) & 0xFF) == 0)
            return false;
    }
    return true;
}
} // namespace

// Tests put the connections file in place first and open the window afterwards, since the window
// takes its connections from that file, or falls back on a default one.
class MainWindowConnectionsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MainWindow> window;

    template<typename T = QWidget> T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    // Null while no warning exists. The box is looked up afresh each time because it disappears
    // some time after being closed, so a kept pointer could go stale.
    QMessageBox *warning() const
    {
        return window->findChild<QMessageBox *>(QStringLiteral("connections_file_warning"));
    }

    void open_window()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Writes a list holding one connection, with each given channel in mode 1. Call it before
    // open_window() so the window finds the file.
    static void write_connections(const QString &conn_str, const QList<quint16> &channels)
    {
        QJsonArray list;
        for (quint16 ch : channels)
            list.append(QJsonObject { { "number", ch }, { "mode", 1 } });
        const QJsonArray file { QJsonObject {
            { "name", QStringLiteral("Соединение - 1") }, { "conn_str", conn_str }, { "channels", list } } };
        QVERIFY(TestFolder::write(conn_path(), QJsonDocument(file).toJson()));
    }

private slots:
    void init() { folder = std::make_unique<TestFolder>(); }
    void cleanup()
    {
        // The window goes first, as its widgets refer to the connections deleted next; the folder
        // goes last, after everything that may use its files.
        window.reset();
        qDeleteAll(TavoConnectivity::connectivities());
        folder.reset();
    }

    void unreadableFile_isMovedAside_andTheOperatorIsTold_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The first three contents are not valid JSON. The last two parse, but are not a list of
        // objects, so a check of the syntax alone would let them through.
        QTest::newRow("cut short") << QByteArray("[{\"name\": \"Соединение - 1\", \"conn_str\": \"tcp=127.0");
        QTest::newRow("not JSON") << QByteArray("name=Соединение - 1\n");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("an object at the top") << QByteArray("{\"name\": \"Соединение - 1\", \"conn_str\": \"tcp=127.0.0.1:1\"}");
        QTest::newRow("a list of texts") << QByteArray("[\"tcp=127.0.0.1:1\"]");
    }
    void unreadableFile_isMovedAside_andTheOperatorIsTold()
    {
        QFETCH(QByteArray, content);
        QVERIFY(TestFolder::write(conn_path(), content));
        // An earlier copy already set aside is kept too.
        QVERIFY(TestFolder::write(conn_path() + QStringLiteral(".bad"), "older"));
        open_window();
        // Polled, because the box may come up only once the event loop runs.
        QTRY_VERIFY(warning() && warning()->isVisible());
        // The plain .bad name is taken by the older copy, so the next free name is expected, with
        // .1 added.
        const QString moved = conn_path() + QStringLiteral(".bad.1");
        QCOMPARE(TestFolder::read(moved), content);
        QCOMPARE(TestFolder::read(conn_path() + QStringLiteral(".bad")), QByteArray("older"));
        QVERIFY(warning()->text().contains(QDir::toNativeSeparators(conn_path())));
        QVERIFY(warning()->text().contains(QDir::toNativeSeparators(moved)));
        // One default connection stands in for those that could not be read.
        QCOMPARE(TavoConnectivity::connectivity_count(), 1);

        // Saving the default connection now writes a new file and leaves the old content alone.
        TavoConnectivity::connectivity_at(0)->set_channel_mode(1, 0);
        // The mode change just above marks the connection as modified; without it the apply would
        // have nothing to write.
        window->configure_apply();
        QVERIFY(QFile::exists(conn_path()));
        QCOMPARE(TestFolder::read(moved), content);
    }

    void readableFile_isLeftInPlace_withoutAWord()
    {
        // The address only fills the file: no session is awaited, so it does not matter whether
        // anything answers there.
        write_connections(QStringLiteral("tcp=127.0.0.1:1"), { 1 });
        open_window();
        // Gives a late warning time to appear; checked at once, its absence would prove little.
        QTest::qWait(50);
        QVERIFY(!warning());
        QVERIFY(QFile::exists(conn_path()));
        QVERIFY(!QFile::exists(conn_path() + QStringLiteral(".bad")));
    }

    void unwritableFile_isReported_andTriedAgain()
    {
        write_connections(QStringLiteral("tcp=127.0.0.1:1"), { 1 });
        open_window();
        // A folder in the file's place cannot be replaced, whoever runs the test.
        QVERIFY(QFile::remove(conn_path()));
        // Makes a directory under the file's own name.
        QVERIFY(QDir().mkpath(conn_path()));
        TavoConnectivity::connectivity_at(0)->set_channel_mode(1, 0);
        window->configure_apply();
        // Checked without polling: the warning must already be up when configure_apply() returns.
        QVERIFY(warning() && warning()->isVisible());
        QVERIFY(warning()->text().contains(QDir::toNativeSeparators(conn_path())));
        // The failed save leaves the change pending, which is what lets the later apply try again
        // without a new edit.
        QVERIFY(TavoConnectivity::modified_count() != 0);
        warning()->close();
        // Waits for the closed box to go, so that a warning found after the second apply could
        // only be a new one.
        QTRY_VERIFY(!warning());

        QVERIFY(QDir(conn_path()).removeRecursively());
        window->configure_apply();
        QVERIFY(!warning());
        QCOMPARE(TavoConnectivity::modified_count(), 0);
        // The space after the colon relies on the indented JSON layout; compact output would have
        // none and fail this match.
        QVERIFY(TestFolder::read(conn_path()).contains("\"mode\": 0"));
    }

    void connectionAddedInTheEditor_goesLiveOnLeavingThePage()
    {
        SimFixture first(sim_testing::sim_setup(sim_testing::chargers(1)));
        SimFixture second(sim_testing::sim_setup(sim_testing::chargers(3)));
        QVERIFY(first.start());
        QVERIFY(second.start());
        write_connections(first.connection_string(), { 1 });
        open_window();
        TavoConnectivity *existing = TavoConnectivity::connectivity_at(0);
        // The first link is brought up before the editor is touched, so the check after leaving
        // the page shows that it still works beside the new one.
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(existing, { 1 }), wait_ms);

        action("actConfigure")->trigger();
        auto *editor = child<TavoConnectivityParam>("conn_params");
        QVERIFY(editor && editor->isVisible());
        editor->findChild<QToolButton *>(QStringLiteral("tbNewConn"))->click();
        // The new connection is listed on the click itself, before anything is applied, and takes
        // index 1 behind the one loaded from the file.
        QCOMPARE(TavoConnectivity::connectivity_count(), 2);
        TavoConnectivity *added = TavoConnectivity::connectivity_at(1);
        // Point it at the second simulator, then give it channels 2 and 3.
        auto *port = editor->findChild<QSpinBox *>(QStringLiteral("host_port"));
        // Only the port is changed; comparing the whole string after the apply shows that the
        // editor's other defaults fit the second simulator too.
        port->setValue(second.tcp_port());
        editor->findChild<QToolButton *>(QStringLiteral("tbApply"))->click();
        QCOMPARE(added->connection_string(), second.connection_string());
        auto *add_channel = editor->findChild<QToolButton *>(QStringLiteral("tbAddChannel"));
        // The new connection already has channel 1, so two clicks give 1, 2, 3.
        add_channel->click();
        add_channel->click();
        QCOMPARE(added->channels(), (QList<quint16> { 1, 2, 3 }));
        // The operator ends on the new connection's last channel.
        QCOMPARE(TavoConnectivityParam::row_channel(editor->tree()->currentItem()), quint16(3));

        action("actReadyView")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(added, { 1, 2, 3 }), wait_ms);
        QVERIFY(sessions_open(existing, { 1 }));
        auto *overview = child<TavoReadyWidget>("tavo_ready");
        // One tile for the first connection and three for the new one.
        QCOMPARE(overview->tiles().size(), 4);
        QVERIFY(overview->current());
        QCOMPARE(overview->current()->source(), added);
        QCOMPARE(overview->current()->channel(), quint16(3));

        // Read back from disk, so it shows what was saved and not merely what is in memory.
        const QJsonArray saved = QJsonDocument::fromJson(TestFolder::read(conn_path())).array();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(1).toObject().value("conn_str").toString(), second.connection_string());
        QCOMPARE(saved.at(1).toObject().value("channels").toArray().size(), 3);
        QCOMPARE(TavoConnectivity::modified_count(), 0);
    }

    void serialPathTypedInTheEditor_carriesTheLink()
    {
        // Declared before the simulator, so it is destroyed after it and the link's folder lasts
        // as long as the simulator does.
        QTemporaryDir dir;
        tavo::sim_config config = sim_testing::sim_setup(sim_testing::chargers(1));
        config.tcp_port = -1;
        config.pty_link = dir.filePath(QStringLiteral("tavo-serial"));
        SimFixture sim(config);
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        // Starts on a TCP string, so the serial string further down can only come from the editor.
        write_connections(QStringLiteral("tcp=127.0.0.1:1"), { 1 });
        open_window();
        TavoConnectivity *conn = TavoConnectivity::connectivity_at(0);

        action("actConfigure")->trigger();
        auto *editor = child<TavoConnectivityParam>("conn_params");
        editor->findChild<QToolButton *>(QStringLiteral("tbSerial"))->click();
        // Pseudo-terminals are never listed: the path is typed.
        auto *port = editor->findChild<QComboBox *>(QStringLiteral("dev_name"));
        port->setEditText(config.pty_link);
        editor->findChild<QToolButton *>(QStringLiteral("tbApply"))->click();
        // Only the path is typed; everything after it comes from the editor's own settings. A path
        // /tmp/x/tavo-serial would give serial=/tmp/x/tavo-serial:115200,8,1,0,0.
        const QString expected = QStringLiteral("serial=%1:115200,8,1,0,0").arg(config.pty_link);
        QCOMPARE(conn->connection_string(), expected);
        // Applying saved the file and restarted the link on the new string.
        QCOMPARE(QJsonDocument::fromJson(TestFolder::read(conn_path())).array().at(0).toObject().value("conn_str").toString(),
            expected);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(conn, { 1 }), wait_ms);
    }
};

QTEST_MAIN(MainWindowConnectionsTest)
#include "tst_mainwindow_connections.moc"
