#include "servicepassword.h"
#include "testfolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {
struct Run
{
    int exit_code = -1;
    QString errors;
};

// Runs the tool on a settings file with the given standard input (a pipe, not a terminal).
Run run_tool(const QStringList &args, const QByteArray &input)
{
    QProcess tool;
    tool.start(QStringLiteral(CELVANE_PASSWD_TOOL), args);
    Run run;
    if (!tool.waitForStarted())
        return run;
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000))
        return run;
    run.exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.errors = QString::fromUtf8(tool.readAllStandardError());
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
        QCOMPARE(TestFolder::read(settings), file);
    }

    void strayArgument_isAUsageError()
    {
        const Run run = run_tool({ QStringLiteral("--settings"), settings, QStringLiteral("12345") }, "24680\n");
        QCOMPARE(run.exit_code, 2);
        QVERIFY(!QFile::exists(settings));
    }
};

QTEST_GUILESS_MAIN(PasswdToolTest)
#include "tst_passwd.moc"
