/*
 * Runs the password tool as a separate process and judges it by its exit code, its output and the
 * settings file it leaves behind. init() gives a test a fresh folder and only picks the settings
 * path, so a test that needs an existing file writes it first. run_tool feeds the password through
 * standard input and hands back a Run, after which the tests parse the file and let
 * ServicePassword confirm which password the stored hash accepts.
 */
#include "servicepassword.h"
#include "testfolder.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {
struct Run
{
    // Stays -1 when the tool fails to start, overruns its time or crashes, so such a run cannot
    // pass for one of the codes 0, 1 or 2 the tests expect.
    int exit_code = -1;
    QString errors;
    QString output;
};

// Runs the tool on a settings file with the given standard input (a pipe, not a terminal).
Run run_tool(const QStringList &args, const QByteArray &input, const QString &program = CELVANE_PASSWD_TOOL,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, args);
    Run run;
    if (!tool.waitForStarted())
        return run;
    tool.write(input);
    // Ends the tool's input once the bytes are written; without it a tool that reads to the end
    // would wait until the timeout.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000))
        return run;
    run.exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    run.output = QString::fromUtf8(tool.readAllStandardOutput());
    return run;
}
} // namespace

class PasswdToolTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;
    QString settings;

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        settings = folder->file(QStringLiteral("station-config.json"));
    }
    void cleanup() { folder.reset(); }

    void setsTheHash_andKeepsEveryOtherKey()
    {
        const QJsonObject before { { "style", "Windows" }, { "font-size", 30 }, { "service-password", "11111" },
            { "a-later-key", QJsonObject { { "x", 1 } } } };
        QVERIFY(TestFolder::write(settings, QJsonDocument(before).toJson()));
        const Run run = run_tool({ QStringLiteral("--settings"), settings }, "24680\n");
        QCOMPARE(run.exit_code, 0);
        QJsonObject after = QJsonDocument::fromJson(TestFolder::read(settings)).object();
        // take() also removes the key, which leaves in "after" just the keys that had to survive.
        const QString stored = after.take(QStringLiteral("service-password")).toString();
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(ServicePassword::from_stored(stored).verify(QStringLiteral("24680")));
        QVERIFY(!ServicePassword::from_stored(stored).verify(QStringLiteral("11111")));
        QJsonObject rest = before;
        rest.remove(QStringLiteral("service-password"));
        QCOMPARE(after, rest);
    }

    void missingFile_isCreatedWithThePasswordOnly()
    {
        // init() made no file, and this input has no newline, so the end of input must complete
        // the password too.
        const Run run = run_tool({ QStringLiteral("--settings"), settings }, "13579");
        QCOMPARE(run.exit_code, 0);
        const QJsonObject after = QJsonDocument::fromJson(TestFolder::read(settings)).object();
        QCOMPARE(after.keys(), QStringList { QStringLiteral("service-password") });
        QVERIFY(ServicePassword::from_stored(after.value("service-password").toString()).verify("13579"));
    }

    void refusesAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("input");
        const QByteArray good("{\"style\": \"Fusion\"}\n");
        QTest::newRow("four digits") << good << QByteArray("1234\n");
        QTest::newRow("six digits") << good << QByteArray("123456\n");
        QTest::newRow("letters") << good << QByteArray("12a45\n");
        QTest::newRow("nothing") << good << QByteArray();
        // The only row with a good password: here the broken JSON alone must cause the refusal.
        QTest::newRow("unparsable settings") << QByteArray("{\"style\": ") << QByteArray("24680\n");
    }
    void refusesAndChangesNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, input);
        QVERIFY(TestFolder::write(settings, file));
        const Run run = run_tool({ QStringLiteral("--settings"), settings }, input);
        QCOMPARE(run.exit_code, 1);
        QVERIFY(!run.errors.isEmpty());
        // Bytes are compared, not parsed JSON, so even a rewrite with the same content would fail,
        // and the unparsable file can be checked as well.
        QCOMPARE(TestFolder::read(settings), file);
    }

    // The help names the file that a run without --settings writes: the user's for an installed tool (its
    // "bin" folder has a "share" folder beside it), the one beside the tool in a writable folder of its own.
    void help_namesTheFileARunWrites_data()
    {
        QTest::addColumn<QString>("tool_dir");
        QTest::addColumn<QString>("config_file");
        QTest::newRow("installed") << "usr/bin"
                                   << "home/config/celvane/celvane-config.json";
        QTest::newRow("build folder") << "build/bin"
                                      << "build/bin/celvane-config.json";
    }
    void help_namesTheFileARunWrites()
    {
        QFETCH(QString, tool_dir);
        QFETCH(QString, config_file);
        const QDir root(folder->path());
        QVERIFY(root.mkpath(tool_dir));
        // Made in both rows, but it lies beside the tool's folder only for usr/bin; build/bin has
        // no build/share next to it.
        QVERIFY(root.mkpath(QStringLiteral("usr/share")));
        const QString tool = root.filePath(tool_dir + QStringLiteral("/celvane-passwd"));
        // A copy is run because the tool's own location decides which file it uses.
        QVERIFY(QFile::copy(QStringLiteral(CELVANE_PASSWD_TOOL), tool));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables point into the test folder, so the installed case writes under
        // home/config there and leaves the real user's settings alone.
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/config")));
        const QString expected = root.filePath(config_file);

        const Run help = run_tool({ QStringLiteral("--help") }, QByteArray(), tool, environment);
        QCOMPARE(help.exit_code, 0);
        QVERIFY2(help.output.contains(expected), qPrintable(help.output));
        QVERIFY(!help.output.contains(QStringLiteral("beside")));

        // The same tool and environment as the help run, now without --settings, so the path that
        // was printed must be the path that gets written.
        const Run set = run_tool({}, "24680\n", tool, environment);
        QCOMPARE(set.exit_code, 0);
        const QJsonObject after = QJsonDocument::fromJson(TestFolder::read(expected)).object();
        QVERIFY(ServicePassword::from_stored(after.value("service-password").toString()).verify("24680"));
    }

    void strayArgument_isAUsageError()
    {
        // The input is a valid password, so the extra argument alone must stop the run, with 2
        // instead of the 1 of a refused password.
        const Run run = run_tool({ QStringLiteral("--settings"), settings, QStringLiteral("12345") }, "24680\n");
        QCOMPARE(run.exit_code, 2);
        QVERIFY(!QFile::exists(settings));
    }
};

QTEST_GUILESS_MAIN(PasswdToolTest)
#include "tst_passwd.moc"
