// The methods tree over a real library file, offscreen: lazy levels, the
// all-methods list with typed voltage and capacity, methods built from rows.
#include "devicecodec.h"
#include "fixturelibrary.h"
#include "libraryfiles.h"
#include "methodname.h"
#include "methodqueries.h"
#include "mtree_item_delegate.h"
#include "tavomethodstree.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextCodec>

using namespace tavo;
using Tree = TavoMethodsTree;

namespace {

// Lives at file scope because a Qt message handler is a plain function pointer and cannot carry
// state of its own. It is emptied before each test.
QStringList debug_lines;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debug_lines << message;
}

QStringList child_texts(QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

QStringList top_texts(const QTreeWidget &tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    return texts;
}

// Without Qt::MatchRecursive, findItems looks at top-level items only, so a model or method with
// the same text is not returned. The result is null when nothing matches.
QTreeWidgetItem *top_item(const QTreeWidget &tree, const QString &text)
{
    const auto found = tree.findItems(text, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

// Searches direct children only and accepts a null item, so a failed lookup can be passed straight
// into the next one and yields null again.
QTreeWidgetItem *child_item(QTreeWidgetItem *item, const QString &text)
{
    for (int i = 0; item && i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Exposes cell indexes and the cursor movement of the Tab key and of a
// closing editor.
class TestTree : public TavoMethodsTree
{
public:
    using QTreeWidget::indexFromItem;
    // moveCursor is protected in the base class. It only computes the target index; the current
    // item does not move.
    QModelIndex next() { return moveCursor(MoveNext, Qt::NoModifier); }
};

} // namespace
Q_DECLARE_METATYPE(QTreeWidgetItem *)

class tst_methodstree : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;
    FixtureIds ids;

    // The tree on the model "М-12" with its methods read.
    QTreeWidgetItem *open_model(Tree &tree, const QString &model = QStringLiteral("М-12"))
    {
        // The levels must be opened from the top down: a model item does not exist until its type
        // has been expanded, and its methods do not exist until the model has been.
        tree.open_library(library_charger, false);
        QTreeWidgetItem *type = top_item(tree, QStringLiteral("Тип Б"));
        if (!type)
            return nullptr;
        type->setExpanded(true);
        QTreeWidgetItem *item = child_item(type, model);
        if (item)
            item->setExpanded(true);
        return item;
    }

private slots:
    // QSignalSpy stores signal arguments as QVariant and needs the pointer type registered at run
    // time to do so.
    void initTestCase() { qRegisterMetaType<QTreeWidgetItem *>(); }
    // Each test gets its own folder and a freshly filled charger library, so edits, triggers and
    // overwritten files do not reach the next test.
    void init()
    {
        folder = std::make_unique<LibraryFolder>();
        QVERIFY(folder->create_working(library_charger));
        ids = FixtureIds();
        QVERIFY(build_fixture(ids));
        debug_lines.clear();
    }
    void cleanup()
    {
        // This runs even after a failed check has left a test early, so the capturing handler
        // cannot stay installed for later tests.
        qInstallMessageHandler(nullptr);
        folder.reset();
    }

    void openLibrary_showsTypesAndReadsEachLevelOnExpansion()
    {
        TestTree tree;
        QSignalSpy opened(&tree, &Tree::database_open);
        QVERIFY(tree.open_library(library_charger, false));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toBool(), true);
        QCOMPARE(tree.headerItem()->text(2), QStringLiteral("Ёмкость"));
        QCOMPARE(top_texts(tree), (QStringList { "Тип А", "Тип Б" }));
        // Not read yet: each type only has the placeholder that gives it an arrow.
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QCOMPARE(tree.topLevelItem(i)->childCount(), 1);
            QCOMPARE(Tree::item_kind_of(tree.topLevelItem(i)->child(0)), 0);
        }

        // This type has no models. Expanding it removes the placeholder and adds nothing, which
        // leaves no children at all.
        QTreeWidgetItem *empty_type = top_item(tree, QStringLiteral("Тип А"));
        empty_type->setExpanded(true);
        QCOMPARE(empty_type->childCount(), 0);

        QTreeWidgetItem *type = top_item(tree, QStringLiteral("Тип Б"));
        QCOMPARE(type->data(0, Tree::role_id), ids.type_b);
        type->setExpanded(true);
        QCOMPARE(child_texts(type), (QStringList { "М-12", "М-24" }));
        QTreeWidgetItem *model = child_item(type, QStringLiteral("М-24"));
        QCOMPARE(Tree::item_kind_of(model), int(Tree::item_model));
        QCOMPARE(model->text(1), QStringLiteral("24.0"));
        QCOMPARE(model->text(2), QStringLiteral("40.0"));
        QCOMPARE(model->data(0, Tree::role_capacity).toDouble(), 40.0);

        model = child_item(type, QStringLiteral("М-12"));
        model->setExpanded(true);
        QCOMPARE(child_texts(model), (QStringList { "Заряд", "Разряд" }));
        QTreeWidgetItem *method = child_item(model, QStringLiteral("Разряд"));
        QCOMPARE(Tree::item_kind_of(method), int(Tree::item_method));
        QCOMPARE(method->childCount(), 0);
        QVERIFY(!(method->flags() & Qt::ItemIsEditable));
        QCOMPARE(method->data(0, Tree::role_current_rate).toDouble(), 0.2);
        // 3661 seconds is 1 hour, 1 minute and 1 second, so a mix-up of the three parts would
        // show.
        QCOMPARE(method->data(0, Tree::role_duration).toInt(), 3661);
        QCOMPARE(method->data(0, Tree::role_cycles).toInt(), 2);
        QVERIFY(method->text(1).isEmpty());
    }

    void collapseAndExpand_rereadsTheLevelFromTheLibrary()
    {
        TestTree tree;
        QTreeWidgetItem *model = open_model(tree, QStringLiteral("М-24"));
        QVERIFY(model);
        QCOMPARE(child_texts(model), QStringList { "Заряд" });

        // The link is written straight to the library while the model is expanded, so the tree can
        // learn of it only by reading the level again.
        QVERIFY(link_method(method_library(library_charger), ids.discharge, ids.model_24));
        model->setExpanded(false);
        // Collapsing drops the methods that were read and leaves one child, the placeholder.
        // Without it the item could not be expanded again.
        QCOMPARE(model->childCount(), 1); // the arrow stays
        model->setExpanded(true);
        QCOMPARE(child_texts(model), (QStringList { "Заряд", "Разряд" }));
    }

    void openingTheSameKindAndModeAgain_keepsTheFilledTree()
    {
        TestTree tree;
        QVERIFY(tree.open_library(library_charger, false));
        // The item pointer serves as a witness: had the second call cleared and refilled the tree,
        // the first item would be a different object.
        QTreeWidgetItem *first = tree.topLevelItem(0);
        QVERIFY(tree.open_library(library_charger, false));
        QCOMPARE(tree.topLevelItem(0), first);

        // The other mode has different top-level rows, methods instead of types, so this call has
        // to refill the tree.
        QVERIFY(tree.open_library(library_charger, true));
        QCOMPARE(top_texts(tree), (QStringList { "Заряд", "Разряд" }));
        QVERIFY(tree.is_abstract_mode());
    }

    void getMethod_underAModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("method");
        QTest::newRow("short name") << "М-12"
                                    << "Заряд";
        // Model and method names are joined in the device field, and this model name is long
        // enough for the joined text to be cut.
        QTest::newRow("name cut to the field") << "Аккумуляторная батарея модели 12"
                                               << "Заряд";
    }
    void getMethod_underAModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, method);
        const QSqlDatabase db = method_library(library_charger);
        QVariant model_id = ids.model_12;
        // The model is renamed before the tree opens, so the level is read with the new name and
        // with 12 V and a capacity of 60.
        QVERIFY(write_model(db, ids.type_b, model_id, model, 12, 60));

        TestTree tree;
        QTreeWidgetItem *model_item = open_model(tree, model);
        QVERIFY(model_item);
        QTreeWidgetItem *item = child_item(model_item, method);
        tree.setCurrentItem(item);

        method_full_t out;
        QString model_name;
        QVERIFY(tree.get_current_method(out, device_codec(), &model_name));
        QCOMPARE(model_name, model);
        // The name is encoded first and cut afterwards, because the size of the field counts bytes
        // of the device encoding, not characters.
        const QByteArray expected
            = device_codec()->fromUnicode(model_method_name(model, method)).left(method_t::name_size);
        QCOMPARE(QByteArray(out.method.name, method_t::name_size).left(expected.size()), expected);
        // A terminating zero is there only when the name is shorter than the field. A name that
        // fills it has none, so readers must limit the length themselves.
        if (expected.size() < method_t::name_size)
            QCOMPARE(char(out.method.name[expected.size()]), '\0');
        QCOMPARE(quint8(out.method.marker), method_t::marker_value);
        QCOMPARE(quint16(out.method.id), quint16(ids.charge.toInt()));
        QCOMPARE(double(out.method.voltage), 12.0);
        // The current comes from the method's rate and the model's capacity: 0.1 * 60 = 6 A. The
        // voltage is the rate 1.0 times 12 V.
        QCOMPARE(double(out.method.current), 6.0);
        QCOMPARE(double(out.method.capacity), 60.0);
        QCOMPARE(int(out.method.cycles), 2);
        QCOMPARE(int(out.method.hours), 1);
        QCOMPARE(int(out.method.minutes), 1);
        QCOMPARE(int(out.method.seconds), 1);
        QCOMPARE(int(out.method.stages_count), 3);
        QCOMPARE(int(out.stages.size()), 3);
        // Positions run from 1 without gaps, while the vector is indexed from 0.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(int(out.stages[size_t(i)].pos), i + 1);
        QCOMPARE(quint8(out.stages[0].type), quint8(stage_charge));
    }

    void getMethod_ofATypeOrModel_isRefused()
    {
        TestTree tree;
        QTreeWidgetItem *model = open_model(tree);
        method_full_t out;
        // The output is filled with leftovers first, to show that a refused call resets it: the
        // stages are emptied and cycles goes from 9 back to 1.
        out.stages.resize(2);
        out.method.cycles = 9;
        QVERIFY(!tree.get_method(model, out));
        QVERIFY(out.stages.empty());
        QCOMPARE(quint8(out.method.cycles), quint8(1));
        QVERIFY(!tree.get_method(model->parent(), out));
        QVERIFY(!tree.get_method(nullptr, out));
    }

    void currentMethod_isAnnouncedAndOtherItemsAreNot()
    {
        TestTree tree;
        QTreeWidgetItem *model = open_model(tree);
        QSignalSpy selected(&tree, &Tree::method_selected);
        tree.setCurrentItem(child_item(model, QStringLiteral("Заряд")));
        tree.setCurrentItem(model);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(0).at(0).value<QTreeWidgetItem *>(), child_item(model, QStringLiteral("Заряд")));
        // Moving to a model still emits the signal, but with a null item. Receivers must therefore
        // handle null, which means that no method is current.
        QCOMPARE(selected.at(1).at(0).value<QTreeWidgetItem *>(), nullptr);
    }

    void allMethods_showUserValuesOverRates()
    {
        // A stored zero counts as not typed, so only the voltage of this method replaces its rate.
        QVERIFY(write_user_volt_capacity(method_library(library_charger), ids.charge, 24, 0));
        TestTree tree;
        QVERIFY(tree.open_library(library_charger, true));
        QTreeWidgetItem *charge = top_item(tree, QStringLiteral("Заряд"));
        QTreeWidgetItem *discharge = top_item(tree, QStringLiteral("Разряд"));
        QCOMPARE(charge->text(1), QStringLiteral("24.0"));
        QCOMPARE(charge->text(2), QStringLiteral("0.1")); // no capacity typed: the current rate
        QCOMPARE(discharge->text(1), QStringLiteral("1.0"));
        QCOMPARE(discharge->text(2), QStringLiteral("0.2"));
        QVERIFY(tree.is_column_editable(tree.indexFromItem(charge, 1)));
        QVERIFY(!tree.is_column_editable(tree.indexFromItem(charge, 0)));
    }

    void typedValues_areStoredWhenTheLibraryCloses_andZeroClearsTheCell()
    {
        TestTree tree;
        QVERIFY(tree.open_library(library_charger, true));
        QTreeWidgetItem *item = top_item(tree, QStringLiteral("Разряд"));
        QSignalSpy selected(&tree, &Tree::method_selected);
        // Setting the text from code takes the same path as typing. The spaces are ignored, the
        // value becomes 0 and the cell is emptied.
        item->setText(1, QStringLiteral(" 0 "));
        item->setText(2, QStringLiteral("55.5"));
        // Two edits give exactly two signals, so emptying the voltage cell does not announce a
        // further change.
        QCOMPARE(selected.count(), 2);
        QCOMPARE(item->text(1), QString());
        QCOMPARE(item->data(0, Tree::role_user_volt).toDouble(), 0.0);
        QCOMPARE(item->data(0, Tree::role_edited).toInt(), 1);
        // A capacity of 55.5 alone is not enough: with the voltage at 0 the method does not count
        // as having both values.
        QVERIFY(!tree.has_volt_cap(item));

        // Closing writes the edited rows. The query below opens the library anew and reads what
        // was stored, not what the tree holds.
        tree.close_library();
        QCOMPARE(column(method_library(library_charger),
                     QStringLiteral("SELECT n_user_volt || '/' || n_user_capacity FROM t_method WHERE id = %1")
                         .arg(ids.discharge.toInt())),
            QStringList { QStringLiteral("0.0/55.5") });

        QVERIFY(tree.open_library(library_charger, true));
        item = top_item(tree, QStringLiteral("Разряд"));
        // The stored voltage of 0 reads back as not typed, so the cell shows the rate 1.0 again.
        // The edited mark is 0 because nothing has changed since loading.
        QCOMPARE(item->text(1), QStringLiteral("1.0"));
        QCOMPARE(item->text(2), QStringLiteral("55.5"));
        QCOMPARE(item->data(0, Tree::role_edited).toInt(), 0);
    }

    void failedStore_keepsEveryEditedMark()
    {
        TestTree tree;
        QVERIFY(tree.open_library(library_charger, true));
        top_item(tree, QStringLiteral("Заряд"))->setText(1, QStringLiteral("12"));
        top_item(tree, QStringLiteral("Разряд"))->setText(1, QStringLiteral("24"));
        QSqlQuery q(method_library(library_charger));
        // The trigger refuses only the row with 24 V, while the row with 12 V could be written on
        // its own. The store has to be all or nothing.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON t_method WHEN NEW.n_user_volt = 24 "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        tree.store_user_values();
        // Both marks stay, including that of the row which was not refused, so a later store still
        // knows about both edits.
        QCOMPARE(top_item(tree, QStringLiteral("Заряд"))->data(0, Tree::role_edited).toInt(), 1);
        QCOMPARE(top_item(tree, QStringLiteral("Разряд"))->data(0, Tree::role_edited).toInt(), 1);
        // No typed voltage remains in the table, so the 12 V update did not survive the failure of
        // the other one.
        QCOMPARE(count_rows(method_library(library_charger), QStringLiteral("t_method"),
                     QStringLiteral("n_user_volt IS NOT NULL")),
            0);
    }

    void voltageEditor_echoesIntoTheCellAsItChanges()
    {
        TestTree tree;
        QVERIFY(tree.open_library(library_charger, true));
        QTreeWidgetItem *item = top_item(tree, QStringLiteral("Заряд"));
        tree.setCurrentItem(item, 1);
        mtree_item_delegate delegate(&tree);
        QWidget parent;
        const QModelIndex index = tree.indexFromItem(item, 1);
        // The editor is declared after its parent widget and so is destroyed first. In the reverse
        // order the parent would delete it and the pointer would delete it again.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
        auto *box = qobject_cast<QDoubleSpinBox *>(editor.get());
        QVERIFY(box);
        QCOMPARE(box->maximum(), 1000.0);
        QCOMPARE(box->decimals(), 1);
        // The decimal point is a dot whatever the system locale, matching the cell texts such as
        // "13.5".
        QCOMPARE(box->locale().decimalPoint(), QLatin1Char('.'));
        delegate.setEditorData(box, index);
        QCOMPARE(box->value(), 1.0);
        // The cell follows at once, without setModelData being called, so the typed value is in
        // the item before the editor closes.
        box->setValue(13.5);
        QCOMPARE(item->text(1), QStringLiteral("13.5"));
        QCOMPARE(item->data(0, Tree::role_user_volt).toDouble(), 13.5);

        QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), tree.indexFromItem(item, 0)));
    }

    void tab_movesBetweenTheEditableCellsOfARow_data()
    {
        QTest::addColumn<bool>("allMethods");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("voltage to capacity") << true << 1 << 2;
        QTest::newRow("capacity back to voltage") << true << 2 << 1;
        QTest::newRow("name to voltage") << true << 0 << 1;
        // In the tree of types no cell can be edited, so the search for a next cell must end and
        // return the starting column.
        QTest::newRow("nothing editable: stays") << false << 1 << 1;
    }
    void tab_movesBetweenTheEditableCellsOfARow()
    {
        QFETCH(bool, allMethods);
        QFETCH(int, from);
        TestTree tree;
        QVERIFY(tree.open_library(library_charger, allMethods));
        // The second row is used, so a jump to another row in either direction would be noticed by
        // the row check below.
        QTreeWidgetItem *item = tree.topLevelItem(1);
        tree.setCurrentItem(item, from);
        const QModelIndex next = tree.next();
        QCOMPARE(next.row(), tree.indexFromItem(item, 0).row());
        // QTEST compares with the "to" column of the current data row, which is why that column is
        // not fetched above.
        QTEST(next.column(), "to");
    }

    void cellValue_fallsBackToTheParentChain()
    {
        TestTree tree;
        QTreeWidgetItem *model = open_model(tree);
        QTreeWidgetItem *method = child_item(model, QStringLiteral("Заряд"));
        // The method item has an empty voltage cell here, so 12 V and the capacity of 60 come from
        // the model above it.
        QCOMPARE(tree.cell_value(method, 1), 12.0);
        QCOMPARE(tree.cell_value(method, 2), 60.0);
        QVERIFY(tree.has_volt_cap(method));
        QCOMPARE(tree.cell_value(nullptr, 1), 0.0);
        // The search starts at one method and finds its sibling, so it is not limited to the
        // starting item and its children.
        QCOMPARE(tree.find_item(method, ids.discharge), child_item(model, QStringLiteral("Разряд")));
        QCOMPARE(tree.find_item(model, 999), nullptr);
    }

    void anotherTreeClosing_leavesThisOneWorking()
    {
        TestTree tree;
        QTreeWidgetItem *model = open_model(tree);
        {
            // The inner scope destroys the second tree while the first one still has the same
            // library open.
            TestTree other;
            QVERIFY(other.open_library(library_charger, true));
        }
        // Collapsing and expanding forces a new query. It would fail if the second tree had taken
        // the library connection down with it.
        model->setExpanded(false);
        model->setExpanded(true);
        QCOMPARE(child_texts(model), (QStringList { "Заряд", "Разряд" }));
    }

    void notALibrary_leavesTheTreeEmptyAndSaysWhy()
    {
        QVERIFY(folder->create_working(library_source));
        // The library is released before its file is overwritten, so the tree opens the new bytes
        // instead of going on with a connection to the old file.
        release_method_library(library_charger);
        QVERIFY(LibraryFolder::write(library_working_path(library_charger), QByteArray(4096, 'x')));
        qInstallMessageHandler(capture);
        TestTree tree;
        // The result is not checked: SQLite may accept the file on opening and report bad content
        // only at the first query, here the one that reads the types.
        tree.open_library(library_charger, false);
        QCOMPARE(tree.topLevelItemCount(), 0);
        QVERIFY(tree.error().isValid());
        const QString log = debug_lines.join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QLatin1String("void TavoMethodsTree::read_types()")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("not a database")), qPrintable(log));

        // A failure in one kind of library does not carry over to a tree on the other kind, whose
        // third column also has a different heading.
        TestTree source;
        QVERIFY(source.open_library(library_source, false));
        QCOMPARE(source.headerItem()->text(2), QStringLiteral("Ток"));
        QVERIFY(!source.error().isValid());
    }

    void importWhileOpen_reloadsTheTreeFromTheNewFile()
    {
        const QString incoming = folder->file(QStringLiteral("other.db3"));
        QVERIFY(LibraryFolder::create_empty(incoming));
        {
            // The handle and the query must be gone before removeDatabase is called, otherwise Qt
            // warns that the connection is still in use. The inner scope ensures this.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(incoming);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('Новый')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));

        TestTree tree;
        QVERIFY(tree.open_library(library_charger, false));
        // The tree is not told to reload here. The import alone must make it drop the old types
        // and read the new file.
        QVERIFY(import_library(library_charger, incoming));
        QCOMPARE(top_texts(tree), QStringList { "Новый" });
        QVERIFY(tree.database().isOpen());
    }
};

// This defines main with a QApplication, which the widgets need, so these tests form an executable
// of their own.
QTEST_MAIN(tst_methodstree)
#include "tst_methodstree.moc"
