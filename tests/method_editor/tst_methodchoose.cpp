// The method choice dialog, offscreen: by battery model on the shipped
// library, and from all methods with a typed battery.
#include "devicecodec.h"
#include "fixturelibrary.h"
#include "methodname.h"
#include "tavomethodchoose.h"
#include "tavomethodstree.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTextCodec>

using namespace tavo;

namespace {

// Expands the item before looking, because a model's methods leave the tree when it is collapsed
// and must be there to be found. The item must not be null; a missing child gives null.
QTreeWidgetItem *find_child(QTreeWidgetItem *item, const QString &text)
{
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Without the recursive flag findItems() looks at top-level rows only, here by the exact text of
// column 0.
QTreeWidgetItem *find_top(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Qt Test calls init() and cleanup() around every test and every data row, so each starts with a
// new LibraryFolder. Tests that call create_working() and build_fixture() run on the small
// fixture; the others that load methods use the shipped library.
class tst_methodchoose : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;

private slots:
    void init() { folder = std::make_unique<LibraryFolder>(); }
    void cleanup() { folder.reset(); }

    void byModel_choosesAShippedMethodForThatBattery()
    {
        TavoMethodChoose dialog;
        const Ui::TavoMethodChoose &ui = dialog.form();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Выбор метода"));
        dialog.set_kind(library_charger);
        dialog.begin_choice(false);
        // The dialog is never shown in this test, so isVisible() would be false for every widget;
        // isHidden() tells whether this one was hidden explicitly.
        QVERIFY(ui.gbVC->isHidden());
        QVERIFY(!ui.bOk->isEnabled());
        QCOMPARE(ui.methods->topLevelItemCount(), 4);

        QTreeWidgetItem *model
            = find_child(find_top(ui.methods, QStringLiteral("Автомобильные")), QStringLiteral("6СТ-60"));
        QVERIFY(model);
        const QString name = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        QTreeWidgetItem *method = find_child(model, name);
        QVERIFY(method);
        ui.methods->setCurrentItem(method);
        QVERIFY(ui.bOk->isEnabled());
        QVERIFY(ui.labelWarning->isHidden());
        // Six cells at 2.40 V give 14.40 V, and 0.1 of 60 A·h gives the 6.00 A checked next. The
        // escape is the Cyrillic letter for volts, which looks just like a Latin B.
        QCOMPARE(ui.method_minmax->form().Umax->text(), QStringLiteral("Max U  14.40 \u0412"));
        QCOMPARE(ui.method_minmax->form().UmaxI->text(), QStringLiteral("при I =  6.00 A"));

        method_full_t chosen;
        QString model_name;
        QVERIFY(dialog.get_selected_method(chosen, device_codec(), &model_name));
        QCOMPARE(model_name, QStringLiteral("6СТ-60"));
        // The method carries the model's name joined with its own, cut to name_size characters, so
        // the expected text is cut the same way.
        QCOMPARE(method_name(chosen.method), model_method_name(model_name, name).left(method_t::name_size));
        // QCOMPARE needs both sides to be of one type, hence the casts of the fields.
        QCOMPARE(double(chosen.method.voltage), 12.0);
        QCOMPARE(double(chosen.method.capacity), 60.0);
        QCOMPARE(double(chosen.method.current), 6.0);
        // The count kept in the method and the length of the stage list are separate values and
        // must agree.
        QCOMPARE(int(chosen.method.stages_count), 3);
        QCOMPARE(int(chosen.stages.size()), 3);

        // A model row is not a method: moving the selection to it must withdraw the choice, both
        // on the button and in get_selected_method().
        ui.methods->setCurrentItem(model);
        QVERIFY(!ui.bOk->isEnabled());
        QVERIFY(!dialog.get_selected_method(chosen));
    }

    void byModel_aModelWithoutCapacityCannotBeChosen()
    {
        QVERIFY(folder->create_working(library_charger));
        FixtureIds ids;
        QVERIFY(build_fixture(ids));
        // Writes the model again under the id the fixture got for it, now with a capacity of 0.
        // Currents are rates of the capacity, so 0.1 of nothing leaves no current to charge with.
        QVERIFY(write_model(method_library(library_charger), ids.type_b, ids.model_24, QStringLiteral("М-24"), 24, 0));

        TavoMethodChoose dialog;
        dialog.begin_choice(false);
        QTreeWidget *tree = dialog.form().methods;
        QTreeWidgetItem *method = find_child(
            find_child(find_top(tree, QStringLiteral("Тип Б")), QStringLiteral("М-24")), QStringLiteral("Заряд"));
        QVERIFY(method);
        tree->setCurrentItem(method);
        QVERIFY(!dialog.form().bOk->isEnabled());
    }

    void allMethods_typedCapacityHidesTheWarningAndIsStored()
    {
        QVERIFY(folder->create_working(library_charger));
        FixtureIds ids;
        QVERIFY(build_fixture(ids));
        {
            // This dialog has a block of its own, so it is gone before the stored values are read
            // and the second dialog is made.
            TavoMethodChoose dialog;
            const Ui::TavoMethodChoose &ui = dialog.form();
            dialog.begin_choice(true);
            QVERIFY(!ui.gbVC->isHidden());
            QTreeWidgetItem *item = find_top(ui.methods, QStringLiteral("Разряд"));
            ui.methods->setCurrentItem(item);
            // No battery given for this method yet: its rates are no battery to send it for.
            QVERIFY(!ui.labelWarning->isHidden());
            QVERIFY(!ui.bOk->isEnabled());
            QCOMPARE(ui.doubleSpinBoxVolt->value(), 0.0);
            QCOMPARE(ui.doubleSpinBoxCap->value(), 0.0);
            // The limits stay at dashes until both voltage and capacity are given.
            QCOMPARE(ui.method_minmax->form().Imax->text(), QStringLiteral("--"));

            ui.doubleSpinBoxVolt->setValue(24);
            // A voltage alone is not enough: the warning stays and the button remains disabled
            // until the capacity is typed too.
            QVERIFY(!ui.labelWarning->isHidden());
            QVERIFY(!ui.bOk->isEnabled());
            ui.doubleSpinBoxCap->setValue(75);
            QVERIFY(ui.labelWarning->isHidden());
            QVERIFY(ui.bOk->isEnabled());
            // The typed battery also shows in the method's row, voltage in column 1 and capacity
            // in column 2, with one decimal.
            QCOMPARE(item->text(1), QStringLiteral("24.0"));
            QCOMPARE(item->text(2), QStringLiteral("75.0"));
            // "Разряд": one discharge stage at 0.9 U and 1.0 I; current rate 0.2.
            QCOMPARE(ui.method_minmax->form().Imax->text(), QStringLiteral("Max I 15.00 A"));
            // 0.9 of 24 V is 21.60 V; the 15.00 A above is 75 A·h times the method's rate 0.2
            // times the stage's 1.0.
            QCOMPARE(ui.method_minmax->form().ImaxU->text(), QStringLiteral("при U =  21.60 \u0412"));

            method_full_t chosen;
            QVERIFY(dialog.get_selected_method(chosen, device_codec()));
            QCOMPARE(double(chosen.method.capacity), 75.0);
            // Chosen from all methods, the method keeps its bare name, with no model name joined
            // to it.
            QCOMPARE(method_name(chosen.method), QStringLiteral("Разряд"));
        }
        // Both columns are joined into one string, so a single comparison checks the pair.
        QCOMPARE(column(method_library(library_charger),
                     QStringLiteral("SELECT n_user_volt || '/' || n_user_capacity FROM t_method WHERE id = %1")
                         .arg(ids.discharge.toInt())),
            QStringList { QStringLiteral("24.0/75.0") });

        // The next choice finds the battery stored with the method and may take it at once.
        TavoMethodChoose again;
        const Ui::TavoMethodChoose &ui = again.form();
        again.begin_choice(true);
        ui.methods->setCurrentItem(find_top(ui.methods, QStringLiteral("Разряд")));
        QVERIFY(ui.bOk->isEnabled());
        QVERIFY(ui.labelWarning->isHidden());
        QCOMPARE(ui.doubleSpinBoxVolt->value(), 24.0);
        QCOMPARE(ui.doubleSpinBoxCap->value(), 75.0);
        // Taking a value away withdraws the choice.
        ui.doubleSpinBoxCap->setValue(0);
        QVERIFY(!ui.bOk->isEnabled());
        QVERIFY(!ui.labelWarning->isHidden());
    }

    // The method that was selected goes with its model's collapse (or the whole tree with a reload): nothing
    // selected may stay on offer.
    void selectedMethodGone_clearsTheChoice_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("model collapsed") << false;
        QTest::newRow("tree reloaded") << true;
    }
    void selectedMethodGone_clearsTheChoice()
    {
        QFETCH(bool, reload);
        TavoMethodChoose dialog;
        const Ui::TavoMethodChoose &ui = dialog.form();
        dialog.set_kind(library_charger);
        dialog.begin_choice(false);
        QTreeWidgetItem *model
            = find_child(find_top(ui.methods, QStringLiteral("Автомобильные")), QStringLiteral("6СТ-60"));
        QVERIFY(model);
        QTreeWidgetItem *method = find_child(model, QStringLiteral("Заряд IU 0,1C до 2,40 В/эл"));
        QVERIFY(method);
        ui.methods->setCurrentItem(method);
        // The choice must be on offer first, or the checks after the row is gone would prove
        // nothing.
        QVERIFY(ui.bOk->isEnabled());

        // From here on the method item must not be touched, as it goes with the collapse or the
        // reload; after a reload the model item is gone as well.
        if (reload)
            dialog.reopen(true);
        else
            model->setExpanded(false);
        QVERIFY(!ui.bOk->isEnabled());
        QCOMPARE(ui.method_minmax->form().Umax->text(), QStringLiteral("--"));
        method_full_t chosen;
        QVERIFY(!dialog.get_selected_method(chosen));
        // Typing a battery now reaches no row.
        ui.doubleSpinBoxVolt->setValue(48);
    }

    // The dialog runs over the whole screen even where no window manager carries out a maximise request, and
    // its method list takes the height the limits and the buttons leave.
    void layout_givesTheListTheScreensHeight()
    {
        QFile sheet(QStringLiteral(":/celvane.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));

        TavoMethodChoose dialog;
        dialog.set_kind(library_charger);
        dialog.begin_choice(true);
        QRect shown;
        QList<int> heights; // limits view, battery boxes: as shown, then as they need
        // exec() blocks until the dialog closes, so the sizes are taken from inside its event
        // loop, once it is on screen; reject() then ends exec(). The captured locals outlive that
        // loop.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.geometry();
            const Ui::TavoMethodChoose &ui = dialog.form();
            heights = { ui.groupBox_5->height(), ui.gbVC->height() };
            heights << ui.groupBox_5->sizeHint().height() << ui.gbVC->sizeHint().height();
            dialog.reject();
        });
        dialog.exec();
        // The style sheet belongs to the whole application. It is taken off before the checks,
        // because a failing check returns from the function at once and would leave it on for
        // later tests.
        qApp->setStyleSheet(QString());
        const QRect screen = dialog.screen()->availableGeometry();
        // Nine tenths is enough, so a small loss of height is allowed: on a screen 800 high the
        // dialog must reach 720.
        QVERIFY2(shown.height() >= screen.height() * 9 / 10,
            qPrintable(QStringLiteral("dialog %1 of %2").arg(shown.height()).arg(screen.height())));
        // Both boxes must be exactly as high as they ask to be, which leaves all the spare height
        // to the method list.
        QCOMPARE(heights.mid(0, 2), heights.mid(2, 2));
    }

    // With the station's default look (24 px bold, its style sheet) the dialog, battery boxes shown or not, fits a
    // 1366x768 screen less a panel: its right edge and the buttons are not cut off. A wide screen keeps the limits
    // under the list, and a narrow one given back restores that.
    void layout_fitsTheScreen_data()
    {
        QTest::addColumn<bool>("all_methods");
        QTest::addColumn<int>("width");
        // Whether the limits are expected beside the method list; false means under it.
        QTest::addColumn<bool>("beside_list");
        QTest::newRow("by model, 1366") << false << 1366 << true;
        QTest::newRow("all methods, 1366") << true << 1366 << true;
        QTest::newRow("by model, 1920") << false << 1920 << false;
        QTest::newRow("all methods, 1920") << true << 1920 << false;
    }
    void layout_fitsTheScreen()
    {
        QFETCH(bool, all_methods);
        QFETCH(int, width);
        QFETCH(bool, beside_list);
        QFile sheet(QStringLiteral(":/celvane.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // The font is set for the whole application, so the old one is kept to be put back.
        const QFont before = QApplication::font();
        QFont station = before;
        station.setPixelSize(24);
        station.setWeight(QFont::Bold);
        QApplication::setFont(station);
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Results are collected here and checked only after the dialog is gone and the font and
        // style sheet are restored, so a failed check cannot disturb the tests that follow.
        QList<QSize> needed;
        bool beside = false;
        bool back_under = false;
        {
            TavoMethodChoose dialog;
            dialog.set_kind(library_charger);
            dialog.begin_choice(all_methods);
            // The width is handed over directly, so the outcome does not hang on the size of the
            // screen the test runs on.
            dialog.fit_width(width);
            beside = dialog.limits_beside_list();
            // The layout's need and any minimum set on the dialog itself both bind, so the larger
            // is taken for width and for height.
            needed << dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
            // The same dialog is then given a wide screen, to show that the narrow arrangement is
            // undone and not just avoided in a new dialog.
            dialog.fit_width(1920);
            back_under = !dialog.limits_beside_list();
            needed << dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
        }
        qApp->setStyleSheet(QString());
        QApplication::setFont(before);
        QCOMPARE(beside, beside_list);
        QVERIFY(back_under);
        // 48 pixels are set aside for the panel, which leaves 720 of the 768. The height limit
        // holds for the 1920 rows too.
        QVERIFY2(needed[0].width() <= width && needed[0].height() <= 768 - 48,
            qPrintable(QStringLiteral("needs %1x%2").arg(needed[0].width()).arg(needed[0].height())));
        QVERIFY2(needed[1].width() <= 1920, qPrintable(QStringLiteral("needs %1").arg(needed[1].width())));
    }
};

// Creates the QApplication that widgets need before any test runs. The moc file is included after
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_methodchoose)
#include "tst_methodchoose.moc"
