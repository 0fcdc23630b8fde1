// Where the station keeps its files: beside a program in a folder of its own, else in the user's folders.
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {
// An unreadable or missing file gives an empty array, which differs from any file with content.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each test gets a temporary root that holds both the program's folder, named through set_app_dir,
// and the user's folders, named through the XDG variables. So the path functions work on real
// folders without touching the real user's files.
class PathsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QByteArray saved_config_home;
    QByteArray saved_data_home;

    QString under_root(const QString &relative) const { return root->filePath(relative); }
    QString user_config() const { return under_root(QStringLiteral("home/config/celvane")); }
    QString user_data() const { return under_root(QStringLiteral("home/share/celvane/data")); }

    // The program's folder at root/<relative>, with the given folders made beside it.
    QString place_program(const QString &relative, const QStringList &also)
    {
        for (const QString &dir : also)
            QDir(root->path()).mkpath(dir);
        QDir(root->path()).mkpath(relative);
        set_app_dir(under_root(relative));
        return under_root(relative);
    }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        // Saved before they are overwritten, for cleanup() to put back: the environment belongs to
        // the whole process.
        saved_config_home = qgetenv("XDG_CONFIG_HOME");
        saved_data_home = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", under_root(QStringLiteral("home/config")).toUtf8());
        qputenv("XDG_DATA_HOME", under_root(QStringLiteral("home/share")).toUtf8());
    }
    void cleanup()
    {
        set_app_dir(QString());
        // A variable that was not set comes back empty, which the XDG rules treat as not set.
        qputenv("XDG_CONFIG_HOME", saved_config_home);
        qputenv("XDG_DATA_HOME", saved_data_home);
        // Removing an entry needs write permission on the folder that holds it, so the root and
        // its first-level folders get the owner's rights back before the temporary folder is
        // deleted.
        QFile::setPermissions(root->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QStringList dirs = QDir(root->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &dir : dirs)
            QFile::setPermissions(
                root->filePath(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        root.reset();
    }

    void filesGoBesideOrToTheUser_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("also");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("beside");
        QTest::newRow("build folder") << "build/bin" << QStringList() << false << true;
        // The folder is writable here, so the share folder beside bin must be what decides.
        QTest::newRow("installed, even where the user may write")
            << "usr/bin" << QStringList { "usr/share" } << false << false;
        QTest::newRow("read-only folder") << "opt/celvane" << QStringList() << true << false;
    }
    void filesGoBesideOrToTheUser()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, also);
        QFETCH(bool, readOnly);
        QFETCH(bool, beside);
        const QString dir = place_program(program, also);
        if (readOnly) {
            // Permission bits do not stop root, so the folder would still count as writable.
            if (::geteuid() == 0)
                QSKIP("root may write any folder");
            QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }

        QCOMPARE(files_beside_program(), beside);
        const QString config = beside ? dir : user_config();
        const QString data = beside ? dir + QStringLiteral("/data") : user_data();
        // The files are named after the running program, here the test itself, so a name X gives
        // X.conn.json and X-config.json.
        const QString app = QCoreApplication::applicationName();
        QCOMPARE(app_file_path(QStringLiteral(".conn")), QStringLiteral("%1/%2.conn.json").arg(config, app));
        QCOMPARE(app_file_path(QStringLiteral("-config")), QStringLiteral("%1/%2-config.json").arg(config, app));
        // The test does not make the user's config folder, so asking for a path must have created
        // it.
        QVERIFY(QDir(config).exists());
        QCOMPARE(data_dir(), data);
        const QString db = data_file_path(QStringLiteral("cmethods"));
        QCOMPARE(db, data + QStringLiteral("/cmethods.db3"));
        // The first request for a database puts a copy of the embedded one in place.
        QCOMPARE(read(db), read(QStringLiteral(":/data/cmethods.db3")));

        // An installed program's folder stays as the package left it.
        if (!beside)
            QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        else
            QVERIFY(!QDir(under_root(QStringLiteral("home"))).exists());
    }

    void copyMissingDatabases_fillsTheDataFolder_keepingWhatIsThere()
    {
        place_program(QStringLiteral("usr/bin"), { QStringLiteral("usr/share") });
        QVERIFY(QDir().mkpath(user_data()));
        const QString kept = user_data() + QStringLiteral("/pmethods.db3");
        {
            // The inner scope closes the file, so its text is on disk before the copying starts.
            QFile f(kept);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own");
        }

        copy_missing_databases();
        QCOMPARE(read(kept), QByteArray("the user's own"));
        // The list comes from the embedded databases themselves, and the kept pmethods.db3 counts
        // as one of them, so the folder must end up with that set and nothing else.
        QStringList expected = QDir(QStringLiteral(":/data")).entryList({ QStringLiteral("*.db3") }, QDir::Files);
        QVERIFY(expected.contains(QStringLiteral("svcreports.db3")));
        QCOMPARE(QDir(user_data()).entryList(QDir::Files, QDir::Name), expected);
        QCOMPARE(read(user_data() + QStringLiteral("/svcreports.db3")), read(QStringLiteral(":/data/svcreports.db3")));
    }
};

QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
