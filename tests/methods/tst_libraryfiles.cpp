// Export and import of whole library files.
#include "libraryfolder.h"
#include "methodlibraryevents.h"
#include "methodqueries.h"
#include "methodwrites.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlRecord>
#include <QTest>

using namespace tavo;

namespace {

// Opens a library file under a connection of its own.
class File
{
public:
    // The connection name is fixed, so one File may exist at a time: addDatabase() with a name
    // already in use would replace the earlier connection. The local handle dies with the
    // constructor, which leaves no copy outstanding when the destructor removes the connection. A
    // failed open is not reported here; it shows up in the queries that follow.
    explicit File(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~File() { QSqlDatabase::removeDatabase(name_); }
    QStringList types() const
    {
        // Sorted the same way as library_types(), so the two lists can be compared directly.
        return column(QSqlDatabase::database(name_), QStringLiteral("SELECT c_name FROM t_akb_type ORDER BY c_name"));
    }

private:
    // The import tests also write this name out literally to run statements on the connection, so
    // a change here must be made there too.
    QString name_ = QStringLiteral("file");
};

// Reads through the connection the library code itself keeps open for the kind, whereas File reads
// a path through a separate one.
QStringList library_types(int kind)
{
    return column(method_library(kind), QStringLiteral("SELECT c_name FROM t_akb_type ORDER BY c_name"));
}

} // namespace

// Runs export_library() and import_library() on real files in a temporary folder. The tests take
// names or file bytes beforehand, run one operation and compare afterwards, so a change to the
// wrong library, to the source file or to the set of files in data/ shows up. Both libraries are
// open in each test, because an operation on one kind must leave the other alone.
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
    // Runs after a failed test as well, so the next test starts with a new folder.
    void cleanup() { folder.reset(); }

    void paths_followTheKind()
    {
        QCOMPARE(library_file_name(library_source), QStringLiteral("pmethods.db3"));
        QCOMPARE(library_file_name(library_charger), QStringLiteral("cmethods.db3"));
        // A kind that is neither of the two, here 7, gets the charger's file name.
        QCOMPARE(library_file_name(7), QStringLiteral("cmethods.db3"));
        QCOMPARE(library_working_path(library_charger), folder->file(QStringLiteral("data/cmethods.db3")));
    }

    void export_writesAConsistentCopyOfTheOpenLibrary()
    {
        QVariant id;
        QVERIFY(write_type(method_library(library_charger), id, QStringLiteral("Добавленный")));
        // Read after the new type was written, so that a difference found later can come from the
        // export alone.
        const QByteArray working = LibraryFolder::read(library_working_path(library_charger));
        const QStringList expected = library_types(library_charger);
        QVERIFY(expected.contains(QStringLiteral("Добавленный")));

        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("out")));
        // The target is a folder; the file name inside it follows from the kind.
        QCOMPARE(export_library(library_charger, folder->file(QStringLiteral("out"))), export_result::done);
        // The copy is judged by its contents, not its bytes: it must hold the type added just
        // before through the open connection.
        QCOMPARE(File(folder->file(QStringLiteral("out/cmethods.db3"))).types(), expected);
        QCOMPARE(LibraryFolder::read(library_working_path(library_charger)), working);
        QVERIFY(!QFile::exists(folder->file(QStringLiteral("out/pmethods.db3"))));
    }

    void export_neverOverwrites()
    {
        const QString existing = folder->file(QStringLiteral("cmethods.db3"));
        // The working files lie in data/, so this one in the root is a stranger with the same
        // name. It is no database either: its existence alone must stop the export.
        QVERIFY(LibraryFolder::write(existing, "mine"));
        QCOMPARE(export_library(library_charger, folder->path()), export_result::exists);
        QCOMPARE(LibraryFolder::read(existing), QByteArray("mine"));
    }

    void export_intoAMissingFolderFails()
    {
        // The export does not create the target folder; the result is a failure distinct from the
        // one for an existing file.
        QCOMPARE(export_library(library_source, folder->file(QStringLiteral("nowhere"))), export_result::failed);
    }

    void import_replacesTheLibraryOfOneKindOnly()
    {
        const QString source = folder->file(QStringLiteral("incoming.db3"));
        QVERIFY(LibraryFolder::create_empty(source));
        {
            // The inner scope closes this connection before the import reads the file.
            File f(source);
            QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("file")))
                        .exec(QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('Импорт')")));
        }
        const QByteArray other = LibraryFolder::read(library_working_path(library_charger));

        // A holder of the connection lets go when told, before the file is swapped.
        QSqlDatabase held = method_library(library_source);
        bool released_in_time = false;
        // Context object of the connection below. It is declared after the locals the lambda
        // captures, so it is destroyed first and the lambda cannot run on dead references.
        QObject guard;
        connect(MethodLibraryEvents::instance(), &MethodLibraryEvents::library_released, &guard, [&](int kind) {
            // The signal must arrive while the connection is still registered; a holder told later
            // would keep a handle to a connection already removed.
            released_in_time = kind == library_source && QSqlDatabase::contains(library_name(kind));
            held = QSqlDatabase();
        });
        QSignalSpy reopened(MethodLibraryEvents::instance(), &MethodLibraryEvents::library_reopened);

        const QByteArray replaced = LibraryFolder::read(library_working_path(library_source));
        QString refusal;
        QVERIFY(import_library(library_source, source, &refusal));
        QVERIFY(refusal.isEmpty());
        QVERIFY(released_in_time);
        QCOMPARE(reopened.count(), 1);
        QCOMPARE(reopened.at(0).at(0).toInt(), int(library_source));
        // The imported type is the sole one left: an import replaces the contents and does not
        // merge them.
        QCOMPARE(library_types(library_source), QStringList { QStringLiteral("Импорт") });
        // The file had the schema of an older station; it was brought up to date when opened.
        QVERIFY(method_library(library_source).record(QStringLiteral("t_method")).contains(QStringLiteral("n_version")));
        QCOMPARE(LibraryFolder::read(library_working_path(library_charger)), other);
        // The source is copied, not moved.
        QVERIFY(QFile::exists(source));
        // The replaced library stays beside the new one, so the import can be undone by hand.
        QCOMPARE(QDir(folder->file(QStringLiteral("data"))).entryList(QDir::Files),
            (QStringList { "cmethods.db3", "pmethods.backup.db3", "pmethods.db3" }));
        QCOMPARE(LibraryFolder::read(library_backup_path(library_source)), replaced);
    }

    void import_keepsOneBackupGeneration()
    {
        const QString source = folder->file(QStringLiteral("incoming.db3"));
        QVERIFY(LibraryFolder::create_empty(source));
        QVERIFY(import_library(library_charger, source));
        // Taken from the working file, not from the source, because opening an imported library
        // may update its schema and so change its bytes.
        const QByteArray first = LibraryFolder::read(library_working_path(library_charger));
        QVERIFY(import_library(library_charger, source));
        // The second import overwrites the backup made by the first, so the library from before
        // both imports is gone and one step back remains.
        QCOMPARE(LibraryFolder::read(library_backup_path(library_charger)), first);
        QCOMPARE(QDir(folder->file(QStringLiteral("data"))).entryList(QStringList { "cmethods*" }, QDir::Files),
            (QStringList { "cmethods.backup.db3", "cmethods.db3" }));
    }

    // Paths are relative to the temporary folder. "data" exists but is a directory, so a mere
    // existence check would let it through. The working file is accepted as its own source: the
    // import succeeds and leaves a backup.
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
        // Two empty lists would compare equal below and prove nothing.
        QVERIFY(!before.isEmpty());
        QCOMPARE(import_library(library_charger, folder->file(source)), copied);
        QCOMPARE(library_types(library_charger), before);
        // entryList() sorts by name, and "cmethods.backup.db3" comes before "cmethods.db3", so the
        // backup goes in at index 0.
        QStringList files { "cmethods.db3", "pmethods.db3" };
        if (copied)
            files.insert(0, QStringLiteral("cmethods.backup.db3"));
        QCOMPARE(QDir(folder->file(QStringLiteral("data"))).entryList(QDir::Files), files);
    }

    // The "make" column tells the test how to build the file. "schema" matches no named branch and
    // yields a plain empty library. Other tests import such a file for either kind under the name
    // incoming.db3, so in the last two rows the file name alone causes the refusal. The row "by
    // its views" does the opposite: a neutral name with the contents of the other kind.
    void import_refusesWhatIsNoIntactLibraryOfTheKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("make");
        QTest::newRow("the report store") << int(library_charger) << "reports.db3" << "reports";
        QTest::newRow("a truncated library") << int(library_charger) << "cut.db3" << "truncated";
        QTest::newRow("a text file") << int(library_charger) << "notes.db3" << "text";
        QTest::newRow("an empty file") << int(library_source) << "empty.db3" << "empty";
        QTest::newRow("a column missing") << int(library_charger) << "old.db3" << "no column";
        QTest::newRow("the source library by its views") << int(library_charger) << "lib.db3" << "source";
        QTest::newRow("the source library by its name") << int(library_charger) << "pmethods.db3" << "schema";
        QTest::newRow("the charger library by its name") << int(library_source) << "cmethods.db3" << "schema";
    }
    void import_refusesWhatIsNoIntactLibraryOfTheKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QString, make);
        // A folder of its own lets a source carry the name of a working file without touching
        // data/.
        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("in")));
        const QString source = folder->file(QStringLiteral("in/") + file);
        if (make == QLatin1String("reports")) {
            QVERIFY(QFile::copy(QStringLiteral(":/data/svcreports.db3"), source));
        } else if (make == QLatin1String("source")) {
            QVERIFY(QFile::copy(QStringLiteral(":/data/pmethods.db3"), source));
        } else if (make == QLatin1String("truncated")) {
            QVERIFY(QFile::copy(QStringLiteral(":/data/cmethods.db3"), source));
            const QByteArray whole = LibraryFolder::read(source);
            // The first half keeps the SQLite header, so looking at the header alone would not
            // reveal the damage.
            QVERIFY(LibraryFolder::write(source, whole.left(whole.size() / 2)));
        } else if (make == QLatin1String("text")) {
            // One line is 32 bytes in UTF-8, so 200 of them make 6400 bytes: much longer than a
            // database header, yet without its signature.
            QVERIFY(LibraryFolder::write(source, QByteArray("Типы и модели АКБ\n").repeated(200)));
        } else if (make == QLatin1String("empty")) {
            // SQLite opens a file of zero bytes as a valid database without tables, so a
            // successful open is not enough to accept it.
            QVERIFY(LibraryFolder::write(source, QByteArray()));
        } else {
            QVERIFY(LibraryFolder::create_empty(source));
            if (make == QLatin1String("no column")) {
                File f(source);
                QVERIFY(QSqlQuery(QSqlDatabase::database(QStringLiteral("file")))
                            .exec(QStringLiteral("ALTER TABLE t_method DROP COLUMN n_user_capacity")));
            }
        }
        // These three snapshots are compared after the refused import: the source, the working
        // file and the open library must all be unchanged.
        const QByteArray chosen = LibraryFolder::read(source);
        const QByteArray working = LibraryFolder::read(library_working_path(kind));
        const QStringList types = library_types(kind);
        QVERIFY(!types.isEmpty());

        QString refusal;
        QVERIFY(!import_library(kind, source, &refusal));
        QVERIFY2(!refusal.isEmpty(), "a refusal says why");
        QCOMPARE(LibraryFolder::read(library_working_path(kind)), working);
        QCOMPARE(library_types(kind), types);
        // A refusal comes before anything is moved aside, so there is no backup.
        QVERIFY(!QFile::exists(library_backup_path(kind)));
        QCOMPARE(LibraryFolder::read(source), chosen);
    }
};

// No GUI is needed. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_libraryfiles)
#include "tst_libraryfiles.moc"
