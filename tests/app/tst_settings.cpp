/*
 * Runs the main window over settings files in a temporary folder and checks both directions: what
 * a file changes in the window, and what the window writes back when it is destroyed. A typical
 * test writes JSON, builds the window through with_window, looks at fonts, style, pane sizes and
 * the service password, then reads the file again. The folder and the connections file must exist
 * before the window is built. The application font is shared by all tests, so it is put back after
 * each one.
 */
#include "appsettings.h"
#include "mainwindow.h"
#include "quietmodule.h"
#include "testfolder.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

#include <signal.h>
#include <sys/resource.h>

using SizeList = QList<int>;

namespace {
// Content that is missing, cut short or not a JSON object gives an empty object here, so a bad
// file shows up as missing keys in the comparison that follows.
QJsonObject read_object(const QString &path)
{
    return QJsonDocument::fromJson(TestFolder::read(path)).object();
}

bool write_object(const QString &path, const QJsonObject &object)
{
    return TestFolder::write(path, QJsonDocument(object).toJson());
}

// A family the font database resolves to itself, so a round trip can compare names.
QString real_family()
{
    // QFontInfo reports the family that font matching really picked, so the name stays comparable
    // even where this font is not installed and another one stands in.
    return QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family();
}

// Lowers the file size limit for one scope, so writes past it fail like a full disk.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because SIGXFSZ ends the process by default;
    // once ignored, a write past the limit returns an error instead. The limit holds for every
    // file this process writes, so keep the scope short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        // Starts from the saved limits so that the hard limit stays as it is. Only the soft one is
        // lowered, and an ordinary process may raise that again up to the hard limit.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the old limit comes back first, so the default signal action is
    // never in force while the low limit still holds.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_ {};
    void (*old_handler_)(int) = nullptr;
};
} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private:
    QuietModule quiet;
    std::unique_ptr<TestFolder> folder;
    // The application font from before the first window, used to restore it and to tell whether a
    // window changed it.
    QFont app_font;

    QString path() const { return settings_file_path(); }

    // Constructs the window over the current settings file, runs the check, destroys the window.
    template<typename Check> void with_window(Check check)
    {
        auto window = std::make_unique<MainWindow>();
        // A failed QVERIFY or QCOMPARE in the check returns only from the lambda. The window is
        // still destroyed, which writes the settings file, and the test goes on with the lines
        // after with_window.
        check(*window);
    }

    QList<int> sizes(const MainWindow &w, MainWindow::PaneGroup group) { return w.pane_owner(group)->pane_sizes(); }

private slots:
    void initTestCase() { app_font = QApplication::font(); }
    // The folder comes first, since the connections file is written into it. If that write fails,
    // Qt Test skips the test function.
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(quiet.write_connections_file());
    }
    // A window may have set the font of the whole application; without the reset, later tests that
    // expect app_font would fail depending on their order.
    void cleanup()
    {
        folder.reset();
        QApplication::setFont(app_font);
    }

    void firstStart_appliesDefaults_andExitWritesEveryKey()
    {
        // The defaults below belong to a file that does not exist. A file that exists but cannot
        // be parsed applies nothing, as emptyOrUnparsableFile_appliesNothing shows.
        QVERIFY(!QFile::exists(path()));
        with_window([](MainWindow &w) {
            const QFontInfo info(w.font());
            QCOMPARE(info.pixelSize(), 24);
            QVERIFY(info.bold());
            QVERIFY(!info.italic());
            QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), 24);
            QCOMPARE(w.findChild<QComboBox *>("style_select")->currentText(), QStringLiteral("Fusion"));
            // Every widget gets the font, not only the window.
            QCOMPARE(QFontInfo(w.findChild<QWidget *>("statusBar")->font()).pixelSize(), 24);
            QVERIFY(!service_password().is_present());
        });
        const QJsonObject saved = read_object(path());
        QStringList keys = saved.keys();
        keys.sort();
        // The full set of keys, so an extra one fails as well as a lost one. There is no
        // service-password here because none was set. Both lists are sorted, so the order of keys
        // does not count.
        QStringList expected { "font-bold", "font-italic", "font-name", "font-size", "params_splitter_sizes",
            "stages_splitter_sizes", "style", "tavo_splitter_sizes", "runlog-days" };
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(saved.value("font-size").toInt(), 24);
        QCOMPARE(saved.value("font-bold").toBool(), true);
        QCOMPARE(saved.value("font-italic").toBool(), false);
        QCOMPARE(saved.value("style").toString(), QStringLiteral("Fusion"));
        QCOMPARE(saved.value("runlog-days").toInt(), 180);
        // The workspace's own equal halves.
        QCOMPARE(
            saved.value("tavo_splitter_sizes").toArray(), (QJsonArray { 10000, 10000, 10000, 10000, 10000, 10000 }));
    }

    // The values differ from the first-start defaults, for example 17 against 24 pixels, 30
    // against 180 days, and bold and italic swapped. A key that was skipped on reading would
    // therefore come back as its default and fail.
    void everyKey_survivesARoundTrip()
    {
        const QString hashed = ServicePassword::from_plain(QStringLiteral("31415"), 1000).stored();
        const QJsonObject original {
            { "style", "Windows" },
            { "font-name", real_family() },
            { "font-size", 17 },
            { "font-bold", false },
            { "font-italic", true },
            { "tavo_splitter_sizes", QJsonArray { 10, 20, 30, 40, 50, 60 } },
            { "params_splitter_sizes", QJsonArray { 1, 2, 3, 4 } },
            { "stages_splitter_sizes", QJsonArray { 300, 500 } },
            { "service-password", hashed },
            { "runlog-days", 30 },
        };
        QVERIFY(write_object(path(), original));
        with_window([this](MainWindow &w) {
            const QFontInfo info(w.font());
            QCOMPARE(info.family(), real_family());
            QCOMPARE(info.pixelSize(), 17);
            QVERIFY(!info.bold());
            QVERIFY(info.italic());
            QCOMPARE(w.findChild<QComboBox *>("style_select")->currentText(), QStringLiteral("Windows"));
            QCOMPARE(sizes(w, MainWindow::PaneGroup::Workspace), (SizeList { 10, 20, 30, 40, 50, 60 }));
            QCOMPARE(sizes(w, MainWindow::PaneGroup::DeviceParams), (SizeList { 1, 2, 3, 4 }));
            QCOMPARE(sizes(w, MainWindow::PaneGroup::StageEditors), (SizeList { 300, 500 }));
            QVERIFY(service_password().verify(QStringLiteral("31415")));
        });
        // Compares the whole object, so no key may be lost, added or changed in type. This is also
        // the only check here of runlog-days, and it shows that the hash is written back with its
        // own salt and rounds.
        QCOMPARE(read_object(path()), original);
    }

    // With a file present but no font-name in it, no font is applied at all, neither to the window
    // nor to the application. The 24-pixel default belongs to a start without a file.
    void onlyStyle_changesOnlyTheSelector()
    {
        QVERIFY(write_object(path(), QJsonObject { { "style", "Windows" } }));
        with_window([this](MainWindow &w) {
            QCOMPARE(w.findChild<QComboBox *>("style_select")->currentText(), QStringLiteral("Windows"));
            // The form's own 10-point font stays.
            QCOMPARE(QFontInfo(w.font()).pointSize(), 10);
            QCOMPARE(QApplication::font(), app_font);
            // The workspace's own equal halves.
            QCOMPARE(
                sizes(w, MainWindow::PaneGroup::Workspace), (SizeList { 10000, 10000, 10000, 10000, 10000, 10000 }));
        });
    }

    // A value of the wrong type falls back to Fusion, the same style as on a first start.
    void styleThatIsNotAString_selectsFusion()
    {
        QVERIFY(write_object(path(), QJsonObject { { "style", 5 } }));
        with_window([](MainWindow &w) {
            QCOMPARE(w.findChild<QComboBox *>("style_select")->currentText(), QStringLiteral("Fusion"));
        });
    }

    // The name alone switches the font settings on; size, weight and slant that are not given take
    // the first-start defaults.
    void fontNameAlone_givesBold24PixelUpright()
    {
        QVERIFY(write_object(path(), QJsonObject { { "font-name", real_family() } }));
        with_window([](MainWindow &w) {
            const QFontInfo info(w.font());
            QCOMPARE(info.pixelSize(), 24);
            QVERIFY(info.bold());
            QVERIFY(!info.italic());
        });
    }

    // Without font-name the other font keys have no effect: the size 40 and the italic are
    // dropped, and the form keeps its 10 points.
    void fontDetailsWithoutName_areIgnored()
    {
        QVERIFY(write_object(path(), QJsonObject { { "font-size", 40 }, { "font-italic", true } }));
        with_window([](MainWindow &w) {
            QCOMPARE(QFontInfo(w.font()).pointSize(), 10);
            QVERIFY(!QFontInfo(w.font()).italic());
        });
    }

    // A list is used only if it has at least as many numbers as the group has panes: six, four or
    // two. A shorter one is dropped as a whole, not filled up, and surplus numbers are ignored.
    // The group travels as an int and is cast back in the test.
    void paneSizes_areAppliedOnlyWhenEnough_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("group");
        // Held as a QJsonValue rather than an array, so that a row can also store something that
        // is no array, such as the 7 in the last row.
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<SizeList>("applied");
        const int workspace = int(MainWindow::PaneGroup::Workspace);
        const int params = int(MainWindow::PaneGroup::DeviceParams);
        const int stages = int(MainWindow::PaneGroup::StageEditors);
        // Too short a list leaves the workspace at its own equal halves.
        const SizeList workspace_default { 10000, 10000, 10000, 10000, 10000, 10000 };
        QTest::newRow("workspace, five") << "tavo_splitter_sizes" << workspace
                                         << QJsonValue(QJsonArray { 1, 2, 3, 4, 5 }) << workspace_default;
        QTest::newRow("workspace, six") << "tavo_splitter_sizes" << workspace
                                        << QJsonValue(QJsonArray { 1, 2, 3, 4, 5, 6 }) << SizeList { 1, 2, 3, 4, 5, 6 };
        QTest::newRow("workspace, seven")
            << "tavo_splitter_sizes" << workspace << QJsonValue(QJsonArray { 1, 2, 3, 4, 5, 6, 7 })
            << SizeList { 1, 2, 3, 4, 5, 6 };
        // Too short a list leaves the device parameters page at its own sizes too.
        QTest::newRow("params, three") << "params_splitter_sizes" << params << QJsonValue(QJsonArray { 1, 2, 3 })
                                       << SizeList { 10000, 10000, 10000, 10000 };
        QTest::newRow("params, four") << "params_splitter_sizes" << params << QJsonValue(QJsonArray { 9, 8, 7, 6 })
                                      << SizeList { 9, 8, 7, 6 };
        // Too short a list leaves the stages editors at their own equal halves.
        QTest::newRow("stages, one") << "stages_splitter_sizes" << stages << QJsonValue(QJsonArray { 1 })
                                     << SizeList { 10000, 10000 };
        QTest::newRow("stages, three") << "stages_splitter_sizes" << stages << QJsonValue(QJsonArray { 5, 6, 7 })
                                       << SizeList { 5, 6 };
        // The list has five entries, so it is long enough, and the first two are taken. "120" is a
        // string and 2.5 is not whole, so both become 0; the 80 at the end lies past the two panes
        // and is never used.
        QTest::newRow("non-integers read as 0")
            << "stages_splitter_sizes" << stages << QJsonValue(QJsonArray { "120", 2.5, true, QJsonValue(), 80 })
            << SizeList { 0, 0 };
        QTest::newRow("not an array") << "tavo_splitter_sizes" << workspace << QJsonValue(7) << workspace_default;
    }
    void paneSizes_areAppliedOnlyWhenEnough()
    {
        QFETCH(QString, key);
        QFETCH(int, group);
        QFETCH(QJsonValue, stored);
        QFETCH(SizeList, applied);
        QVERIFY(write_object(path(), QJsonObject { { key, stored } }));
        with_window([&](MainWindow &w) { QCOMPARE(sizes(w, MainWindow::PaneGroup(group)), applied); });
        SizeList saved;
        const QJsonArray array = read_object(path()).value(key).toArray();
        // The fallback of -1 keeps an entry that is not a whole number apart from a real 0, which
        // the row of non-integers expects.
        for (const QJsonValue &v : array)
            saved.append(v.toInt(-1));
        // The exit writes the sizes in use, not those it read: seven numbers come back as six, and
        // a list that was too short is replaced by the default sizes.
        QCOMPARE(saved, applied);
    }

    // The cut-short row holds a complete font-name before the break, and still nothing of it may
    // be applied. The array row is valid JSON, but its top level is not an object.
    void emptyOrUnparsableFile_appliesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("{\"font-name\": \"DejaVu Sans\", ");
        QTest::newRow("array") << QByteArray("[\"Windows\"]");
        QTest::newRow("text") << QByteArray("style=Windows");
    }
    void emptyOrUnparsableFile_appliesNothing()
    {
        QFETCH(QByteArray, content);
        QVERIFY(TestFolder::write(path(), content));
        with_window([this](MainWindow &w) {
            QCOMPARE(QFontInfo(w.font()).pointSize(), 10);
            QCOMPARE(QApplication::font(), app_font);
            // The selector stays on its first entry, since no style was read and the first-start
            // choice of Fusion does not apply here either.
            QCOMPARE(w.findChild<QComboBox *>("style_select")->currentIndex(), 0);
        });
    }

    // The plain value is hashed when the window reads it, and the hash reaches the file when the
    // window is destroyed. The file is therefore read only after with_window returns.
    void legacyPassword_isWrittenBackHashed()
    {
        QVERIFY(write_object(path(), QJsonObject { { "service-password", "54321" } }));
        with_window([](MainWindow &) { QVERIFY(service_password().verify(QStringLiteral("54321"))); });
        const QString stored = read_object(path()).value("service-password").toString();
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(!stored.contains(QStringLiteral("54321")));
        QVERIFY(ServicePassword::from_stored(stored).verify(QStringLiteral("54321")));
    }

    // The same plain password as in legacyPassword_isWrittenBackHashed, but here the file must
    // stay as it is: the password works in memory while the disk keeps the plain text. Any write
    // would show in the bytes, since it would hash the password and add the station's other keys.
    void readOnlyFile_isAppliedAndLeftByteIdentical()
    {
        const QByteArray content
            = QJsonDocument(QJsonObject { { "style", "Windows" }, { "service-password", "54321" } })
                  .toJson(QJsonDocument::Compact);
        QVERIFY(TestFolder::write(path(), content));
        QVERIFY(
            QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        with_window([](MainWindow &w) {
            QCOMPARE(w.findChild<QComboBox *>("style_select")->currentText(), QStringLiteral("Windows"));
            QVERIFY(service_password().verify(QStringLiteral("54321")));
        });
        QCOMPARE(TestFolder::read(path()), content);
    }

    // The password tool and hand edits write the file while the station runs; its exit must not undo them.
    void exit_keepsWhatOthersWroteMeanwhile_data()
    {
        QTest::addColumn<QJsonObject>("before");
        QTest::addColumn<QJsonObject>("meanwhile");
        QTest::addColumn<QString>("station_style");
        QTest::addColumn<QJsonObject>("expected");
        // Each hash is made once and reused in the rows. Hashing 24680 a second time for the
        // expected column would give another salt and so a text that never matches.
        const QString old_hash = ServicePassword::from_plain(QStringLiteral("11111"), 1000).stored();
        const QString new_hash = ServicePassword::from_plain(QStringLiteral("24680"), 1000).stored();
        const QJsonObject windows { { "style", "Windows" } };
        const QJsonObject windows_new_hash { { "style", "Windows" }, { "service-password", new_hash } };
        // An empty station_style means that the operator changes nothing. The station started
        // without a password, and its exit must not drop the one that was added.
        QTest::newRow("password set, none before")
            << windows << windows_new_hash << QString() << windows_new_hash;
        QTest::newRow("password set, the station changes the style")
            << windows << windows_new_hash << QStringLiteral("Fusion")
            << QJsonObject { { "style", "Fusion" }, { "service-password", new_hash } };
        // The station still holds the old hash when it exits, and must not put it back over the
        // new one.
        QTest::newRow("password replaced")
            << QJsonObject { { "style", "Windows" }, { "service-password", old_hash } } << windows_new_hash
            << QString() << windows_new_hash;
        // The station rewrites a plain password hashed; a new one set meanwhile still wins.
        QTest::newRow("plain password replaced")
            << QJsonObject { { "service-password", "54321" } } << QJsonObject { { "service-password", new_hash } }
            << QString() << QJsonObject { { "service-password", new_hash } };
        // A key that the station cannot interpret has to survive the rewrite, even when the
        // station has a change of its own to save.
        QTest::newRow("a key the station does not know")
            << windows << QJsonObject { { "style", "Windows" }, { "a-later-key", QJsonArray { 1, 2 } } }
            << QStringLiteral("Fusion")
            << QJsonObject { { "style", "Fusion" }, { "a-later-key", QJsonArray { 1, 2 } } };
        // The station loaded 300 and 500 and did not move the panes, so the 200 and 600 now in the
        // file stay, while its own change of style is written next to them.
        QTest::newRow("pane sizes edited by hand")
            << QJsonObject { { "stages_splitter_sizes", QJsonArray { 300, 500 } } }
            << QJsonObject { { "stages_splitter_sizes", QJsonArray { 200, 600 } } } << QStringLiteral("Fusion")
            << QJsonObject { { "style", "Fusion" }, { "stages_splitter_sizes", QJsonArray { 200, 600 } } };
    }
    void exit_keepsWhatOthersWroteMeanwhile()
    {
        QFETCH(QJsonObject, before);
        QFETCH(QJsonObject, meanwhile);
        QFETCH(QString, station_style);
        QFETCH(QJsonObject, expected);
        QVERIFY(write_object(path(), before));
        with_window([&](MainWindow &w) {
            // The moment matters: the window has already read the first content, and its
            // destructor has not yet written. Written earlier, this would simply be what the
            // station loads.
            QVERIFY(write_object(path(), meanwhile));
            if (!station_style.isEmpty())
                w.findChild<QComboBox *>("style_select")->setCurrentText(station_style);
        });
        const QJsonObject saved = read_object(path());
        // Looks only at the expected keys, because the exit also adds the station's others, such
        // as the font, and comparing whole objects would fail.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(saved.value(it.key()), it.value());
        // The station's own keys are still written.
        QVERIFY(saved.contains(QStringLiteral("font-name")));
        QVERIFY(saved.contains(QStringLiteral("tavo_splitter_sizes")));
    }

    // Calls AppSettings::write directly, since the result of the write is what counts and the
    // window's exit does not hand it to the test.
    void failedWrite_keepsTheOldFileAndLeavesNoDebris()
    {
        const QByteArray old = QByteArray("{\"style\": \"Windows\"}");
        QVERIFY(TestFolder::write(path(), old));
        AppSettings settings;
        settings.style = QStringLiteral("Fusion");
        settings.font = AppSettings::Font { QStringLiteral("DejaVu Sans"), 30, true, false };
        settings.tavo_splitter_sizes = { 100, 200, 300, 400, 500, 600 };
        {
            // The old file is put in place before the limit starts. Sixteen bytes are too few for
            // the new settings, so the write breaks off partway, must return false and must leave
            // the old content whole. The block ends the limit before the retry.
            const FileSizeLimit limit(16);
            QVERIFY(!settings.write(path()));
        }
        QCOMPARE(TestFolder::read(path()), old);
        // Only the settings file and the connections file from init may remain. QDir::Hidden makes
        // the listing include dot files, so a leftover temporary file would be noticed under such
        // a name too.
        QStringList expected { QFileInfo(path()).fileName(), QFileInfo(app_file_path(".conn")).fileName() };
        expected.sort();
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // The same call succeeds once the disk has room.
        QVERIFY(settings.write(path()));
        // The 30 comes from the new settings, which shows that the second call really replaced the
        // old file.
        QCOMPARE(read_object(path()).value("font-size").toInt(), 30);
    }
};

// The tests build real widgets, so they need the full QApplication that this macro creates when Qt
// Widgets is in use.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
