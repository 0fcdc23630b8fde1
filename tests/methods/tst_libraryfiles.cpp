// Export and import of whole library files.
#include "libraryfolder.h"
#include "methodlibraryevents.h"
#include "methodqueries.h"
#include "methodwrites.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QTest>

using namespace tavo;

namespace {

// Opens a library file under a connection of its own.
class File
{
public:
    explicit File(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~File() { QSqlDatabase::removeDatabase(name_); }
    QStringList types() const
    {
        return column(QSqlDatabase::database(name_), QStringLiteral("SELECT c_name FROM t_akb_type ORDER BY c_name"));
    }

private:
    QString name_ = QStringLiteral("file");
};

QStringList library_types(int kind)
{
    return column(method_library(kind), QStringLiteral("SELECT c_name FROM t_akb_type ORDER BY c_name"));
}

} // namespace

class tst_libraryfiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;

private slots:
    void init()
    {
        folder = std::make_unique<LibraryFolder>();
        QVERIFY(open_method_library(library_charger));
        QVERIFY(open_method_library(library_source));
    }
    void cleanup() { folder.reset(); }

    void paths_followTheKind()
    {
        QCOMPARE(library_file_name(library_source), QStringLiteral("pmethods.db3"));
        QCOMPARE(library_file_name(library_charger), QStringLiteral("cmethods.db3"));
        QCOMPARE(library_file_name(7), QStringLiteral("cmethods.db3"));
        QCOMPARE(library_working_path(library_charger), folder->file(QStringLiteral("data/cmethods.db3")));
    }

    void export_writesAConsistentCopyOfTheOpenLibrary()
    {
        QVariant id;
        QVERIFY(write_type(method_library(library_charger), id, QStringLiteral("Добавленный")));
        const QByteArray working = LibraryFolder::read(library_working_path(library_charger));
        const QStringList expected = library_types(library_charger);
        QVERIFY(expected.contains(QStringLiteral("Добавленный")));

        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("out")));
        QCOMPARE(export_library(library_charger, folder->file(QStringLiteral("out"))), export_result::done);
        QCOMPARE(File(folder->file(QStringLiteral("out/cmethods.db3"))).types(), expected);
        QCOMPARE(LibraryFolder::read(library_working_path(library_charger)), working);
        QVERIFY(!QFile::exists(folder->file(QStringLiteral("out/pmethods.db3"))));
    }

    void export_neverOverwrites()
    {
        const QString existing = folder->file(QStringLiteral("cmethods.db3"));
        QVERIFY(LibraryFolder::write(existing, "mine"));
        QCOMPARE(export_library(library_charger, folder->path()), export_result::exists);
        QCOMPARE(LibraryFolder::read(existing), QByteArray("mine"));
    }

    void export_intoAMissingFolderFails()
    {
        QCOMPARE(export_library(library_source, folder->file(QStringLiteral("nowhere"))), export_result::failed);
    }

    void import_replacesTheLibraryOfOneKindOnly()
    {
        const QString source = folder->file(QStringLiteral("incoming.db3"));
        QVERIFY(LibraryFolder::create_empty(source));
        {
            File f(source);
            QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("file")))
                        .exec(QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('Импорт')")));
        }
        const QByteArray other = LibraryFolder::read(library_working_path(library_charger));

        // A holder of the connection lets go when told, before the file is swapped.
        QSqlDatabase held = method_library(library_source);
        bool released_in_time = false;
        QObject guard;
        connect(MethodLibraryEvents::instance(), &MethodLibraryEvents::library_released, &guard, [&](int kind) {
            released_in_time = kind == library_source && QSqlDatabase::contains(library_name(kind));
            held = QSqlDatabase();
        });
        QSignalSpy reopened(MethodLibraryEvents::instance(), &MethodLibraryEvents::library_reopened);

        QVERIFY(import_library(library_source, source));
        QVERIFY(released_in_time);
        QCOMPARE(reopened.count(), 1);
        QCOMPARE(reopened.at(0).at(0).toInt(), int(library_source));
        QCOMPARE(library_types(library_source), QStringList { QStringLiteral("Импорт") });
        QCOMPARE(LibraryFolder::read(library_working_path(library_charger)), other);
        QVERIFY(QFile::exists(source));
        QCOMPARE(QDir(folder->file(QStringLiteral("data"))).entryList(QDir::Files),
            (QStringList { "cmethods.db3", "pmethods.db3" }));
    }

    void import_failedCopyKeepsTheLibrary_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("copied");
        QTest::newRow("missing file") << "missing.db3" << false;
        QTest::newRow("a folder") << "data" << false;
        QTest::newRow("the working file itself") << "data/cmethods.db3" << true;
    }
    void import_failedCopyKeepsTheLibrary()
    {
        QFETCH(QString, source);
        QFETCH(bool, copied);
        const QStringList before = library_types(library_charger);
        QVERIFY(!before.isEmpty());
        QCOMPARE(import_library(library_charger, folder->file(source)), copied);
        QCOMPARE(library_types(library_charger), before);
        QCOMPARE(QDir(folder->file(QStringLiteral("data"))).entryList(QDir::Files),
            (QStringList { "cmethods.db3", "pmethods.db3" }));
    }

    void import_ofAFileThatIsNoLibrary_leavesTheOtherKindWorking()
    {
        const QString source = folder->file(QStringLiteral("junk.db3"));
        QVERIFY(LibraryFolder::write(source, QByteArray(2048, 'j')));
        const QStringList charger = library_types(library_charger);
        QVERIFY(import_library(library_source, source));
        QSqlQuery types = select_types(method_library(library_source));
        QVERIFY(!types.next());
        QVERIFY(types.lastError().isValid());
        QCOMPARE(library_types(library_charger), charger);
    }
};

QTEST_GUILESS_MAIN(tst_libraryfiles)
#include "tst_libraryfiles.moc"
