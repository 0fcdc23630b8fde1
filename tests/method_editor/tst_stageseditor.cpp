// The stages editor over a real library file, offscreen: loading, the
// absolute values on screen against the rates in the record, stage list
// edits, the duration limit, and saves that either store all or nothing.
#include "findwidget.h"
#include "fixturelibrary.h"
#include "methodqueries.h"
#include "stageunits.h"
#include "tavomethodstree.h"
#include "tavostageseditor.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace tavo;

namespace {

// Under a stage row the children hold a label in column 1 and its value in column 2. The stage row
// itself uses the same columns for its type and its comment.
QStringList detail_labels(QTreeWidgetItem *row)
{
    QStringList labels;
    for (int i = 0; i < row->childCount(); ++i)
        labels << row->child(i)->text(1);
    return labels;
}

// Goes through the same children in the same order as detail_labels, so equal indexes in the two
// lists belong together.
QStringList detail_values(QTreeWidgetItem *row)
{
    QStringList values;
    for (int i = 0; i < row->childCount(); ++i)
        values << row->child(i)->text(2);
    return values;
}

} // namespace

// The tests work the widgets by object name as an operator would, then compare up to three places:
// what the screen shows, the record from edited_method, and the rows in t_method and t_stage. Each
// test gets its own folder, library, tree and editor from init, so none sees the rows of another.
class tst_stageseditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;
    // Row ids of the fixture methods, filled by build_fixture; the tests use them instead of fixed
    // numbers.
    FixtureIds ids;
    // The editor gets a bare pointer to this tree, so the tree has to outlive it. The member order
    // ensures that too, since members are destroyed in reverse.
    std::unique_ptr<TavoMethodsTree> tree;
    std::unique_ptr<TavoStagesEditor> editor;

    QTreeWidget *list() { return widget<QTreeWidget>(editor.get(), "stages_list"); }
    // Asked for anew on each use, so no handle is left over when the folder is removed.
    QSqlDatabase db() { return method_library(library_charger); }

    // The editor on a method for a battery, as the method editor opens it.
    void open(const QVariant &id, double volts, double capacity)
    {
        // The battery comes first, because the record holds rates and the editor needs a base to
        // show volts and amperes. An invalid id leaves a new, empty method for that battery.
        editor->set_voltage(volts, false);
        editor->set_capacity(capacity, false);
        editor->set_method_id(id);
    }

private slots:
    // The working file must exist before the fixture rows go in, and the rows before the tree
    // opens the library. When a check fails here, Qt Test does not run the test function itself.
    void init()
    {
        folder = std::make_unique<LibraryFolder>();
        QVERIFY(folder->create_working(library_charger));
        ids = FixtureIds();
        QVERIFY(build_fixture(ids));
        tree = std::make_unique<TavoMethodsTree>();
        QVERIFY(tree->open_library(library_charger, false));
        editor = std::make_unique<TavoStagesEditor>();
        editor->set_tree(tree.get());
    }
    // Taken down in the reverse order of init: the editor before the tree it points to, and the
    // library file last, when nothing shows it any more.
    void cleanup()
    {
        editor.reset();
        tree.reset();
        folder.reset();
    }

    void load_showsHeaderAndStagesInAbsoluteUnits()
    {
        open(ids.charge, 12, 60);
        QCOMPARE(widget<QLineEdit>(editor.get(), "ed_method_name")->text(), QStringLiteral("Заряд"));
        QCOMPARE(widget<QLineEdit>(editor.get(), "edMethodTime")->text(), QStringLiteral("001:01:01"));
        QCOMPARE(widget<QSpinBox>(editor.get(), "sbMCycleCount")->value(), 2);
        // The fixture method runs at a tenth of the capacity: 60 A·h gives 6 A, and the percent
        // field shows 10.
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edMMaxCurrent")->value(), 6.0);
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edCapPercent")->value(), 10.0);

        QTreeWidget *stages = list();
        QCOMPARE(stages->topLevelItemCount(), 3);
        QStringList order;
        for (int i = 0; i < 3; ++i)
            order << stages->topLevelItem(i)->text(0) + " " + stages->topLevelItem(i)->text(1);
        QCOMPARE(order, (QStringList { "1 Заряд", "2 Разряд", "3 Пауза" }));
        // A voltage rate of 1.2 on a 12 V battery gives 14.40 V. The stage ends by time only, so
        // that is its one further row.
        QCOMPARE(detail_values(stages->topLevelItem(0)),
            (QStringList { "U=14.40 В, I=6.00 А", "00:00:10" }));
        // The first stage is current and shown.
        QCOMPARE(stages->currentItem(), stages->topLevelItem(0));
        QVERIFY(widget<QToolButton>(editor.get(), "tbCharge")->isChecked());
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edChargeVoltage")->value(), 14.4);
        // Fields of the other direction are disabled for a charge stage. In the same way the value
        // of an end condition stays disabled until its box is ticked, as with the finish current
        // below.
        QVERIFY(!widget<QDoubleSpinBox>(editor.get(), "edDischargeVoltage")->isEnabled());
        QVERIFY(widget<QCheckBox>(editor.get(), "cbFinishTime")->isChecked());
        QCOMPARE(widget<QSpinBox>(editor.get(), "sbFinishSecunds")->value(), 10);
        QVERIFY(!widget<QDoubleSpinBox>(editor.get(), "sbFinishCurrent")->isEnabled());
    }

    void unknownMethod_startsEmptyForTheBattery()
    {
        open(QVariant(), 24, 40);
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(editor->form_voltage(), 24.0);
        QCOMPARE(editor->form_capacity(), 40.0);
        QCOMPARE(double(editor->edited_method().method.voltage), 24.0);
        // A new method runs at 1 C until told otherwise.
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edMMaxCurrent")->value(), 40.0);
        // 1 C on 40 A·h is 40 A, which is 100 percent of the capacity.
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edCapPercent")->value(), 100.0);
        // With no stages there is nothing to remove and nothing to end, so both the button and the
        // whole finish group are off.
        QVERIFY(!widget<QToolButton>(editor.get(), "tbStageRemove")->isEnabled());
        QVERIFY(!widget<QWidget>(editor.get(), "stage_finish")->isEnabled());
    }

    void impulseStage_detailRowsInOrder()
    {
        // 10 V and 20 A·h keep the rates easy to check by hand in the comparisons at the end.
        open(QVariant(), 10, 20);
        widget<QToolButton>(editor.get(), "tbStageAdd")->click();
        widget<QToolButton>(editor.get(), "tbImpulse")->click();
        widget<QDoubleSpinBox>(editor.get(), "edChargeVoltage")->setValue(12.5);
        widget<QDoubleSpinBox>(editor.get(), "edChargeCurrent")->setValue(2);
        widget<QSpinBox>(editor.get(), "sbChargeTime")->setValue(5);
        widget<QDoubleSpinBox>(editor.get(), "edDischargeVoltage")->setValue(9);
        widget<QDoubleSpinBox>(editor.get(), "edDischargeCurrent")->setValue(1);
        widget<QSpinBox>(editor.get(), "sbDischargeTime")->setValue(3);
        // The three end conditions are ticked as capacity, temperature, time, on purpose not in
        // the order in which the rows are expected.
        widget<QCheckBox>(editor.get(), "cbFinishCapacity")->click();
        widget<QDoubleSpinBox>(editor.get(), "sbFinishCapacity")->setValue(18);
        widget<QCheckBox>(editor.get(), "cbFinishTemperature")->click();
        widget<QDoubleSpinBox>(editor.get(), "sbFinishTemperature")->setValue(45.5);
        widget<QCheckBox>(editor.get(), "cbFinishTime")->click();
        widget<QSpinBox>(editor.get(), "sbFinishHour")->setValue(2);

        QTreeWidgetItem *row = list()->topLevelItem(0);
        QCOMPARE(row->text(1), QStringLiteral("Импульс"));
        // The rows follow a fixed order of time, temperature, capacity, whatever order they were
        // ticked in. The space after "Время" is part of the label.
        QCOMPARE(detail_labels(row),
            (QStringList { "Заряд", "Время ", "Разряд", "Время ", "Завершение по времени", "Завершение T",
                "Завершение по емкости" }));
        QCOMPARE(detail_values(row),
            (QStringList { "U=12.50 В, I=2.00 А", "5 сек", "U=9.00 В, I=1.00 А", "3 сек", "02:00:00", "45.50 C",
                "18.00 А*Ч" }));
        const stage_t &s = editor->current_stage();
        QCOMPARE(int(s.type), int(stage_impulse));
        // Rates are stored in ten-thousandths: 12.5 V of 10 V is 1.25, stored as 12500, and 18 A·h
        // of 20 is 0.9, stored as 9000. The temperature does not depend on the battery and is kept
        // in hundredths, so 45.5 becomes 4550.
        QCOMPARE(int(s.ch_volt_rate), 12500);
        QCOMPARE(int(s.finish_capacity_rate), 9000);
        QCOMPARE(int(s.finish_temper), 4550);
        QCOMPARE(int(s.finish_flags), finish_by_time | finish_by_temperature | finish_by_capacity);
    }

    void voltageChange_movesTheShownValuesNotTheRates()
    {
        open(ids.charge, 12, 60);
        // A copy, not a reference, so it still holds the old rate after the voltage has changed.
        const stage_t before = editor->edited_method().stages.at(0);
        QSignalSpy changed(editor.get(), &TavoStagesEditor::method_changed);
        widget<QDoubleSpinBox>(editor.get(), "edVoltage")->setValue(24);
        // One signal for one edit, although the change refreshes several shown fields.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 0);
        // The rate of 1.2 stays and only its base changes: 1.2 of 12 V was 14.4, and of 24 V it is
        // 28.8. The current depends on the capacity and does not move.
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edChargeVoltage")->value(), 28.8);
        QCOMPARE(detail_values(list()->topLevelItem(0)).first(), QStringLiteral("U=28.80 В, I=6.00 А"));
        QCOMPARE(int(editor->edited_method().stages.at(0).ch_volt_rate), int(before.ch_volt_rate));
    }

    void capacityChange_keepsTheMethodsShareOfCapacity_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<double>("max_current");
        QTest::addColumn<double>("percent");
        // Both start at 60 A·h and go to 40. The stored method keeps its tenth, so 6 A becomes 4
        // A; the new one keeps its full share, so 60 A becomes 40 A.
        QTest::newRow("stored 0.1 C method") << true << 4.0 << 10.0;
        QTest::newRow("new method at 1 C") << false << 40.0 << 100.0;
    }
    void capacityChange_keepsTheMethodsShareOfCapacity()
    {
        QFETCH(bool, stored);
        QFETCH(double, max_current);
        QFETCH(double, percent);
        open(stored ? ids.charge : QVariant(), 12, 60);
        widget<QDoubleSpinBox>(editor.get(), "edCapacity")->setValue(40);
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edMMaxCurrent")->value(), max_current);
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edCapPercent")->value(), percent);
        // Zero is not applied: the bases stay.
        widget<QDoubleSpinBox>(editor.get(), "edCapacity")->setValue(0);
        // A rate over a zero capacity has no meaning, so the last good base of 40 has to remain in
        // the record.
        QCOMPARE(double(editor->edited_method().method.capacity), 40.0);
    }

    void durationField_neverStoresAWrappedHour_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        // Kept modulo 256, 300 hours would turn into 44 and 256 into 0, a far shorter run than was
        // typed. Beyond the limit the whole duration is held at 255:59:59, minutes and seconds
        // included.
        QTest::newRow("300 hours held at the limit") << "300:00:00" << 255 << 59 << 59 << "255:59:59";
        QTest::newRow("256 hours") << "256:00:00" << 255 << 59 << 59 << "255:59:59";
        QTest::newRow("the limit itself") << "255:59:59" << 255 << 59 << 59 << "255:59:59";
        // 75 minutes are stored as 1 hour 15 minutes, while the field keeps the text as typed,
        // since rewriting it is needed only when the value was held.
        QTest::newRow("minutes carry into hours") << "000:75:00" << 1 << 15 << 0 << "000:75:00";
        QTest::newRow("missing parts are zero") << "12" << 12 << 0 << 0 << "12";
    }
    void durationField_neverStoresAWrappedHour()
    {
        QFETCH(QString, typed);
        open(ids.charge, 12, 60);
        auto *time = widget<QLineEdit>(editor.get(), "edMethodTime");
        time->setInputMask(QString()); // type the raw text the mask would let through
        time->setText(typed);
        // setText alone does not emit textEdited, the signal that marks typing, so it is sent by
        // hand.
        emit time->textEdited(typed);
        const method_t &m = editor->edited_method().method;
        QTEST(int(m.hours), "hours");
        QTEST(int(m.minutes), "minutes");
        QTEST(int(m.seconds), "seconds");
        QTEST(time->text(), "shown");
    }

    void valuesBeyondTheField_areHeldAndShownAsStored()
    {
        open(ids.charge, 12, 60);
        auto *volts = widget<QDoubleSpinBox>(editor.get(), "edChargeVoltage");
        volts->setValue(100); // rate 8.33 does not fit
        // 100 V over 12 V is a rate of 8.3333, or 83333 in ten-thousandths, more than the 16-bit
        // limit of 65535. The rate is held there, and 6.5535 times 12 V is shown as 78.64, so
        // screen and record agree.
        QCOMPARE(int(editor->current_stage().ch_volt_rate), 0xFFFF);
        QCOMPARE(volts->value(), 78.64);
        widget<QCheckBox>(editor.get(), "cbFinishTemperature")->click();
        widget<QDoubleSpinBox>(editor.get(), "sbFinishTemperature")->setValue(900);
        // 900 degrees would be 90000 in hundredths, over the same limit, and is held as well.
        QCOMPARE(int(editor->current_stage().finish_temper), 0xFFFF);
    }

    void removeStage_data()
    {
        QTest::addColumn<QVariant>("method");
        QTest::addColumn<int>("remove_at");
        QTest::addColumn<int>("current_after");
        QTest::addColumn<int>("removed_ids");
        // The method column only tells stored from new: a valid value stands for the fixture
        // method, whose real id the test takes from ids. A current_after of -1 means no row is
        // selected, and removed_ids counts only stages that have a row in the database to delete.
        QTest::newRow("last of three stored") << QVariant(1) << 2 << 1 << 1;
        QTest::newRow("first of three stored") << QVariant(1) << 0 << 0 << 1;
        QTest::newRow("never saved") << QVariant() << 0 << -1 << 0;
    }
    void removeStage()
    {
        QFETCH(QVariant, method);
        QFETCH(int, remove_at);
        open(method.isValid() ? ids.charge : QVariant(), 12, 60);
        if (!method.isValid())
            widget<QToolButton>(editor.get(), "tbStageAdd")->click();
        const int before = list()->topLevelItemCount();
        // Remove acts on the current stage, so the row is selected first. After the last of three
        // goes, index 2, the selection falls to index 1; after the first goes, the next stage
        // takes index 0.
        list()->setCurrentItem(list()->topLevelItem(remove_at));
        QSignalSpy changed(editor.get(), &TavoStagesEditor::method_changed);
        widget<QToolButton>(editor.get(), "tbStageRemove")->click();
        QVERIFY(changed.count() >= 1);
        QCOMPARE(list()->topLevelItemCount(), before - 1);
        QTEST(list()->indexOfTopLevelItem(list()->currentItem()), "current_after");
        QTEST(int(editor->removed_stages().size()), "removed_ids");
        // Positions count from 1 without gaps after a removal, both in the first column and in the
        // record that is saved.
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            QCOMPARE(list()->topLevelItem(i)->text(0), QString::number(i + 1));
            QCOMPARE(int(editor->edited_method().stages.at(size_t(i)).pos), i + 1);
        }
        const bool any = list()->topLevelItemCount() > 0;
        // With the last stage gone there is no type to choose, so the group must be disabled.
        QCOMPARE(widget<QWidget>(editor.get(), "gbStageType")->isEnabled(), any);
    }

    void moveStage_swapsRecordsPositionsAndComments()
    {
        open(ids.charge, 12, 60);
        // The comment is written straight into the list row, as in-place editing would leave it,
        // so it has to travel with the row when the stages change places.
        list()->topLevelItem(0)->setText(2, QStringLiteral("первый"));
        list()->setCurrentItem(list()->topLevelItem(0));
        widget<QToolButton>(editor.get(), "tbStageMoveDown")->click();
        // The selection goes along with the moved stage, so pressing the button again would move
        // the same stage further.
        QCOMPARE(list()->currentItem(), list()->topLevelItem(1));
        QCOMPARE(list()->topLevelItem(1)->text(1), QStringLiteral("Заряд"));
        QCOMPARE(list()->topLevelItem(1)->text(2), QStringLiteral("первый"));
        QCOMPARE(int(editor->edited_method().stages.at(1).type), int(stage_charge));
        QCOMPARE(int(editor->edited_method().stages.at(1).pos), 2);
        QCOMPARE(int(editor->edited_method().stages.at(0).type), int(stage_discharge));
        QVERIFY(widget<QToolButton>(editor.get(), "tbStageMoveUp")->isEnabled());
    }

    void save_insertsOnceThenUpdates()
    {
        open(QVariant(), 12, 60);
        widget<QLineEdit>(editor.get(), "ed_method_name")->setText(QStringLiteral("Новый"));
        // Each stage gets its own comment and current, 6, 7 and 8 A, so stages saved in the wrong
        // order would show.
        for (int i = 0; i < 3; ++i) {
            widget<QToolButton>(editor.get(), "tbStageAdd")->click();
            widget<QToolButton>(editor.get(), "tbCharge")->click();
            widget<QDoubleSpinBox>(editor.get(), "edChargeCurrent")->setValue(6 + i);
            list()->currentItem()->setText(2, QStringLiteral("этап %1").arg(i + 1));
        }
        // Counted before saving, because the fixture has methods and stages of its own.
        const int methods = count_rows(db(), QStringLiteral("t_method"));
        const int stages = count_rows(db(), QStringLiteral("t_stage"));
        QVERIFY(editor->save(true, true));
        const QVariant id = editor->get_method_id();
        QVERIFY(id_present(id));
        QCOMPARE(count_rows(db(), QStringLiteral("t_method")), methods + 1);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(id.toInt())), 3);
        // The battery the method was written for is stored next to the rates, here 12 V and 60
        // A·h.
        QCOMPARE(column(db(), QStringLiteral("SELECT n_user_volt || '/' || n_user_capacity FROM t_method WHERE id = %1")
                                  .arg(id.toInt())),
            QStringList { "12.0/60.0" });
        QCOMPARE(column(db(),
                     QStringLiteral("SELECT st_descript FROM t_stage WHERE id_method = %1 ORDER BY n_pos").arg(id.toInt())),
            (QStringList { "этап 1", "этап 2", "этап 3" }));

        // The first save must have given the method and its stages their ids; without them this
        // one would insert a second method and six stages in all instead of three.
        QVERIFY(editor->save(true, true));
        QCOMPARE(count_rows(db(), QStringLiteral("t_method")), methods + 1);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage")), stages + 3);

        // Read back for another battery: the same share of capacity.
        open(id, 24, 100);
        QCOMPARE(widget<QDoubleSpinBox>(editor.get(), "edChargeCurrent")->value(), 10.0);
        QCOMPARE(list()->topLevelItem(1)->text(2), QStringLiteral("этап 2"));
    }

    void failedSave_leavesLibraryAsItWasAndTheNextSaveInsertsAgain()
    {
        open(QVariant(), 12, 60);
        widget<QLineEdit>(editor.get(), "ed_method_name")->setText(QStringLiteral("Сбойный"));
        for (int i = 0; i < 3; ++i)
            widget<QToolButton>(editor.get(), "tbStageAdd")->click();
        // Lets the method and two stages in and aborts the third, so the save breaks halfway with
        // rows already written inside its transaction.
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral(
            "CREATE TRIGGER third_stage BEFORE INSERT ON t_stage WHEN (SELECT count(*) FROM t_stage "
            "WHERE id_method = NEW.id_method) >= 2 BEGIN SELECT RAISE(ABORT, 'third stage'); END")));
        // Read after the trigger is created, since the trigger itself changes the file. Equal
        // bytes later mean that the save was rolled back completely.
        const QByteArray before = LibraryFolder::read(library_working_path(library_charger));

        QVERIFY(!editor->save(true, true));
        QCOMPARE(LibraryFolder::read(library_working_path(library_charger)), before);
        // The ids handed out during the failed save must be taken back, in the method and in each
        // stage. Left in place, they would make the next save update rows that do not exist.
        QVERIFY(!id_present(editor->get_method_id()));
        for (const stage_t &s : editor->edited_method().stages)
            QCOMPARE(int(s.id), 0);
        // No transaction may stay open after the failure, or the next save would be nested inside
        // it.
        QCOMPARE(trans_depth(db()), 0);

        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("DROP TRIGGER third_stage")));
        QVERIFY(editor->save(true, true));
        // Exactly one row: the second try inserted the method, and the first left nothing behind.
        QCOMPARE(count_rows(db(), QStringLiteral("t_method"), QStringLiteral("c_name = 'Сбойный'")), 1);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"),
                     QStringLiteral("id_method = %1").arg(editor->get_method_id().toInt())),
            3);
    }

    void detachForCopy_savesTheMethodAsNewRows()
    {
        open(ids.charge, 12, 60);
        // Cuts the loaded method loose from its rows, so the save below inserts new ones. The
        // original must keep its three stages, not hand them over to the copy.
        editor->detach_for_copy(0);
        editor->set_name(QStringLiteral("Заряд - КОПИЯ"));
        QVERIFY(editor->save(true, true));
        const QVariant copy = editor->get_method_id();
        QVERIFY(copy != ids.charge);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(copy.toInt())), 3);
        QCOMPARE(count_rows(db(), QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(ids.charge.toInt())),
            3);
    }

    void databaseOpen_namesTheTypeButtonsForTheKind()
    {
        // Opening another kind of library in the tree is enough: the attached editor changes its
        // button texts without a method being loaded.
        QVERIFY(tree->open_library(library_source, false));
        QCOMPARE(widget<QToolButton>(editor.get(), "tbCharge")->text(), QStringLiteral("Источник"));
        QCOMPARE(widget<QToolButton>(editor.get(), "tbDischarge")->text(), QStringLiteral("Нагрузка"));
    }
};

// As the class lives in this source file, its moc code has to be included here, after the
// declaration.
QTEST_MAIN(tst_stageseditor)
#include "tst_stageseditor.moc"
