/*
 * Tests what the program carries inside it: the stylesheet and its pictures, the form icons, the
 * database files and Qt's Russian texts. Looks are judged by rendering widgets to images under the
 * stylesheet and comparing pixels. Databases reach a test through data_file_path(), which places a
 * copy in that test's fresh folder, and Db then runs SQL on the copy, so changes made by one test
 * are gone for the next.
 */
#include "paths.h"
#include "qttranslations.h"
#include "stylesheet.h"
#include "testfolder.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {
// At file level because a Qt message handler is a plain function and cannot carry state of its
// own.
QStringList captured_warnings;

void capture_warnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        captured_warnings << message;
}

// Returns the first capture group of each match, trimmed, so the pattern must contain a group.
// With the stylesheet pattern below, url( :/a.png ) yields :/a.png.
QStringList matches(const QString &text, const QString &pattern)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1).trimmed();
    return found;
}

// Opens a database file under its own connection name and closes it at scope end.
class Db
{
public:
    // The connection name comes from the path, so two files can be open side by side, but two Db
    // objects for the same path would share one name and disturb each other.
    explicit Db(const QString &path)
        : name_(QStringLiteral("test-%1").arg(path))
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    // Qt warns when a connection is removed while a QSqlDatabase or query still uses it, so the
    // handle here lasts for one statement only and callers must not keep db() beyond this object.
    ~Db()
    {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_); }
    // Gives the first column of the rows as text, with NULL as an empty string. A failed query
    // leaves a warning and an empty list, so a comparison with expected values fails.
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(db());
        QStringList values;
        if (!q.exec(sql))
            qWarning() << sql << q.lastError().text();
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    bool exec(const QString &sql) const { return QSqlQuery(db()).exec(sql); }

private:
    QString name_;
};

// Sets the sheet on the widget itself and polishes it first, so sizes and colours from the rules
// are in force when it is painted. grab() also works on a widget that was not shown.
QImage grab_with_stylesheet(QWidget *w)
{
    w->setStyleSheet(read_stylesheet());
    w->ensurePolished();
    return w->grab().toImage();
}
} // namespace

class ResourcesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;

private slots:
    void init() { folder = std::make_unique<TestFolder>(); }
    void cleanup() { folder.reset(); }

    void stylesheet_parsesWithoutWarnings()
    {
        const QString sheet = read_stylesheet();
        // An empty sheet would parse without a warning too, so make sure there is real text.
        QVERIFY(sheet.contains(QStringLiteral("QMainWindow")));
        captured_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture_warnings);
        QWidget w;
        w.setStyleSheet(sheet);
        // A child inherits the sheet, so push button rules are tried along with those for plain
        // widgets.
        QPushButton button(QStringLiteral("Кнопка"), &w);
        w.ensurePolished();
        button.ensurePolished();
        w.grab();
        // Put back before the comparison, so the test framework gets its own messages again if
        // that fails. No check that could return early stands between the two installs.
        qInstallMessageHandler(previous);
        QCOMPARE(captured_warnings, QStringList());
    }

    void everyPictureTheStylesheetNames_isEmbedded()
    {
        const QStringList paths = matches(read_stylesheet(), QStringLiteral("url\\(([^)]*)\\)"));
        // Without a lower bound, a pattern that matched nothing would let the loop pass unnoticed.
        QVERIFY(paths.size() >= 12);
        for (const QString &path : paths) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        }
    }

    void everyIconTheFormsName_isEmbedded()
    {
        QDirIterator forms(QStringLiteral(CELVANE_FORMS_DIR), { QStringLiteral("*.ui") }, QDir::Files);
        int icons = 0;
        while (forms.hasNext()) {
            const QString form = forms.next();
            // Finds resource paths that stand as the whole text between two XML tags, as in
            // >:/icons/icons/celvane.png<.
            const QStringList paths
                = matches(QString::fromUtf8(TestFolder::read(form)), QStringLiteral(">(:/?[A-Za-z_/.]+\\.png)<"));
            for (const QString &path : paths) {
                QVERIFY2(!QImage(path).isNull(), qPrintable(form + QStringLiteral(": ") + path));
                ++icons;
            }
        }
        QVERIFY(icons > 0);
        QVERIFY(!QImage(QStringLiteral(":/icons/icons/celvane.png")).isNull());
    }

    void missingStylesheet_givesEmptyTextAndTheMessage()
    {
        // Must be announced before the call, and the test fails if the message does not come.
        QTest::ignoreMessage(QtDebugMsg, "Cannot open stylesheet file celvane.qss");
        QCOMPARE(read_stylesheet(folder->file(QStringLiteral("none.qss"))), QString());
    }

    void stylesheetText_endsAtTheFirstNul()
    {
        const QString path = folder->file(QStringLiteral("sheet.qss"));
        // The length is given because the text would otherwise end at the NUL: 24 characters, the
        // NUL and 22 more make 47.
        QVERIFY(TestFolder::write(path, QByteArray("QLabel { color: white; }\0QLabel { color: red; }", 47)));
        QCOMPARE(read_stylesheet(path), QStringLiteral("QLabel { color: white; }"));
    }

    void runButtons_showThePressedPictureUnlessTheirPropertyIsFalse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::newRow("start") << "bStart" << QByteArray("start");
        QTest::newRow("pause") << "bPause" << QByteArray("pause");
        QTest::newRow("stop") << "bStop" << QByteArray("stop");
    }
    void runButtons_showThePressedPictureUnlessTheirPropertyIsFalse()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        // An invalid value stands for a button without the property. A new button for each state
        // means the rules are evaluated with the property already in place.
        auto render = [&](const QVariant &value) {
            QPushButton button;
            button.setObjectName(name);
            if (value.isValid())
                button.setProperty(property.constData(), value);
            return grab_with_stylesheet(&button);
        };
        const QImage unset = render(QVariant());
        const QImage pressed = render(true);
        const QImage released = render(false);
        // Nothing here sets a size, so 50 by 50 shows that the stylesheet's rule for this name
        // took hold.
        QCOMPARE(pressed.size(), QSize(50, 50));
        QCOMPARE(unset, pressed);
        // Rules out a sheet that ignores the property, which would pass the comparison above.
        QVERIFY(pressed != released);
    }

    void overviewButton_takesTheColourOfItsErrorState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("blue") << "blue" << false << QColor(70, 130, 180);
        QTest::newRow("blue, checked") << "blue" << true << QColor(30, 144, 255);
        QTest::newRow("red") << "red" << false << QColor(255, 0, 0);
        QTest::newRow("red, checked") << "red" << true << QColor(255, 30, 130);
        QTest::newRow("yellow") << "yellow" << false << QColor(255, 255, 0);
        QTest::newRow("yellow, checked") << "yellow" << true << QColor(255, 150, 20);
        QTest::newRow("green") << "green" << false << QColor(0, 255, 0);
        QTest::newRow("green, checked") << "green" << true << QColor(60, 128, 60);
    }
    void overviewButton_takesTheColourOfItsErrorState()
    {
        QFETCH(QString, state);
        QFETCH(bool, checked);
        QFETCH(QColor, colour);
        QToolButton button;
        button.setObjectName(QStringLiteral("buttonReadyView"));
        button.setCheckable(true);
        button.setChecked(checked);
        // Set before the sheet is applied, because Qt does not re-evaluate property selectors when
        // a property changes later.
        button.setProperty("error-state", state);
        button.resize(120, 60);
        const QImage image = grab_with_stylesheet(&button);
        // The centre of the 120 by 60 button, well away from its border.
        QCOMPARE(QColor(image.pixel(60, 30)), colour);
    }

    // A window has nothing behind it: a dialog shows the main window's picture, a message box its own colour,
    // where a transparent background would show black.
    void windows_paintABackgroundOfTheirOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("message box") << "message box";
    }
    void windows_paintABackgroundOfTheirOwn()
    {
        QFETCH(QString, kind);
        QMainWindow main_window;
        main_window.resize(300, 200);
        const QImage picture = grab_with_stylesheet(&main_window);

        std::unique_ptr<QDialog> window;
        if (kind == QLatin1String("dialog"))
            window = std::make_unique<QDialog>();
        else
            window = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Калибровка"),
                QStringLiteral("Выполнить калибровку U 5 ?"), QMessageBox::Yes | QMessageBox::No);
        window->resize(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QImage image = grab_with_stylesheet(window.get());
        // fromRgba() keeps the alpha; the plain QColor constructor for a pixel drops it, and the
        // next check would then pass for any picture.
        const QColor corner = QColor::fromRgba(image.pixel(2, 2));
        QCOMPARE(corner.alpha(), 255);
        if (kind == QLatin1String("dialog"))
            QCOMPARE(corner, QColor::fromRgba(picture.pixel(2, 2)));
        else
            QCOMPARE(corner, QColor(70, 130, 180));
    }

    void dataFilePath_copiesEachDatabaseWritable_andRecreatesADeletedOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("power-source methods") << "pmethods";
        QTest::newRow("charger methods") << "cmethods";
        QTest::newRow("reports") << "svcreports";
    }
    void dataFilePath_copiesEachDatabaseWritable_andRecreatesADeletedOne()
    {
        QFETCH(QString, name);
        // No data folder exists yet, so the first call has to create it.
        QVERIFY(!QDir(folder->file(QStringLiteral("data"))).exists());
        const QString path = data_file_path(name);
        QCOMPARE(path, folder->file(QStringLiteral("data/%1.db3").arg(name)));
        const QByteArray shipped = TestFolder::read(QStringLiteral(":/data/%1.db3").arg(name));
        QVERIFY(!shipped.isEmpty());
        QCOMPARE(TestFolder::read(path), shipped);
        // Writable by its owner, readable by the rest, never writable by everyone.
        const auto who = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mask drops the flags Qt adds for the current user. A plain copy out of the resources
        // would be read-only, so the 0644 asked for here has to be set on purpose.
        QCOMPARE(QFile::permissions(path) & who,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

        // An existing file is the user's: it is kept as it is, permissions included.
        QVERIFY(TestFolder::write(path, QByteArray("edited")));
        // Unlike the 0644 of a fresh copy, so a call that reset the permissions would show.
        const auto users_choice = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup;
        QVERIFY(QFile::setPermissions(path, users_choice));
        QCOMPARE(data_file_path(name), path);
        QCOMPARE(TestFolder::read(path), QByteArray("edited"));
        QCOMPARE(QFile::permissions(path) & who, users_choice);

        QVERIFY(QFile::remove(path));
        data_file_path(name);
        QCOMPARE(TestFolder::read(path), shipped);
    }

    void shippedDatabases_haveTheirTables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("tables");
        const QStringList methods { "t_akb_type", "t_method", "t_model", "t_stage", "tl_model_method" };
        QTest::newRow("pmethods") << "pmethods" << methods;
        QTest::newRow("cmethods") << "cmethods" << methods;
        QTest::newRow("svcreports") << "svcreports"
                                    << QStringList { "tbattery_list", "tbattery_types", "treport", "treport_details",
                                           "treport_details_sensors", "tusers" };
    }
    void shippedDatabases_haveTheirTables()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, tables);
        const Db db(data_file_path(name));
        QVERIFY(db.db().isOpen());
        // SQLite's own tables are left out, and the rest must match exactly, so an extra table
        // fails as a missing one does.
        QCOMPARE(db.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                          "AND name NOT LIKE 'sqlite_%' ORDER BY name")),
            tables);
    }

    void methodRows_getAFreshVersion4Gid()
    {
        const Db db(data_file_path(QStringLiteral("cmethods")));
        // Only the rows written here count, not the shipped ones.
        for (const char *table : { "tl_model_method", "t_stage", "t_model", "t_method", "t_akb_type" })
            QVERIFY(db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
        // No gid is given, so the database has to fill it in.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO t_akb_type (id, c_name) VALUES (NULL, 'a'), (NULL, 'b')")));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate) "
                                       "VALUES (NULL, 'm', 1, 0.1)")));
        // UNION ALL keeps duplicates, which a plain UNION would merge and so hide.
        const QStringList gids
            = db.column(QStringLiteral("SELECT gid FROM t_akb_type UNION ALL SELECT gid FROM t_method"));
        QCOMPARE(gids.size(), 3);
        // The third group starts with 4, the version, and the fourth with 8, 9, A or B, the
        // variant.
        const QRegularExpression uuid4(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
        for (const QString &gid : gids)
            QVERIFY2(uuid4.match(gid).hasMatch(), qPrintable(gid));
        QCOMPARE(QSet<QString>(gids.begin(), gids.end()).size(), 3);
        // Type gids are unique regardless of case.
        QVERIFY(!db.exec(
            QStringLiteral("INSERT INTO t_akb_type (gid, c_name) VALUES ('%1', 'c')").arg(gids.first().toLower())));
        // The same row without the borrowed gid goes in, so the gid was the reason for the
        // refusal. Two rows plus this one make 3.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('c')")));
        QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM t_akb_type")), QStringList { "3" });
    }

    void operatorShortName_isKeptByTriggers_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("surname");
        // The short name trims the parts and takes initials, while the surname column keeps its
        // spaces as typed.
        QTest::newRow("full name, trimmed")
            << "(sname, fname, pname) VALUES (' Иванов ', ' Иван', 'Петрович')" << QString() << "Иванов И. П."
            << " Иванов ";
        QTest::newRow("no patronymic") << "(sname, fname, pname) VALUES ('Петров', 'Олег', NULL)" << QString()
                                       << "Петров О."
                                       << "Петров";
        // An empty first name, unlike a NULL patronymic, still leaves its dot.
        QTest::newRow("empty first name")
            << "(sname, fname, pname) VALUES ('Петров', '', NULL)" << QString() << "Петров ."
            << "Петров";
        // With no surname given, the short name, trimmed, also becomes the surname.
        QTest::newRow("short name only") << "(short_fio) VALUES (' Сидоров С. ')" << QString() << "Сидоров С."
                                         << "Сидоров С.";
        QTest::newRow("renamed") << "(sname, fname, pname) VALUES ('Петров', 'Олег', NULL)"
                                 << "fname = 'Антон', pname = 'Ильич'"
                                 << "Петров А. И."
                                 << "Петров";
        // A cleared surname stays empty; only the short name gets the placeholder.
        QTest::newRow("surname cleared") << "(sname, fname, pname) VALUES ('Петров', 'Олег', NULL)"
                                         << "sname = NULL"
                                         << "No surname О." << QString();
    }
    void operatorShortName_isKeptByTriggers()
    {
        QFETCH(QString, insert);
        QFETCH(QString, update);
        QFETCH(QString, shortName);
        QFETCH(QString, surname);
        const Db db(data_file_path(QStringLiteral("svcreports")));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO tusers %1").arg(insert)));
        if (!update.isEmpty())
            QVERIFY(db.exec(QStringLiteral("UPDATE tusers SET %1").arg(update)));
        // No WHERE is needed: a single row comes back, which also shows that the shipped table has
        // no operators.
        QCOMPARE(db.column(QStringLiteral("SELECT short_fio FROM tusers")), QStringList { shortName });
        QCOMPARE(db.column(QStringLiteral("SELECT coalesce(sname, '') FROM tusers")), QStringList { surname });
        // The inserts do not name is_del, so the 0 comes from the database.
        QCOMPARE(db.column(QStringLiteral("SELECT is_del FROM tusers")), QStringList { "0" });
    }
    // Last, since Qt's translation then stays installed for the rest of the run.
    void messageBoxButtons_speakRussian()
    {
        QVERIFY(install_qt_translations(*qApp));
        // Created after the translations are installed, since the buttons take their texts when
        // they are added.
        QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The ampersand marks the shortcut key and is not part of the word.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Да"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QStringLiteral("Нет"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Отмена"));
    }
};

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
