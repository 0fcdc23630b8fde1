// The method editor page over a real library file, offscreen: creating,
// applying and undoing marked edits, deleting in either tab, copies, links,
// and the locks that keep unsaved edits from being left behind.
#include "findwidget.h"
#include "fixturelibrary.h"
#include "librarystore.h"
#include "messageboxanswer.h"
#include "methodqueries.h"
#include "tavomethodeditor.h"
#include "tavomethodstree.h"
#include "tavostageseditor.h"
#include "tavotabmethodeditor.h"

#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QSqlError>
#include <QTest>
#include <QToolButton>

using namespace tavo;
using Tree = TavoMethodsTree;

namespace {

// Looks only at direct children and returns the first whose column 0 matches exactly. A null
// parent yields null, so a failed lookup of the parent can be passed straight in and the caller
// checks just the final result.
QTreeWidgetItem *child_named(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// Searches top-level rows only; a method nested under a model is not found this way. The tests use
// a null result as proof that a row is gone, for example after a delete or a refused copy.
QTreeWidgetItem *top_named(QTreeWidget *tree, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Finds the action by its object name anywhere below the editor. The name must exist, because
// callers use the result without checking it.
QAction *action(TavoMethodEditor *editor, const char *name)
{
    return editor->findChild<QAction *>(QLatin1String(name));
}

// Makes writes to the library fail: a refusing trigger, or with `at_commit`
// a trigger whose row passes every statement and fails the commit.
bool refuse(const QSqlDatabase &db, const QString &event, const QString &table, bool at_commit)
{
    QStringList sql;
    // A deferred foreign key is checked only at COMMIT. The trigger adds a guard_child row
    // pointing at parent -1, which the empty guard_parent never holds, so the write that fired it
    // succeeds and the commit is what fails.
    if (at_commit) {
        sql << QStringLiteral("PRAGMA foreign_keys = ON")
            << QStringLiteral("CREATE TABLE IF NOT EXISTS guard_parent (id INTEGER PRIMARY KEY)")
            << QStringLiteral("CREATE TABLE IF NOT EXISTS guard_child (id_parent INTEGER REFERENCES guard_parent (id) "
                              "DEFERRABLE INITIALLY DEFERRED)")
            << QStringLiteral("CREATE TRIGGER refuse AFTER %1 ON %2 BEGIN INSERT INTO guard_child VALUES (-1); END")
                   .arg(event, table);
    } else {
        // ABORT undoes only the refused statement and leaves the surrounding transaction open with
        // its earlier writes, so it is up to the code under test to roll those back. Both modes
        // name the trigger "refuse", so one DROP TRIGGER lifts either; a second call before that
        // drop fails.
        sql << QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(event, table);
    }
    // The SQLite driver runs one statement per exec(), hence the list. The first failure stops the
    // loop and returns false, so a test cannot go on with half of the guard in place.
    for (const QString &statement : qAsConst(sql)) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            qWarning() << statement << q.lastError().text();
            return false;
        }
    }
    return true;
}

// One flag in any of the three columns makes the row editable, so a false result means that name,
// voltage and capacity are all closed to editing.
bool editable(const QTreeWidgetItem *item)
{
    for (int c = 0; c < 3; ++c) {
        if (item->data(c, Qt::UserRole).toBool())
            return true;
    }
    return false;
}

} // namespace

// Each test function, and each row of a data-driven one, runs between its own init() and
// cleanup(), so it starts from a freshly built library and a new page. Tests drive the page
// through its actions and widgets, then compare the tree with rows read back by SQL. The page is
// declared after the folder, so it is also destroyed first if cleanup() does not run.
class tst_methodeditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;
    // Row ids of the fixture, filled in by build_fixture(). Queries on stored rows go by these
    // where a test may have changed the name.
    FixtureIds ids;
    std::unique_ptr<TavoTabMethodEditor> page;

    QSqlDatabase db() { return method_library(library_charger); }
    TavoMethodEditor *models() { return page->models_tab(); }
    TavoMethodEditor *methods() { return page->methods_tab(); }
    QTabWidget *tabs() { return widget<QTabWidget>(page.get(), "tabWidget"); }
    // The whole library file as bytes. Equal bytes before and after an action show that nothing
    // was stored, even in a table no query here reads. Creating or dropping a trigger changes the
    // file too, so the snapshot is taken after the trigger is set up.
    QByteArray library_bytes() { return LibraryFolder::read(library_working_path(library_charger)); }

    // The models tab with the model current and its methods read.
    QTreeWidgetItem *select_model(const QString &name)
    {
        // The type is fixed: both models of the fixture, М-12 and М-24, sit under "Тип Б". An
        // unknown name returns null and leaves the current row as it was.
        Tree *tree = models()->tree();
        QTreeWidgetItem *type = top_named(tree, QStringLiteral("Тип Б"));
        // Rows are expanded before their children are looked up, here and for the model below, so
        // that callers can go on with child_named() on the result at once.
        type->setExpanded(true);
        QTreeWidgetItem *model = child_named(type, name);
        if (model) {
            model->setExpanded(true);
            tree->setCurrentItem(model);
        }
        return model;
    }

    void type_name(TavoMethodEditor *editor, const QString &name)
    {
        auto *edit = widget<QLineEdit>(editor->stages(), "ed_method_name");
        // Typing goes through textEdited; QTest cannot type Cyrillic keys.
        edit->setText(name);
        // setText() emits textChanged but not textEdited, so a slot listening for typing would not
        // run without this line.
        emit edit->textEdited(name);
    }

    // Adds stages to those the method already has; it does not replace them. A count of 3 gives
    // charge currents of 2, 3 and 4, and a method that had one stage ends up with four. The editor
    // must already be open for editing.
    void add_charge_stages(TavoMethodEditor *editor, int count)
    {
        for (int i = 0; i < count; ++i) {
            // The order matters: the stage is added first, then given its kind, and only then is
            // the current entered, since the charge current field belongs to that kind of stage.
            widget<QToolButton>(editor->stages(), "tbStageAdd")->click();
            widget<QToolButton>(editor->stages(), "tbCharge")->click();
            widget<QDoubleSpinBox>(editor->stages(), "edChargeCurrent")->setValue(2 + i);
        }
    }

private slots:
    // The library file has to exist before the fixture is written to it, and the fixture before
    // the page opens it, because the page shows what it reads at that moment.
    void init()
    {
        folder = std::make_unique<LibraryFolder>();
        QVERIFY(folder->create_working(library_charger));
        // The same test object serves all functions and data rows, so ids from the previous
        // library are dropped before new ones are filled in.
        ids = FixtureIds();
        QVERIFY(build_fixture(ids));
        page = std::make_unique<TavoTabMethodEditor>();
        page->resize(1400, 800);
        // The page is really shown, even offscreen: isVisible() is false for every child of a
        // hidden window, and several tests check which buttons are visible.
        page->show();
        page->open_library(library_charger);
    }
    void cleanup()
    {
        // The page goes first, while the library it has open still exists; only then is the folder
        // released.
        page.reset();
        folder.reset();
    }

    void tabs_offerTheirOwnActions()
    {
        // Collects the names of visible tool buttons whose object name begins with "button". Stage
        // buttons such as tbStageAdd do not match the pattern and stay out of the comparison.
        const auto shown = [](TavoMethodEditor *editor) {
            QStringList names;
            for (QToolButton *b : editor->findChildren<QToolButton *>(QRegularExpression("^button"))) {
                if (b->isVisible())
                    names << b->objectName();
            }
            // findChildren() follows the object tree, so sorting makes the result independent of
            // layout and matches the alphabetical lists below.
            names.sort();
            return names;
        };
        QCOMPARE(shown(models()),
            (QStringList { "buttonApply", "buttonCopyModel", "buttonDelete", "buttonLink", "buttonLoad", "buttonNew",
                "buttonNewChild", "buttonUndo", "buttonUnload" }));
        // Widgets on a tab that is not current are not visible, so the methods tab has to be
        // brought forward before its buttons are collected.
        tabs()->setCurrentIndex(1);
        QCOMPARE(shown(methods()),
            (QStringList { "buttonApply", "buttonCopyMethod", "buttonDelete", "buttonLoad", "buttonMethodEdit",
                "buttonNewChild", "buttonUndo", "buttonUnload" }));
        QCOMPARE(widget<QToolButton>(models(), "buttonApply")->text(), QStringLiteral("Применить"));
        QCOMPARE(action(models(), "actApply")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Return")));
        // Nothing has been edited since the library was opened, so there is nothing to apply.
        QVERIFY(!action(models(), "actApply")->isEnabled());
    }

    void newMethodUnderModel_isEditedForTheModelAndStoredWithItsLink()
    {
        QVERIFY(select_model(QStringLiteral("М-24")));
        action(models(), "actNewChild")->trigger();

        TavoStagesEditor *stages = models()->stages();
        QCOMPARE(widget<QStackedWidget>(models(), "param_widget")->currentWidget()->objectName(),
            QStringLiteral("stages_page"));
        // The form takes its battery from the model the method was created under: М-24 is stored
        // with 24 V and a capacity of 40.
        QCOMPARE(stages->form_voltage(), 24.0);
        QCOMPARE(stages->form_capacity(), 40.0);
        type_name(models(), QStringLiteral("Трёхэтапный"));
        add_charge_stages(models(), 3);

        // Unsaved edits in one tab count for the whole page and close the other tab, so the user
        // cannot move there and leave them behind.
        QVERIFY(page->has_unsaved_edits());
        QVERIFY(!tabs()->isTabEnabled(1));
        // Method editing cannot be left while the edits are unsaved.
        QVERIFY(action(models(), "actMethodEdit")->isChecked());
        QVERIFY(!action(models(), "actMethodEdit")->isEnabled());

        // The fixture already has links, so the check is for exactly one more than before,
        // followed by one that the new link joins this method to this model.
        const int links = count_rows(db(), QStringLiteral("tl_model_method"));
        action(models(), "actApply")->trigger();
        QVERIFY(!page->has_unsaved_edits());
        QVERIFY(tabs()->isTabEnabled(1));
        // A successful apply also leaves method editing by itself; the action is not unchecked by
        // the test.
        QVERIFY(!action(models(), "actMethodEdit")->isChecked());
        const QStringList id
            = column(db(), QStringLiteral("SELECT id FROM t_method WHERE c_name = 'Трёхэтапный'"));
        QCOMPARE(id.size(), 1);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = ") + id.first()), 3);
        QCOMPARE(count_rows(db(), QStringLiteral("tl_model_method")), links + 1);
        QCOMPARE(count_rows(db(), QStringLiteral("tl_model_method"),
                     QStringLiteral("id_method = %1 AND id_model = %2").arg(id.first()).arg(ids.model_24.toInt())),
            1);

        // The slot is called directly because trigger() does nothing on a disabled action. With no
        // edits pending the slot itself must write nothing, which the unchanged bytes show.
        const QByteArray stored = library_bytes();
        models()->on_actApply_triggered();
        QCOMPARE(library_bytes(), stored);

        // The other tab shows the library as it is now.
        tabs()->setCurrentIndex(1);
        QVERIFY(top_named(methods()->tree(), QStringLiteral("Трёхэтапный")));
    }

    // With a method current, "new child" does not nest under it: the new row becomes its sibling,
    // and the form opens with the 12 V of the model they share.
    void newBesideAMethod_goesUnderTheSameModel()
    {
        QTreeWidgetItem *model = select_model(QStringLiteral("М-12"));
        models()->tree()->setCurrentItem(child_named(model, QStringLiteral("Заряд")));
        QVERIFY(action(models(), "actNewChild")->isEnabled());
        action(models(), "actNewChild")->trigger();
        QTreeWidgetItem *created = models()->tree()->currentItem();
        QCOMPARE(created->parent(), model);
        QCOMPARE(Tree::item_kind_of(created), int(Tree::item_method));
        QCOMPARE(models()->stages()->form_voltage(), 12.0);
        action(models(), "actUndo")->trigger();
        // М-12 has two methods in the fixture; the third, never stored, is gone after the undo.
        // The pointer to it must not be used from here on.
        QCOMPARE(model->childCount(), 2);
        QVERIFY(!models()->is_dirty());
    }

    // One undo has to deal with both kinds of pending change: rows that were never stored
    // disappear, and stored rows get their old text back.
    void undo_removesNewItemsWithTheirSubtreeAndRevertsStoredOnes()
    {
        const QByteArray before = library_bytes();
        Tree *tree = models()->tree();
        action(models(), "actNew")->trigger();
        QTreeWidgetItem *type = tree->currentItem();
        QCOMPARE(Tree::item_kind_of(type), int(Tree::item_type));
        action(models(), "actNewChild")->trigger();
        // The model just created has become current, and another "new child" there would make a
        // method under it. Going back to the type gives it a second model instead.
        tree->setCurrentItem(type);
        action(models(), "actNewChild")->trigger();
        QCOMPARE(type->childCount(), 2);

        QTreeWidgetItem *stored = top_named(tree, QStringLiteral("Тип А"));
        // Setting the text is enough to mark the row as modified, so this stands in for an edit
        // typed into the cell.
        stored->setText(0, QStringLiteral("Переименован"));
        QCOMPARE(TavoMethodEditor::modified_bits(stored), 1);
        QVERIFY(models()->is_dirty());

        action(models(), "actUndo")->trigger();
        // Back to the two stored types, "Тип А" and "Тип Б"; the new type took its two models with
        // it.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QVERIFY(top_named(tree, QStringLiteral("Тип А")));
        QVERIFY(!models()->is_dirty());
        QVERIFY(!action(models(), "actApply")->isEnabled());
        QCOMPARE(library_bytes(), before);
    }

    void modelEditedInPlace_isStoredOnApply()
    {
        QTreeWidgetItem *model = select_model(QStringLiteral("М-24"));
        model->setText(0, QStringLiteral("М-24М"));
        model->setText(1, QStringLiteral("25.2"));
        model->setText(2, QStringLiteral("45.0"));
        // Edits to three columns leave a single mark on the row, and one apply stores all three
        // values.
        QCOMPARE(TavoMethodEditor::modified_bits(model), 1);
        QVERIFY(page->has_unsaved_edits());
        action(models(), "actApply")->trigger();
        QVERIFY(!page->has_unsaved_edits());
        // Joining the columns into one string compares name, voltage and capacity in a single
        // check.
        QCOMPARE(column(db(), QStringLiteral("SELECT c_name || '/' || n_voltage || '/' || n_capacity FROM t_model "
                                             "WHERE id = %1")
                                  .arg(ids.model_24.toInt())),
            QStringList { "М-24М/25.2/45.0" });
    }

    // Under a model a method is only a link, so deleting it there removes the tl_model_method row
    // and keeps the method itself. No question is asked, since nothing but the link is lost.
    void deleteInModelsTab_onlyUnlinks()
    {
        QTreeWidgetItem *model = select_model(QStringLiteral("М-12"));
        models()->tree()->setCurrentItem(child_named(model, QStringLiteral("Разряд")));
        // Placed ready although no box is expected: one that did appear would be recorded in
        // titles, which must stay empty.
        MessageBoxAnswer answer(QMessageBox::Yes);
        action(models(), "actDelete")->trigger();
        QVERIFY(answer.titles.isEmpty());
        QVERIFY(!child_named(model, QStringLiteral("Разряд")));
        // The selection moves to a row that still exists, here the remaining first child "Заряд".
        QCOMPARE(models()->tree()->currentItem(), model->child(0));
        QCOMPARE(count_rows(db(), QStringLiteral("tl_model_method"),
                     QStringLiteral("id_method = %1").arg(ids.discharge.toInt())),
            0);
        QCOMPARE(count_rows(db(), QStringLiteral("t_method"), QStringLiteral("id = %1").arg(ids.discharge.toInt())), 1);
    }

    // In the methods tab a delete removes the method for all models, so it is confirmed first. The
    // "no" row runs the same steps and expects all the rows to survive.
    void deleteInMethodsTab_asksAndDeletesEverything_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void deleteInMethodsTab_asksAndDeletesEverything()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Заряд")));
        // The answer has to be in place before the action is triggered, because a modal box would
        // hold trigger() until someone closed it. The data column carries the button as an int,
        // hence the cast.
        MessageBoxAnswer box(static_cast<QMessageBox::StandardButton>(answer));
        action(methods(), "actDelete")->trigger();
        QCOMPARE(box.titles, QStringList { "Удаление метода" });
        QCOMPARE(box.texts, QStringList { "Удалить метод Заряд ?" });
        const QString method = QStringLiteral("id_method = %1").arg(ids.charge.toInt());
        QCOMPARE(!top_named(tree, QStringLiteral("Заряд")), deleted);
        // "Заряд" is linked to both models and has three stages, so a refusal leaves 2 links, 3
        // stages and 1 method, and a confirmed delete leaves 0 of each.
        QCOMPARE(count_rows(db(), QStringLiteral("tl_model_method"), method), deleted ? 0 : 2);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), method), deleted ? 0 : 3);
        QCOMPARE(count_rows(db(), QStringLiteral("t_method"), QStringLiteral("id = %1").arg(ids.charge.toInt())),
            deleted ? 0 : 1);
    }

    // Both models belong to "Тип Б", so deleting it empties t_model and the link table. The two
    // methods stay, since they exist independently of models, and "Тип А" is the one type left in
    // the tree.
    void deleteType_removesItsModelsAndLinks()
    {
        Tree *tree = models()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Тип Б")));
        MessageBoxAnswer box(QMessageBox::Yes);
        action(models(), "actDelete")->trigger();
        QCOMPARE(box.texts, QStringList { "Удалить тип Тип Б ?" });
        QCOMPARE(count_rows(db(), QStringLiteral("t_model")), 0);
        QCOMPARE(count_rows(db(), QStringLiteral("tl_model_method")), 0);
        QCOMPARE(count_rows(db(), QStringLiteral("t_method")), 2);
        QCOMPARE(tree->topLevelItemCount(), 1);
    }

    // A copy goes to the library at once, without an apply: afterwards the editor has no pending
    // edits and the copy is the current row.
    void copyMethod_storesACopyWithNewStageRows()
    {
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Заряд")));
        MessageBoxAnswer box(QMessageBox::Yes);
        action(methods(), "actCopyMethod")->trigger();
        QCOMPARE(box.texts, QStringList { "Сделать копию метода Заряд ?" });
        const QStringList copy = column(db(), QStringLiteral("SELECT id FROM t_method WHERE c_name = 'Заряд - КОПИЯ'"));
        QCOMPARE(copy.size(), 1);
        // The inner SELECT puts the stages in n_pos order before group_concat joins them, so
        // "1,2,0" checks both the kinds of the copied stages and their order.
        QCOMPARE(column(db(),
                     QStringLiteral("SELECT group_concat(id_type) FROM (SELECT id_type FROM t_stage WHERE id_method = %1 "
                                    "ORDER BY n_pos)")
                         .arg(copy.first())),
            QStringList { "1,2,0" });
        // The source still has its own three stages, so they were duplicated and not moved to the
        // copy.
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(ids.charge.toInt())), 3);
        QVERIFY(!methods()->is_dirty());
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Заряд - КОПИЯ"));
        // The row in the tree carries the id the database gave the copy, so later edits of it
        // reach the right record.
        QCOMPARE(tree->currentItem()->data(0, Tree::role_id).toString(), copy.first());
    }

    // A copy is made of the selected row: with the row unselected (a click beside the rows) or before any, the
    // copy actions are off, and triggered anyway (their shortcut) they ask nothing and store nothing.
    void copyActions_needASelectedRow_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("act");
        QTest::newRow("model") << 0 << QStringLiteral("actCopyModel");
        QTest::newRow("method") << 1 << QStringLiteral("actCopyMethod");
    }

    void copyActions_needASelectedRow()
    {
        QFETCH(int, tab);
        QFETCH(QString, act);
        {
            // An editor with no library opened has no row to copy, so the action must be off from
            // the start and not only after a selection is lost.
            TavoMethodEditor fresh;
            QVERIFY(!action(&fresh, qPrintable(act))->isEnabled());
        }
        QTreeWidgetItem *item = nullptr;
        if (tab == 0) {
            item = select_model(QStringLiteral("М-12"));
        } else {
            tabs()->setCurrentIndex(1);
            item = top_named(methods()->tree(), QStringLiteral("Заряд"));
            methods()->tree()->setCurrentItem(item);
        }
        QVERIFY(item);
        TavoMethodEditor *editor = tab == 0 ? models() : methods();
        QAction *copy = action(editor, qPrintable(act));
        QVERIFY(copy->isEnabled());

        // clearSelection() leaves the current item where it was, as the next check shows. The
        // state of the action therefore has to follow the selection; following the current row
        // would leave it on here.
        editor->tree()->clearSelection();
        QCOMPARE(editor->tree()->currentItem(), item);
        QVERIFY(!copy->isEnabled());
        const QByteArray before = library_bytes();
        const int rows = editor->tree()->topLevelItemCount();
        MessageBoxAnswer box(QMessageBox::Yes);
        copy->trigger();
        QCOMPARE(box.texts, QStringList {});
        QCOMPARE(library_bytes(), before);
        QCOMPARE(editor->tree()->topLevelItemCount(), rows);
        QVERIFY(!editor->is_dirty());

        // The current item has not changed, so selecting the row again must be enough to switch
        // the action back on.
        item->setSelected(true);
        QVERIFY(copy->isEnabled());
    }

    void failedMethodCopy_leavesNoTrace()
    {
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Заряд")));
        // Only stage rows are refused, so the row of the copied method itself would still be
        // accepted. The unchanged bytes below show that no such method is left without its stages.
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral(
            "CREATE TRIGGER no_stage BEFORE INSERT ON t_stage BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QByteArray before = library_bytes();
        MessageBoxAnswer box(QMessageBox::Yes);
        action(methods(), "actCopyMethod")->trigger();
        QCOMPARE(library_bytes(), before);
        QVERIFY(!top_named(tree, QStringLiteral("Заряд - КОПИЯ")));
        // The source remains current, with no half-made copy in the tree and nothing offered for
        // applying.
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Заряд"));
        QVERIFY(!methods()->is_dirty());
        QVERIFY(!action(methods(), "actApply")->isEnabled());
    }

    // Copying a model copies its values and its links, not the methods: the copy points to the
    // same two method ids. Unlike a method copy it asks nothing, so no answer is prepared here.
    void copyModel_linksTheCopyToTheSameMethods()
    {
        select_model(QStringLiteral("М-12"));
        action(models(), "actCopyModel")->trigger();
        const QStringList copy = column(db(), QStringLiteral("SELECT id FROM t_model WHERE c_name = 'М-12 - КОПИЯ'"));
        QCOMPARE(copy.size(), 1);
        // The expected string names the charge method first, so it relies on the fixture giving
        // that method the lower id.
        QCOMPARE(column(db(),
                     QStringLiteral("SELECT group_concat(id_method) FROM (SELECT id_method FROM tl_model_method WHERE "
                                    "id_model = %1 ORDER BY id_method)")
                         .arg(copy.first())),
            QStringList { QStringLiteral("%1,%2").arg(ids.charge.toInt()).arg(ids.discharge.toInt()) });
        QCOMPARE(column(db(), QStringLiteral("SELECT n_voltage || '/' || n_capacity FROM t_model WHERE id = ")
                         + copy.first()),
            QStringList { "12.0/60.0" });
        QCOMPARE(models()->tree()->currentItem()->text(0), QStringLiteral("М-12 - КОПИЯ"));
    }

    void failedModelCopy_isRolledBackWhole()
    {
        QTreeWidgetItem *model = select_model(QStringLiteral("М-12"));
        // The refusal hits the links, which can be written only once the copied model has an id.
        // The model row must then be rolled back together with them.
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral(
            "CREATE TRIGGER no_link BEFORE INSERT ON tl_model_method BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QByteArray before = library_bytes();
        MessageBoxAnswer box(QMessageBox::Yes);
        action(models(), "actCopyModel")->trigger();
        QCOMPARE(library_bytes(), before);
        QVERIFY(box.titles.isEmpty());
        QVERIFY(!child_named(model->parent(), QStringLiteral("М-12 - КОПИЯ")));
        // Depth 0 means that the failed copy did not leave its transaction open; otherwise later
        // writes would join it and could be lost with it.
        QCOMPARE(trans_depth(db()), 0);
    }

    // A refused apply must leave both sides usable: the library as it was, and the edits still
    // marked, with the method open for editing and "apply" available for another try.
    void failedApply_keepsTheEditsAndTheLibrary()
    {
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Разряд")));
        // The stage buttons edit the method only in this mode; in the methods tab it has to be
        // switched on explicitly.
        action(methods(), "actMethodEdit")->setChecked(true);
        add_charge_stages(methods(), 3);
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral(
            "CREATE TRIGGER no_stage BEFORE INSERT ON t_stage BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const QByteArray before = library_bytes();

        action(methods(), "actApply")->trigger();
        QCOMPARE(library_bytes(), before);
        QVERIFY(methods()->is_dirty());
        QVERIFY(page->has_unsaved_edits());
        QVERIFY(action(methods(), "actApply")->isEnabled());
        QVERIFY(action(methods(), "actMethodEdit")->isChecked());

        // With the cause removed, the same edits are applied again without being re-entered: the
        // one stored stage of "Разряд" plus the three added make four.
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("DROP TRIGGER no_stage")));
        action(methods(), "actApply")->trigger();
        QVERIFY(!methods()->is_dirty());
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(ids.discharge.toInt())),
            4);
    }

    void methodChangedElsewhere_applyIsRefusedAndTheMethodReloaded()
    {
        // A second page stands for another station working on the same library.
        TavoTabMethodEditor other;
        other.open_library(library_charger);
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Заряд")));
        // This page has to read the method before the other one stores its change. In the opposite
        // order it would start from the new state and there would be no conflict to detect.
        action(methods(), "actMethodEdit")->setChecked(true);

        widget<QTabWidget>(&other, "tabWidget")->setCurrentIndex(1);
        TavoMethodEditor *there = other.methods_tab();
        there->tree()->setCurrentItem(top_named(there->tree(), QStringLiteral("Заряд")));
        action(there, "actMethodEdit")->setChecked(true);
        type_name(there, QStringLiteral("Заряд там"));
        action(there, "actApply")->trigger();
        QVERIFY(!there->is_dirty());
        // Taken after the other page has stored its edit, so the comparison below shows that the
        // refused apply did not overwrite it.
        const QByteArray stored = library_bytes();

        // Here the edits were made on what was read before.
        type_name(methods(), QStringLiteral("Заряд здесь"));
        add_charge_stages(methods(), 2);
        MessageBoxAnswer box(QMessageBox::Ok);
        action(methods(), "actApply")->trigger();
        QCOMPARE(box.titles, QStringList { "Метод изменён" });
        // The message uses "Заряд", the name as this page first read it, and neither the one typed
        // here nor the one stored by the other page.
        QCOMPARE(box.texts,
            QStringList { "Метод «Заряд» изменён на другой станции, пока он был открыт здесь. Он загружен заново; "
                          "повторите свои изменения." });
        QCOMPARE(library_bytes(), stored);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(ids.charge.toInt())),
            3);
        // Reloaded: the stored name and stages, no pending edits, still open for editing.
        QTreeWidgetItem *item = tree->currentItem();
        QCOMPARE(item->text(0), QStringLiteral("Заряд там"));
        QCOMPARE(methods()->stages()->name(), QStringLiteral("Заряд там"));
        // The two stages added here are dropped by the reload, leaving the three stored ones.
        QCOMPARE(methods()->stages()->edited_method().stages.size(), size_t(3));
        QCOMPARE(TavoMethodEditor::modified_bits(item), 0);
        QVERIFY(action(methods(), "actMethodEdit")->isChecked());

        // Repeated on what is stored now, the edit goes through.
        add_charge_stages(methods(), 1);
        action(methods(), "actApply")->trigger();
        // Still the one box from the first refusal: the reload brought this page up to date, so 3
        // stored stages plus 1 become 4 without another message.
        QCOMPARE(box.titles.size(), 1);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(ids.charge.toInt())),
            4);
        // Its own apply is no conflict for the next one.
        add_charge_stages(methods(), 1);
        action(methods(), "actApply")->trigger();
        QCOMPARE(box.titles.size(), 1);
        QVERIFY(!methods()->is_dirty());
    }

    void readOnlyLibrary_editorSaysWhyAndStoresNothing()
    {
        const QString reason = QStringLiteral("Сервер недоступен: проверка");
        library_store::set_read_only(db(), reason);
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Разряд")));
        action(methods(), "actMethodEdit")->setChecked(true);
        add_charge_stages(methods(), 1);
        const QByteArray before = library_bytes();
        MessageBoxAnswer box(QMessageBox::Ok);
        action(methods(), "actApply")->trigger();
        // Edits can still be dropped in a read-only library, and method editing is left before the
        // delete is tried on the stored row.
        action(methods(), "actUndo")->trigger();
        action(methods(), "actMethodEdit")->setChecked(false);
        action(methods(), "actDelete")->trigger();
        // Two messages for the whole sequence, both giving the reason. The usual delete question
        // is not among them, so the user is not asked to confirm something that cannot be done.
        QCOMPARE(box.texts, (QStringList { reason, reason }));
        QCOMPARE(library_bytes(), before);
        QVERIFY(top_named(tree, QStringLiteral("Разряд")));
        library_store::set_read_only(db(), QString());
    }

    void methodsTab_opensAMethodForItsStoredBattery_orTheDefaults()
    {
        // Written before the methods tab is opened, so the value is already stored when the tab
        // reads the method.
        QVERIFY(write_user_volt_capacity(db(), ids.discharge, 24, 80));
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        const struct
        {
            // No model is involved in this tab. "Разряд" opens with the 24 V and 80 just stored
            // for it, while "Заряд" has no battery of its own and falls back to 12 V and 55.
            const char *method;
            double volts, capacity;
        } cases[] = { { "Разряд", 24, 80 }, { "Заряд", 12, 55 } };
        for (const auto &c : cases) {
            tree->setCurrentItem(top_named(tree, QString::fromUtf8(c.method)));
            action(methods(), "actMethodEdit")->setChecked(true);
            QCOMPARE(methods()->stages()->form_voltage(), c.volts);
            QCOMPARE(methods()->stages()->form_capacity(), c.capacity);
            action(methods(), "actMethodEdit")->setChecked(false);
            // Opening a method and closing it again is not an edit, even though the form was
            // filled with battery values.
            QVERIFY(!methods()->is_dirty());
        }
    }

    void methodsTabEdits_lockTheModelsTab()
    {
        tabs()->setCurrentIndex(1);
        Tree *tree = methods()->tree();
        tree->setCurrentItem(top_named(tree, QStringLiteral("Заряд")));
        action(methods(), "actMethodEdit")->setChecked(true);
        // Entering method editing is enough to close the models tab; nothing has been changed yet
        // at this point.
        QVERIFY(!tabs()->isTabEnabled(0));
        type_name(methods(), QStringLiteral("Заряд новый"));
        // The typed name appears in the tree row straight away, before it is stored, so undo has
        // to restore the row as well as the form.
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Заряд новый"));
        action(methods(), "actUndo")->trigger();
        QVERIFY(tabs()->isTabEnabled(0));
        QVERIFY(!action(methods(), "actMethodEdit")->isChecked());
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Заряд"));
        QCOMPARE(column(db(), QStringLiteral("SELECT c_name FROM t_method WHERE id = %1").arg(ids.charge.toInt())),
            QStringList { "Заряд" });
    }

    // A new type with a new model and a new method under it, applied while
    // one of the writes, or the commit, is refused.
    void failedApply_storesNothingAndKeepsEveryMark_data()
    {
        // The rows stop the same apply at different depths. A refused type fails at the first
        // level, a refused link only after the records it joins have been written. In the commit
        // rows the statements pass and the failure comes at the very end.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("at_commit");
        QTest::newRow("type refused") << "INSERT" << "t_akb_type" << false;
        QTest::newRow("model refused") << "INSERT" << "t_model" << false;
        QTest::newRow("stage refused") << "INSERT" << "t_stage" << false;
        QTest::newRow("link refused") << "INSERT" << "tl_model_method" << false;
        QTest::newRow("commit refused after the type") << "INSERT" << "t_akb_type" << true;
        QTest::newRow("commit refused after the model") << "INSERT" << "t_model" << true;
    }
    void failedApply_storesNothingAndKeepsEveryMark()
    {
        QFETCH(QString, event);
        QFETCH(QString, table);
        QFETCH(bool, at_commit);
        Tree *tree = models()->tree();
        // Each new row becomes current, so the next "new child" goes one level deeper: type, then
        // model, then method.
        action(models(), "actNew")->trigger();
        QTreeWidgetItem *type = tree->currentItem();
        type->setText(0, QStringLiteral("Тип В"));
        action(models(), "actNewChild")->trigger();
        QTreeWidgetItem *model = tree->currentItem();
        QCOMPARE(model->parent(), type);
        model->setText(0, QStringLiteral("М-6"));
        model->setText(1, QStringLiteral("6.0"));
        model->setText(2, QStringLiteral("30.0"));
        action(models(), "actNewChild")->trigger();
        QTreeWidgetItem *method = tree->currentItem();
        QCOMPARE(method->parent(), model);
        type_name(models(), QStringLiteral("Новый"));
        add_charge_stages(models(), 2);

        QVERIFY(refuse(db(), event, table, at_commit));
        const QByteArray before = library_bytes();
        action(models(), "actApply")->trigger();
        QCOMPARE(library_bytes(), before);
        QCOMPARE(trans_depth(db()), 0);
        QVERIFY(models()->is_dirty());
        QVERIFY(action(models(), "actApply")->isEnabled());
        // In the later cases some of these rows had been inserted before the failure. An id kept
        // from a rolled-back insert would point at a record that does not exist, so all three must
        // still be new, marked and without an id.
        for (QTreeWidgetItem *item : { type, model, method }) {
            QVERIFY2(TavoMethodEditor::modified_bits(item) != 0, qPrintable(item->text(0)));
            QVERIFY2(TavoMethodEditor::is_new(item), qPrintable(item->text(0)));
            QVERIFY2(!id_present(item->data(0, Tree::role_id)), qPrintable(item->text(0)));
        }

        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("DROP TRIGGER refuse")));
        action(models(), "actApply")->trigger();
        QVERIFY(!models()->is_dirty());
        // The join returns one line per complete chain of type, model, link and method, ending in
        // the number of stages. A leftover from the first attempt that was linked would add a
        // second line.
        const QStringList stored = column(db(),
            QStringLiteral("SELECT t.c_name || '/' || m.c_name || '/' || x.c_name || '/' || "
                           "(SELECT count(*) FROM t_stage WHERE id_method = x.id) "
                           "FROM t_akb_type t JOIN t_model m ON m.id_type = t.id "
                           "JOIN tl_model_method l ON l.id_model = m.id JOIN t_method x ON x.id = l.id_method "
                           "WHERE t.c_name = 'Тип В' OR m.c_name = 'М-6' OR x.c_name = 'Новый'"));
        QCOMPARE(stored, QStringList { "Тип В/М-6/Новый/2" });
        // The join cannot see a model or method without a link, so these counts check separately
        // that the retry left no duplicates.
        QCOMPARE(count_rows(db(), QStringLiteral("t_model"), QStringLiteral("c_name = 'М-6'")), 1);
        QCOMPARE(count_rows(db(), QStringLiteral("t_method"), QStringLiteral("c_name = 'Новый'")), 1);
        QCOMPARE(method->data(0, Tree::role_id).toString(),
            column(db(), QStringLiteral("SELECT id FROM t_method WHERE c_name = 'Новый'")).value(0));
    }

    // A copy is stored at once; edits made before it are still to be applied or undone.
    void copy_leavesOtherPendingEditsOffered_data()
    {
        QTest::addColumn<bool>("method");
        QTest::newRow("model copy") << false;
        QTest::newRow("method copy") << true;
    }
    // The copy succeeds and is saved, but that must not clear marks belonging to other rows, or
    // their edits would stay on screen with no way to apply or undo them.
    void copy_leavesOtherPendingEditsOffered()
    {
        QFETCH(bool, method);
        TavoMethodEditor *editor = method ? methods() : models();
        MessageBoxAnswer box(QMessageBox::Yes);
        if (method) {
            tabs()->setCurrentIndex(1);
            Tree *tree = methods()->tree();
            QTreeWidgetItem *edited = top_named(tree, QStringLiteral("Разряд"));
            tree->setCurrentItem(edited);
            // Column 1 of a method is the voltage stored in n_user_volt: "24.0" typed here is read
            // back as 24 after the apply.
            edited->setText(1, QStringLiteral("24.0"));
            QVERIFY(methods()->is_dirty());
            // Moving to another row does not drop the pending edit of "Разряд"; only the newly
            // selected method is copied.
            tree->setCurrentItem(top_named(tree, QStringLiteral("Заряд")));
            action(methods(), "actCopyMethod")->trigger();
            QVERIFY(top_named(tree, QStringLiteral("Заряд - КОПИЯ")));
        } else {
            top_named(models()->tree(), QStringLiteral("Тип А"))->setText(0, QStringLiteral("Тип А2"));
            select_model(QStringLiteral("М-12"));
            action(models(), "actCopyModel")->trigger();
            QCOMPARE(models()->tree()->currentItem()->text(0), QStringLiteral("М-12 - КОПИЯ"));
        }
        QVERIFY(editor->is_dirty());
        QVERIFY(action(editor, "actApply")->isEnabled());
        QVERIFY(action(editor, "actUndo")->isEnabled());

        action(editor, "actApply")->trigger();
        QVERIFY(!editor->is_dirty());
        if (method)
            QCOMPARE(column(db(),
                         QStringLiteral("SELECT n_user_volt FROM t_method WHERE id = %1").arg(ids.discharge.toInt())),
                QStringList { "24" });
        else
            QCOMPARE(count_rows(db(), QStringLiteral("t_akb_type"), QStringLiteral("c_name = 'Тип А2'")), 1);
    }

    // Linking hides "Применить" and "Отмена": nothing in the tree may be
    // edited then, and linking can always be left.
    void linkMode_editsNothing_andCanAlwaysBeLeft_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("copy_model");
        QTest::newRow("type") << "Тип Б" << false;
        QTest::newRow("model") << "М-12" << false;
        QTest::newRow("model copied while linking") << "М-12" << true;
    }
    void linkMode_editsNothing_andCanAlwaysBeLeft()
    {
        QFETCH(QString, current);
        QFETCH(bool, copy_model);
        Tree *tree = models()->tree();
        QTreeWidgetItem *item = select_model(QStringLiteral("М-12"));
        if (current == QStringLiteral("Тип Б")) {
            item = item->parent();
            tree->setCurrentItem(item);
        }
        // Checked before linking starts, so that the opposite result below is due to link mode and
        // not to a row that was never editable.
        QVERIFY(editable(item));
        QAction *link = action(models(), "actLink");
        link->setChecked(true);
        if (copy_model) {
            // Copying stays possible while linking. The row it adds is created after the mode was
            // switched on, so it has to be closed to editing separately from the rows already
            // there.
            action(models(), "actCopyModel")->trigger();
            item = tree->currentItem();
            QCOMPARE(item->text(0), QStringLiteral("М-12 - КОПИЯ"));
        }
        QVERIFY(!editable(item));
        QVERIFY(!tree->is_column_editable(tree->model()->index(0, 0, QModelIndex())));

        // Should an edit reach the tree all the same, linking is left to apply or undo it.
        item->setText(0, QStringLiteral("Переименован"));
        QVERIFY(link->isEnabled());
        link->setChecked(false);
        QVERIFY(widget<QToolButton>(models(), "buttonApply")->isVisible());
        QVERIFY(action(models(), "actUndo")->isEnabled());
        action(models(), "actUndo")->trigger();
        QVERIFY(!models()->is_dirty());
    }

    // The page is entered again for a channel of the other library kind.
    void kindChange_reopensTheLinkList_andLinksOnlyMethodsOfThisLibrary()
    {
        QVERIFY(folder->create_working(library_source));
        const QSqlDatabase source = method_library(library_source);
        QVariant type, model, method;
        QVERIFY(write_type(source, type, QStringLiteral("Источник")));
        QVERIFY(write_model(source, type, model, QStringLiteral("ИП-1"), 12, 5));
        // This name does not occur in the charger library, so a list still showing the other
        // library's methods would be noticed.
        QVERIFY(add_method(source, method, QStringLiteral("Питание"), 1.0, 0.1, { fixture_stage(1, stage_charge, 12000, 1000) }));
        const QByteArray charger_before = library_bytes();

        select_model(QStringLiteral("М-24"));
        // Linking is on while the page changes library, so the list of methods to link is already
        // open and has to be read again along with the tree.
        action(models(), "actLink")->setChecked(true);
        page->store_user_values();
        page->open_library(library_source);
        Tree *all = models()->abstract_tree();
        QCOMPARE(all->library_kind(), int(library_source));
        QStringList names;
        for (int i = 0; i < all->topLevelItemCount(); ++i)
            names << all->topLevelItem(i)->text(0);
        QCOMPARE(names, QStringList { "Питание" });

        // A list left on the other library offers nothing to link here.
        Tree *tree = models()->tree();
        QTreeWidgetItem *source_type = top_named(tree, QStringLiteral("Источник"));
        source_type->setExpanded(true);
        QTreeWidgetItem *source_model = child_named(source_type, QStringLiteral("ИП-1"));
        QVERIFY(source_model);
        tree->setCurrentItem(source_model);
        // Forces a mismatch: the list goes back to the charger library while the model tree stays
        // on the source one. Ids are counted separately in each file, so a charger method id
        // stored here could point at an unrelated method or at none.
        all->open_library(library_charger, true);
        all->setCurrentItem(top_named(all, QStringLiteral("Заряд")));
        auto *add = widget<QToolButton>(models(), "tbLinkMethod");
        QVERIFY(!add->isEnabled());
        // Called directly to get past the disabled button: the method has to make the check
        // itself. Neither library gains a link, and the tree gets no child.
        models()->link_abstract_method();
        QCOMPARE(count_rows(source, QStringLiteral("tl_model_method")), 0);
        QCOMPARE(library_bytes(), charger_before);
        QCOMPARE(source_model->childCount(), 0);
    }

    // М-24 starts with one link, to "Заряд", so that method cannot be linked again while "Разряд"
    // can.
    void linkMode_offersOnlyMethodsNotYetLinked()
    {
        select_model(QStringLiteral("М-24"));
        action(models(), "actLink")->setChecked(true);
        QVERIFY(widget<QWidget>(models(), "frameAbstract")->isVisible());
        Tree *all = models()->abstract_tree();
        auto *link = widget<QToolButton>(models(), "tbLinkMethod");
        all->setCurrentItem(top_named(all, QStringLiteral("Заряд")));
        QVERIFY(!link->isEnabled());
        all->setCurrentItem(top_named(all, QStringLiteral("Разряд")));
        QVERIFY(link->isEnabled());
        link->click();
        QCOMPARE(count_rows(db(), QStringLiteral("tl_model_method"), QStringLiteral("id_model = %1").arg(ids.model_24.toInt())),
            2);
        // The same row is still selected, so the button has to react to the new link itself and
        // not only to a change of selection.
        QVERIFY(!link->isEnabled());
    }
};

// Provides main() with an application object for the widgets. The .moc include after it is needed
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_methodeditor)
#include "tst_methodeditor.moc"
