// The method choice and the editor on a library kept on a throwaway server: with the server stopped the choice
// offers the same methods from the last copy, and the editor says it cannot save.
#include "devicecodec.h"
#include "findwidget.h"
#include "libraryfolder.h"
#include "librarystore.h"
#include "messageboxanswer.h"
#include "pgcluster.h"
#include "pgtestdb.h"
#include "storeengine.h"
#include "tavomethodchoose.h"
#include "tavomethodeditor.h"
#include "tavomethodstree.h"
#include "tavotabmethodeditor.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace tavo;

namespace {

// Expands the row before searching, because expanding is what reads its children from the library.
// The item must not be null. The result belongs to the tree, and a later read of the same rows may
// replace it, so look it up again rather than keep it.
QTreeWidgetItem *find_child(QTreeWidgetItem *item, const QString &text)
{
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Matches the whole text of the first column among top-level rows only. With duplicate names the
// first one wins. A missing name gives null, and passing that on to setCurrentItem leaves the tree
// with nothing selected.
QTreeWidgetItem *find_top(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

// What the choice dialog hands to a channel for one shipped method of one model.
struct Chosen
{
    // Filled before the method is looked for, so the top-level rows are there to compare even when
    // the method itself is not offered.
    QStringList types;
    QByteArray method;
    // -1 means the method was not found or could not be taken, which keeps that case apart from a
    // method with no stages.
    int stages = -1;
};

// Drives the dialog without showing it: walks the tree from type to model to method, selects the
// row and takes the record as a channel would. Each call builds a new dialog, so each call looks
// at the library again; the tests rely on that to notice a server that went away or came back.
Chosen choose(const QString &type, const QString &model, const QString &method)
{
    Chosen out;
    TavoMethodChoose dialog;
    const Ui::TavoMethodChoose &ui = dialog.form();
    dialog.set_kind(library_charger);
    dialog.begin_choice(false);
    for (int i = 0; i < ui.methods->topLevelItemCount(); ++i)
        out.types << ui.methods->topLevelItem(i)->text(0);
    QTreeWidgetItem *type_item = find_top(ui.methods, type);
    // Each level is looked up only when the one above it was found, so an unknown type or model
    // ends as a null method_item and the early return, not as a null passed to find_child.
    QTreeWidgetItem *model_item = type_item ? find_child(type_item, model) : nullptr;
    QTreeWidgetItem *method_item = model_item ? find_child(model_item, method) : nullptr;
    if (!method_item)
        return out;
    ui.methods->setCurrentItem(method_item);
    method_full_t chosen;
    if (!dialog.get_selected_method(chosen, device_codec(), nullptr))
        return out;
    // The bytes are copied out because chosen dies with this call. Comparing two such arrays
    // compares the whole record at once, so a single field lost on the way to the copy would show.
    out.method = QByteArray(reinterpret_cast<const char *>(&chosen.method), sizeof(chosen.method));
    out.stages = int(chosen.stages.size());
    return out;
}

// The method names in the last server copy of the charger library.
QStringList copy_names()
{
    const QString name = QStringLiteral("copy-check");
    QStringList out;
    {
        // The database handle and the query live in this inner block because
        // QSqlDatabase::removeDatabase needs them destroyed first; otherwise Qt warns that the
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(library_store::server_copy_path(library_charger));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT c_name FROM t_method")))
            while (q.next())
                out << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Plays the other station: renames through a second connection, so nothing in this process is told
// of the change. It returns true only when exactly one method carried the old name; zero or
// several matches count as failure.
bool rename_on_server(const PgTestDatabase &pg, const QString &from, const QString &to)
{
    bool ok = false;
    {
        QSqlDatabase other = store_engine::open_store(library_name(library_charger), QStringLiteral("other"), pg.location());
        QSqlQuery q(other);
        // The result of prepare is kept in ok, and a failed prepare skips the exec below, so the
        // affected row count is read only after a statement that ran.
        ok = q.prepare(QStringLiteral("UPDATE t_method SET c_name = :to WHERE c_name = :from"));
        q.bindValue(QStringLiteral(":to"), to);
        q.bindValue(QStringLiteral(":from"), from);
        ok = ok && q.exec() && q.numRowsAffected() == 1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return ok;
}

// A child by its text, without expanding its parent (which would read it again).
QTreeWidgetItem *child_named(QTreeWidgetItem *item, const QString &text)
{
    // The null test sits in the loop condition, so a null parent simply yields null. That lets
    // calls be nested, with find_top as the inner one, without a check in between.
    for (int i = 0; item && i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Used for the failure message of pageShownAgain, which then tells what the tree listed instead of
// the expected name.
QStringList top_names(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// The action is found by its object name and used without a null check, so renaming an action in
// the form crashes the test here rather than failing it politely.
bool action_enabled(QWidget *editor, const char *name)
{
    return editor->findChild<QAction *>(QLatin1String(name))->isEnabled();
}

} // namespace

// Each test makes its database, then a library folder, then sets the location, and only after that
// opens a library; the location has to be known before the first open. Tests that stop the server
// hold a guard that starts it again, because a failed QVERIFY returns at once and the next test
// needs it running.
class tst_serverlibrary : public QObject
{
    Q_OBJECT

    // The editor page shown, as large as the station shows it, on the charger library.
    static void show_charger_library(TavoTabMethodEditor &page)
    {
        page.resize(1400, 800);
        // The page has to be really shown: isVisible on a child, as checked for the notice, is
        // true only while its parents are visible too.
        page.show();
        page.open_library(library_charger);
    }

private slots:
    // Runs after a failed test as well. The library is shared by the whole process, so it is
    // released here and the server location cleared; otherwise the next test would start on the
    // connection of this one.
    void cleanup()
    {
        release_method_library(library_charger);
        store_engine::set_location({});
    }

    // The editor loads a method, the other station renames it, and only then is Apply pressed. The
    // first Apply must store nothing and show the other station's version; the same edit made
    // again on that version must go through.
    void editorOnServer_refusesAMethodChangedByAnotherStation()
    {
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        TavoTabMethodEditor page;
        show_charger_library(page);
        // Makes sure the page really works on the server, since on a local library the rename
        // below would never meet the editor's edit.
        QVERIFY(store_engine::is_server(method_library(library_charger)));
        widget<QTabWidget>(&page, "tabWidget")->setCurrentIndex(1);
        TavoMethodEditor *editor = page.methods_tab();
        editor->tree()->setCurrentItem(find_top(editor->tree(), method));
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
        // The id is kept because the name is about to change; the checks below find the stages by
        // it.
        const QVariant id = editor->stages()->get_method_id();
        // Adds a stage in the form only. It reaches t_stage when Apply succeeds, so the row count
        // tells whether something was stored.
        widget<QToolButton>(editor->stages(), "tbStageAdd")->click();

        // Another station renames it meanwhile, through its own connection.
        {
            // Kept in its own block so that the handle and the query are gone before the
            // connection is removed.
            QSqlDatabase other = store_engine::open_store(library_name(library_charger), QStringLiteral("other"), pg.location());
            QSqlQuery q(other);
            QVERIFY(q.prepare(QStringLiteral("UPDATE t_method SET c_name = 'Переименован там' WHERE id = :id")));
            q.bindValue(QStringLiteral(":id"), id);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));

        // Has to exist before Apply is triggered, since it answers the message box with OK. It
        // also collects the text of each box, so the size of texts counts the boxes raised so far.
        MessageBoxAnswer box(QMessageBox::Ok);
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        QCOMPARE(box.texts.size(), 1);
        QVERIFY(box.texts.first().startsWith(QStringLiteral("Метод «%1» изменён на другой станции").arg(method)));
        QCOMPARE(editor->stages()->name(), QStringLiteral("Переименован там"));
        // Still the three shipped stages: the refused Apply did not slip the added one in.
        QCOMPARE(count_rows(method_library(library_charger), QStringLiteral("t_stage"),
                     QStringLiteral("id_method = %1").arg(id.toInt())),
            3);

        // The form now holds the version the server has, so this edit is accepted: no second box
        // appears, and the stages go from 3 to 4.
        widget<QToolButton>(editor->stages(), "tbStageAdd")->click();
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        QCOMPARE(box.texts.size(), 1);
        QCOMPARE(count_rows(method_library(library_charger), QStringLiteral("t_stage"),
                     QStringLiteral("id_method = %1").arg(id.toInt())),
            4);
    }

    // The server goes away while the editor page is open on it. Whichever reads first, the editor's tree or a
    // method choice, the library moves to the last copy, which already holds the rename applied here just before;
    // both offer its methods and the editor refuses to save. With the server back the library returns to it and
    // the copy is written again.
    void serverGoesAwayWhileOpen_copyServesUntilItIsBack_data()
    {
        QTest::addColumn<bool>("editor_reads_first");
        // Both rows share all the checks; they differ only in who meets the dead server first. If
        // only one of them fails, the fault lies in how that reader moves the library.
        QTest::newRow("editor reads first") << true;
        QTest::newRow("choice reads first") << false;
    }

    void serverGoesAwayWhileOpen_copyServesUntilItIsBack()
    {
        QFETCH(bool, editor_reads_first);
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        const QString type = QStringLiteral("Автомобильные");
        const QString model = QStringLiteral("6СТ-60");
        const QString shipped = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        const QString renamed = QStringLiteral("Заряд, правленый здесь");
        const QString there = QStringLiteral("Заряд, правленый там");

        TavoTabMethodEditor page;
        show_charger_library(page);
        QTabWidget *tabs = widget<QTabWidget>(&page, "tabWidget");
        tabs->setCurrentIndex(1);
        TavoMethodEditor *editor = page.methods_tab();
        QVERIFY(store_engine::is_server(editor->tree()->database()));
        editor->tree()->setCurrentItem(find_top(editor->tree(), shipped));
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
        auto *name = widget<QLineEdit>(editor->stages(), "ed_method_name");
        name->setText(renamed);
        // QLineEdit::setText does not emit textEdited, which is sent only for typing by a user, so
        // the signal is raised by hand for the editor to take the new name as an edit.
        emit name->textEdited(renamed);
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        // Edit mode is left and the editor must be clean before the server stops, since an editor
        // with pending edits keeps its connection and would not move to the copy.
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(false);
        QVERIFY(!editor->is_dirty());
        // Apply has already rewritten the copy. Everything expected later with the server away
        // rests on this, since after the stop there is nowhere else to read the new name from.
        QVERIFY(copy_names().contains(renamed));
        QVERIFY(!copy_names().contains(shipped));
        // The baseline for the copy: taken after the rename and before the stop, so both choices
        // look for the same method name.
        const Chosen online = choose(type, model, renamed);
        QCOMPARE(online.stages, 3);

        QVERIFY(pg_test_cluster(QStringLiteral("stop")));
        // Covers the early returns of the checks below. On a full run the cluster has been started
        // already by then, and the result of this second start is not looked at.
        const auto restart = qScopeGuard([] { pg_test_cluster(QStringLiteral("start")); });
        if (editor_reads_first) {
            // Showing the other tab and back reads the tree again.
            tabs->setCurrentIndex(0);
            tabs->setCurrentIndex(1);
            // The tree may move through the event loop, so the check is repeated until it holds or
            // the default five seconds pass. The row is looked up afresh on each try, because
            // reading the tree again can replace its rows.
            QTRY_VERIFY(find_top(editor->tree(), renamed));
            QVERIFY(!store_engine::is_server(editor->tree()->database()));
        }
        const Chosen away = choose(type, model, renamed);
        QVERIFY(!store_engine::is_server(method_library(library_charger)));
        QCOMPARE(away.types, online.types);
        // Byte equality of the method records: the copy must give a channel exactly what the
        // server gave.
        QCOMPARE(away.method, online.method);
        QCOMPARE(away.stages, online.stages);
        // In the "choice reads first" case the editor has read nothing since the stop. It still
        // has to end up on the copy, led there by the choice.
        QTRY_VERIFY(find_top(editor->tree(), renamed));
        QVERIFY(!store_engine::is_server(editor->tree()->database()));

        editor->tree()->setCurrentItem(find_top(editor->tree(), renamed));
        // QAction::setChecked works on a disabled action too, so edit mode can be entered here
        // even though a page on the copy offers the operator no editing. This way the refusal at
        // saving is tested by itself.
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
        widget<QToolButton>(editor->stages(), "tbStageAdd")->click();
        MessageBoxAnswer box(QMessageBox::Ok);
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        QCOMPARE(box.texts.size(), 1);
        QVERIFY(box.texts.first().startsWith(QStringLiteral("Сервер недоступен")));
        // Drops the stage that could not be saved. Left pending, it would hold the editor where it
        // is and stop it from following the library back to the server.
        editor->findChild<QAction *>(QStringLiteral("actUndo"))->trigger();
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(false);

        // Back: another station renames the method meanwhile; the next choices find the server again.
        QVERIFY(pg_test_cluster(QStringLiteral("start")));
        // A started cluster may not accept connections at once, so the server is probed for up to
        // 20 seconds before it is used.
        QTRY_VERIFY_WITH_TIMEOUT(store_engine::probe(pg.location().server).ok, 20000);
        // This name exists on the server only, not in the copy, so finding it below proves that
        // the library has returned and is not still serving the copy.
        QVERIFY(rename_on_server(pg, renamed, there));
        // Each try builds a new dialog and so gives the library another chance to find the server.
        // Until then the name is not offered and stages stays at -1.
        QTRY_VERIFY_WITH_TIMEOUT(choose(type, model, there).stages == 3, 20000);
        QVERIFY(store_engine::is_server(method_library(library_charger)));
        QVERIFY(copy_names().contains(there));
        QTRY_VERIFY(find_top(editor->tree(), there));
        QVERIFY(store_engine::is_server(editor->tree()->database()));
    }

    // Another station's change reaches this station's copy when method choice looks at the library again and the
    // copy is a minute old; a fresh copy is not read again for every look.
    void otherStationsChange_reachesAnOldCopyAtTheNextChoice()
    {
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        const QString shipped = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        const QString there = QStringLiteral("Заряд, правленый там");
        // This choice also leaves a fresh copy behind, which is what the next two checks start
        // from.
        QCOMPARE(choose(QStringLiteral("Автомобильные"), QStringLiteral("6СТ-60"), shipped).stages, 3);
        QVERIFY(copy_names().contains(shipped));

        QVERIFY(rename_on_server(pg, shipped, there));
        // Called only for its look at the library; the result is dropped. The copy is seconds old
        // here, so it keeps the old name although the server already has the new one.
        choose(QStringLiteral("Автомобильные"), QStringLiteral("6СТ-60"), there);
        QVERIFY(copy_names().contains(shipped));

        QFile copy(library_store::server_copy_path(library_charger));
        // QFile::setFileTime works only on an open file, hence the open, although no content is
        // read or written.
        QVERIFY(copy.open(QIODevice::ReadWrite));
        // Sets the copy back by 120 seconds, well past the minute, so the test does not have to
        // wait for it to age.
        QVERIFY(copy.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
        copy.close();
        QCOMPARE(choose(QStringLiteral("Автомобильные"), QStringLiteral("6СТ-60"), there).stages, 3);
        QVERIFY(copy_names().contains(there));
        QVERIFY(!copy_names().contains(shipped));
    }

    // An editor holding edits not yet applied keeps its connection when one of its reads fails: the library is
    // not moved from under the edits.
    void serverGoesAwayDuringAnEdit_editorKeepsItsLibrary()
    {
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        TavoTabMethodEditor page;
        show_charger_library(page);
        widget<QTabWidget>(&page, "tabWidget")->setCurrentIndex(1);
        TavoMethodEditor *editor = page.methods_tab();
        editor->tree()->setCurrentItem(find_top(editor->tree(), QStringLiteral("Заряд IU 0,1C до 2,40 В/эл")));
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
        // The method's stages as the server holds them, -1 when it cannot be asked.
        const auto stages_stored = [editor] {
            // Asks through whatever database the tree uses at the time of the call, so the same
            // lambda serves before the stop and after the restart. Finding the method by name
            // works because this test never renames it.
            QSqlQuery q(editor->tree()->database());
            const bool read = q.exec(QStringLiteral("SELECT count(*) FROM t_stage s JOIN t_method m ON m.id = s.id_method "
                                                    "WHERE m.c_name = 'Заряд IU 0,1C до 2,40 В/эл'"))
                && q.next();
            return read ? q.value(0).toInt() : -1;
        };
        const int stages_before = stages_stored();
        // Without this a failed first read would give -1, and the final comparison would then
        // expect 0 stages.
        QVERIFY(stages_before >= 0);
        widget<QToolButton>(editor->stages(), "tbStageAdd")->click();
        QVERIFY(editor->is_dirty());

        QVERIFY(pg_test_cluster(QStringLiteral("stop")));
        const auto restart = qScopeGuard([] { pg_test_cluster(QStringLiteral("start")); });
        const int rows = editor->tree()->topLevelItemCount();
        // Called directly to force a read against the stopped server; the error checked next
        // proves that it did fail.
        editor->tree()->read_abstract_methods();
        QVERIFY(editor->tree()->error().isValid());
        // Lets any queued reaction to the failed read run first, so the checks below would see a
        // move that was merely postponed.
        QCoreApplication::processEvents();
        QVERIFY(store_engine::is_server(editor->tree()->database()));
        QVERIFY(editor->is_dirty());
        // The failed read must not have emptied the list: the rows from before it are still there.
        QCOMPARE(editor->tree()->topLevelItemCount(), rows);

        // "Применить" cannot store them now, and says why; the edits stay.
        MessageBoxAnswer box(QMessageBox::Ok);
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        QCOMPARE(box.texts.size(), 1);
        QVERIFY2(box.texts.first().startsWith(QStringLiteral("Сервер недоступен")), qPrintable(box.texts.first()));
        QVERIFY(editor->is_dirty());
        QVERIFY(editor->findChild<QAction *>(QStringLiteral("actApply"))->isEnabled());

        // Once the server is back, the same edits are stored by pressing it again, as the message promised.
        QVERIFY(pg_test_cluster(QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(store_engine::probe(pg.location().server).ok, 20000);
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        // Still one box, the earlier refusal: this Apply went through silently. With the three
        // shipped stages the count then becomes 4.
        QCOMPARE(box.texts.size(), 1);
        QVERIFY(!editor->is_dirty());
        QCOMPARE(stages_stored(), stages_before + 1);
    }

    // Another station renames a method while this one's editor page is open. Showing the page again lists the
    // new name where the selection and the expanded rows were, unless edits are pending here: those stay.
    void pageShownAgain_listsWhatAnotherStationChanged_data()
    {
        // The tab number is the index in the tab widget: 0 for the tree by models, 1 for the list
        // of all methods. It also decides which editor is used and how its rows are found.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("pending");
        QTest::newRow("models tree") << 0 << false;
        QTest::newRow("all methods") << 1 << false;
        QTest::newRow("all methods, edits pending") << 1 << true;
    }

    void pageShownAgain_listsWhatAnotherStationChanged()
    {
        QFETCH(int, tab);
        QFETCH(bool, pending);
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        const QString renamed = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл v2");

        TavoTabMethodEditor page;
        show_charger_library(page);
        widget<QTabWidget>(&page, "tabWidget")->setCurrentIndex(tab);
        TavoMethodEditor *editor = tab == 0 ? page.models_tab() : page.methods_tab();
        TavoMethodsTree *tree = editor->tree();
        // Where the method is listed: under its model in the models tree, at the top in the list of all.
        const auto model_row = [tree] {
            // Goes through child_named, not find_child, because expanding the row here would read
            // it again and hide a page that had failed to do so itself.
            return child_named(find_top(tree, QStringLiteral("Автомобильные")), QStringLiteral("6СТ-60"));
        };
        const auto method_row = [&](const QString &name) {
            return tab == 0 ? child_named(model_row(), name) : find_top(tree, name);
        };
        // Opens the type and the model once, so that the method row exists and both rows are
        // expanded when the page is left. The returned row is not needed; method_row finds it
        // again.
        if (tab == 0)
            find_child(find_child(find_top(tree, QStringLiteral("Автомобильные")), QStringLiteral("6СТ-60")), method);
        QTreeWidgetItem *row = method_row(method);
        QVERIFY(row);
        // The id is what survives: the name changes, and reading the tree again may replace the
        // row object.
        const QVariant id = row->data(0, TavoMethodsTree::role_id);
        tree->setCurrentItem(row);
        if (pending) {
            editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
            widget<QToolButton>(editor->stages(), "tbStageAdd")->click();
            QVERIFY(editor->is_dirty());
        }
        // With edits pending this count includes the stage just added, so an equal count later
        // means the edit was not lost.
        const int stages = int(editor->stages()->edited_method().stages.size());

        QVERIFY(rename_on_server(pg, method, renamed));
        // The operator leaves the page and comes back.
        page.store_user_values();
        // Saving the user values stands for leaving the page, and opening the library that is
        // already open stands for returning to it.
        page.open_library(library_charger);

        QVERIFY(store_engine::is_server(tree->database()));
        if (pending) {
            QVERIFY(editor->is_dirty());
            QVERIFY(method_row(method));
            QVERIFY(!method_row(renamed));
            // Compares the pointers, not the texts: the very same row object means the list was
            // not rebuilt under the pending edits.
            QCOMPARE(tree->currentItem(), row);
            QCOMPARE(int(editor->stages()->edited_method().stages.size()), stages);
            return;
        }
        QVERIFY2(method_row(renamed), qPrintable(top_names(tree).join(QLatin1String(", "))));
        QVERIFY(!method_row(method));
        // A rebuilt row starts out collapsed, so the page has to have expanded it again after
        // reading.
        if (tab == 0)
            QVERIFY(model_row()->isExpanded());
        QVERIFY(tree->currentItem());
        // The selection is matched by id because the name is the thing that changed: same method,
        // new text.
        QCOMPARE(tree->currentItem()->data(0, TavoMethodsTree::role_id), id);
        QCOMPARE(tree->currentItem()->text(0), renamed);
    }

    // With the server away the page shows why up front and offers nothing to edit; back on the server it is
    // editable again, with no restart.
    void serverAway_editorIsReadOnlyUntilBack()
    {
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        TavoTabMethodEditor page;
        show_charger_library(page);
        QTabWidget *tabs = widget<QTabWidget>(&page, "tabWidget");
        auto *notice = widget<QLabel>(&page, "readOnlyNotice");
        TavoMethodEditor *models = page.models_tab();
        TavoMethodEditor *methods = page.methods_tab();
        tabs->setCurrentIndex(1);
        // Returns whether the method is in the list, as selecting a missing row leaves no current
        // item. The tests call it before looking at the actions, so that they are judged with a
        // method selected.
        const auto select_method = [&] {
            methods->tree()->setCurrentItem(find_top(methods->tree(), method));
            return methods->tree()->currentItem() != nullptr;
        };
        // What an operator edits with, in each tab.
        const auto editable = [&] {
            // Nine flags compared in one go: five actions of the methods tab, two of the models
            // tab and the in-place editing of both trees. When one is added, the sizes of all_on
            // and all_off must grow with it. A failure names the index, so the order matters when
            // reading it.
            return QVector<bool>{ action_enabled(methods, "actMethodEdit"), action_enabled(methods, "actDelete"),
                action_enabled(methods, "actNewChild"), action_enabled(methods, "actCopyMethod"),
                action_enabled(methods, "actLoad"), action_enabled(models, "actNew"), action_enabled(models, "actLoad"),
                methods->tree()->editTriggers() != QAbstractItemView::NoEditTriggers,
                models->tree()->editTriggers() != QAbstractItemView::NoEditTriggers };
        };
        const QVector<bool> all_on(9, true);
        const QVector<bool> all_off(9, false);
        QVERIFY(select_method());
        QCOMPARE(editable(), all_on);
        // isHidden asks about the label itself, while isVisible would also be false merely because
        // a parent is not shown.
        QVERIFY(notice->isHidden());

        QVERIFY(pg_test_cluster(QStringLiteral("stop")));
        const auto restart = qScopeGuard([] { pg_test_cluster(QStringLiteral("start")); });
        page.store_user_values();
        page.open_library(library_charger);
        QTRY_VERIFY(!store_engine::is_server(methods->tree()->database()));
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
            QStringLiteral("Сервер недоступен: библиотека методов открыта из последней копии, изменения не сохраняются."));
        // The row the operator was on stays selected across the move.
        QVERIFY(methods->tree()->currentItem());
        QCOMPARE(methods->tree()->currentItem()->text(0), method);
        QVERIFY(select_method());
        QCOMPARE(editable(), all_off);
        // The notice lies above the tab widget and not inside one page of it, so it stays in sight
        // when the tab changes below.
        QVERIFY(notice->geometry().bottom() < tabs->geometry().top());
        tabs->setCurrentIndex(0);
        QVERIFY(notice->isVisible());
        tabs->setCurrentIndex(1);
        // Showing a tab reads its tree again, so the method is selected anew before the actions
        // are compared.
        QVERIFY(select_method());
        QCOMPARE(editable(), all_off);

        QVERIFY(pg_test_cluster(QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(store_engine::probe(pg.location().server).ok, 20000);
        // The comma expression opens the library on every try and then asks where it ended up,
        // since one open may still leave it on the copy.
        QTRY_VERIFY_WITH_TIMEOUT(
            (page.open_library(library_charger), store_engine::is_server(methods->tree()->database())), 20000);
        QVERIFY(notice->isHidden());
        QVERIFY(methods->tree()->currentItem());
        QCOMPARE(methods->tree()->currentItem()->text(0), method);
        QCOMPARE(editable(), all_on);
    }

    // Here the library is closed before the server stops, so it is opened for the first time with
    // no server at all. The test above that keeps the page open covers a connection lost in use.
    void serverAway_choiceOffersTheLastCopy_editorCannotSave()
    {
        PG_TEST_DATABASE(pg);
        LibraryFolder folder;
        store_engine::set_location(pg.location());
        const QString type = QStringLiteral("Автомобильные");
        const QString model = QStringLiteral("6СТ-60");
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");

        const Chosen online = choose(type, model, method);
        QVERIFY(store_engine::is_server(method_library(library_charger)));
        // Fixed numbers from the shipped library, so that the comparisons below cannot pass by
        // matching two empty results.
        QCOMPARE(online.types.size(), 4);
        QCOMPARE(online.stages, 3);
        // Drops the open library, so the next choice has to open it anew and meet the stopped
        // server while doing so.
        release_method_library(library_charger);

        QVERIFY(pg_test_cluster(QStringLiteral("stop")));
        const auto restart = qScopeGuard([] { pg_test_cluster(QStringLiteral("start")); });
        const Chosen away = choose(type, model, method);
        QVERIFY(!store_engine::is_server(method_library(library_charger)));
        QCOMPARE(away.types, online.types);
        QCOMPARE(away.stages, online.stages);
        QCOMPARE(away.method, online.method);

        TavoTabMethodEditor page;
        show_charger_library(page);
        widget<QTabWidget>(&page, "tabWidget")->setCurrentIndex(1);
        TavoMethodEditor *editor = page.methods_tab();
        QTreeWidgetItem *item = find_top(editor->tree(), method);
        QVERIFY(item);
        editor->tree()->setCurrentItem(item);
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
        widget<QToolButton>(editor->stages(), "tbStageAdd")->click();
        MessageBoxAnswer box(QMessageBox::Ok);
        editor->findChild<QAction *>(QStringLiteral("actApply"))->trigger();
        QCOMPARE(box.texts.size(), 1);
        QVERIFY(box.texts.first().startsWith(QStringLiteral("Сервер недоступен")));
        // A refused save keeps the edit in the form, which is why Undo has to follow before the
        // editor can move again.
        QVERIFY(editor->is_dirty());
        editor->findChild<QAction *>(QStringLiteral("actUndo"))->trigger();
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(false);

        // With the server back, the next choice tries it again and the open editor follows.
        QVERIFY(pg_test_cluster(QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(store_engine::probe(pg.location().server).ok, 20000);
        // Asks for the server directly instead of through a dialog. The checks after it do not
        // wait, so the open editor must have followed by the time this call returns.
        reconnect_method_library(library_charger, 0);
        QVERIFY(store_engine::is_server(method_library(library_charger)));
        QVERIFY(find_top(editor->tree(), method));
        QVERIFY(store_engine::is_server(editor->tree()->database()));
        const Chosen back = choose(type, model, method);
        QCOMPARE(back.method, online.method);
    }
};

// The class is declared in this source file, so its moc code is included below, after the
// declaration.
QTEST_MAIN(tst_serverlibrary)
#include "tst_serverlibrary.moc"
