// The method progress view: the stage tree with set points and finishing conditions, the highlight of the stage
// the channel reports, its placeholders and the details switch.
#include "controlbench.h"
#include "methodname.h"
#include "stagekinds.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidget>

using namespace tavo;
using namespace views_testing;

// Needed for stage_t to serve as a test data column and be fetched with QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, before the first use of the
// column.
Q_DECLARE_METATYPE(tavo::stage_t)

namespace {

stage_t make_stage(quint8 type, quint8 flags = 0)
{
    stage_t s;
    s.type = type;
    s.pos = 1;
    s.finish_flags = flags;
    return s;
}

// Flattens the child rows of a stage into "column 1|column 2" strings, for instance "Время|5 сек",
// so that one QCOMPARE checks their number, order and wording. Column 0 of the children is left
// out.
QStringList details_of(const QTreeWidgetItem *row)
{
    QStringList lines;
    for (int i = 0; i < row->childCount(); ++i)
        lines << row->child(i)->text(1) + QLatin1Char('|') + row->child(i)->text(2);
    return lines;
}

// True only if columns 1 and 2 are green on the item and on all its descendants. Column 0 is not
// examined, so painting the stage number or not makes no difference here.
bool lit(const QTreeWidgetItem *item)
{
    const auto is_green = [item](int column) { return item->background(column).color() == QColor(Qt::green); };
    if (!is_green(1) || !is_green(2))
        return false;
    for (int i = 0; i < item->childCount(); ++i) {
        if (!lit(item->child(i)))
            return false;
    }
    return true;
}

// Stricter than the negation of lit(): the brush must be absent altogether in columns 1 and 2, all
// the way down. A half-painted stage, or one left in another colour, fails both checks.
bool unlit(const QTreeWidgetItem *item)
{
    if (item->background(1).style() != Qt::NoBrush || item->background(2).style() != Qt::NoBrush)
        return false;
    for (int i = 0; i < item->childCount(); ++i) {
        if (!unlit(item->child(i)))
            return false;
    }
    return true;
}

} // namespace

// Each test installs a method on the bound channel of the bench, lets the module side report
// values where needed, and reads the result back from the view's widgets by object name.
class tst_methodbase : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> bench;

    QTreeWidget *tree() { return bench->pv<QTreeWidget>("tw_stages"); }
    QString text(const char *name) { return bench->pv<QLineEdit>(name)->text(); }

    // 12 V, 6 A, 60 A·h
    void install(
        std::vector<stage_t> stages, quint8 cycles = 2, quint8 hours = 0, quint8 minutes = 0, quint8 seconds = 0)
    {
        // These ratings are the base for the relative set points of the stages: rates are in
        // ten-thousandths of them, so the expected texts in the tables hold only for 12 V, 6 A and
        // 60 A·h.
        method_full_t m;
        m.method.voltage = 12.0;
        m.method.current = 6.0;
        m.method.capacity = 60.0;
        m.method.cycles = cycles;
        m.method.hours = hours;
        m.method.minutes = minutes;
        m.method.seconds = seconds;
        set_method_name(m.method, QStringLiteral("Проверка"));
        for (std::size_t i = 0; i < stages.size(); ++i)
            stages[i].pos = quint8(i + 1);
        // Stages were renumbered from 1 just above, overriding the pos that make_stage() gave
        // them. The vector is a by-value copy, so the caller's stages keep their own numbers.
        m.stages = std::move(stages);
        bench->conn->set_channel_method(bound_channel, m);
    }

    // Asks the connection for the name, so the tests compare the view with the engine's wording
    // rather than with a copy of it.
    QString type_name(int type) const { return bench->conn->stage_type_name(bound_channel, type); }

private slots:
    void initTestCase() { apply_program_stylesheet(); }
    void init()
    {
        // Qt Test calls init() and cleanup() around each data row, so a row starts with a new
        // bench and cannot see the method or the reports of the row before.
        bench = std::make_unique<ControlBench>();
        QVERIFY(bench->open());
    }
    void cleanup() { bench.reset(); }

    void stageRow_listsSetPointsAndFinishingConditions_data()
    {
        QTest::addColumn<stage_t>("stage");
        // Qt Test fills the table before it calls init(), when there is no bench to ask for a
        // stage name. The placeholders are therefore resolved in the test body.
        QTest::addColumn<QStringList>("lines"); // "<type>" stands for the named stage type

        stage_t charge = make_stage(stage_charge);
        // 12000 ten-thousandths of 12 V make 14.40 V, and 1000 ten-thousandths of 6 A make 0.60 A.
        charge.ch_volt_rate = 12000;
        charge.ch_cur_rate = 1000;
        QTest::newRow("charge") << charge << QStringList { "<1>|U=14.40 В, I=0.60 А" };

        stage_t discharge = make_stage(stage_discharge);
        // A rate below 10000 gives less than the rating: 0.875 × 12 V = 10.50 V, and 0.5 × 6 A =
        // 3.00 A.
        discharge.dis_volt_rate = 8750;
        discharge.dis_cur_rate = 5000;
        QTest::newRow("discharge") << discharge << QStringList { "<2>|U=10.50 В, I=3.00 А" };

        stage_t impulse = make_stage(stage_impulse);
        impulse.ch_volt_rate = 10000;
        impulse.ch_cur_rate = 10000;
        // The two durations differ, as do the set points, so swapped halves would show up in the
        // comparison. Each time line must follow directly after its own half.
        impulse.ch_duration = 5;
        impulse.dis_volt_rate = 5000;
        impulse.dis_cur_rate = 2500;
        impulse.dis_duration = 2;
        QTest::newRow("impulse shows both halves, each with its time")
            << impulse
            << QStringList { "<1>|U=12.00 В, I=6.00 А", "Время|5 сек", "<2>|U=6.00 В, I=1.50 А", "Время|2 сек" };

        QTest::newRow("pause has no set points") << make_stage(stage_pause) << QStringList {};

        // A pause adds no set point lines, so the rows listed are the finishing conditions alone:
        // seven flag bits, seven lines.
        stage_t all = make_stage(stage_pause, 0x7F);
        all.finish_hours = 1;
        all.finish_minutes = 5;
        all.finish_seconds = 9;
        // Worked out: 0.05 × 6 A = 0.30 A.
        all.finish_current_rate = 500; // of 6 A
        all.finish_voltage_rate = 12500; // of 12 V
        // 0.001 × 12 V is 0.012 V, which two decimals show as 0.01 В.
        all.finish_delta_volt_rate = 10; // of 12 V
        // The cell voltage and the temperature are absolute, not shares of a rating: 245 reads
        // 2.45 В and 4550 reads 45.50 C whatever the battery.
        all.finish_cell_volt = 245; // hundredths
        all.finish_temper = 4550; // hundredths
        all.finish_capacity_rate = 8000; // of 60 A·h
        QTest::newRow("every finishing condition, time first and capacity last")
            << all
            << QStringList { "Завершение по времени|01:05:09", "Завершение по I|0.30 А", "Завершение по U|15.00 В",
                   "Завершение по ΔU|0.01 В", "Завершение по U-элемента|2.45 В", "Завершение T|45.50 C",
                   "Завершение по емкости|48.00 А*Ч" };
    }
    void stageRow_listsSetPointsAndFinishingConditions()
    {
        QFETCH(stage_t, stage);
        QFETCH(QStringList, lines);
        // The reference makes the replacement change the fetched list itself, which is compared
        // below. Lines without a placeholder stay as they are.
        for (QString &line : lines) {
            line.replace(QStringLiteral("<1>"), type_name(stage_charge));
            line.replace(QStringLiteral("<2>"), type_name(stage_discharge));
        }

        install({ stage });
        QCOMPARE(tree()->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = tree()->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("1"));
        // Besides the text in column 0, the row carries its stage number as an integer under
        // Qt::UserRole.
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), 1);
        QCOMPARE(row->text(1), type_name(stage.type));
        QCOMPARE(details_of(row), lines);
    }

    void highlight_followsTheReportedStage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("shown");
        // Rows count from 0 and stages from 1, so stage 3 lights row 2. Numbers outside 1 to 3
        // match no row of the three-stage method installed by the test.
        QTest::addColumn<int>("litRow"); // -1: none
        // The shown number is padded with a blank to two characters, and 100 simply takes three.
        QTest::newRow("first") << 1 << " 1" << 0;
        QTest::newRow("last") << 3 << " 3" << 2;
        QTest::newRow("none running") << 0 << " 0" << -1;
        QTest::newRow("beyond the method") << 4 << " 4" << -1;
        QTest::newRow("three digits") << 100 << "100" << -1;
    }
    void highlight_followsTheReportedStage()
    {
        QFETCH(int, stage);
        QFETCH(QString, shown);
        QFETCH(int, litRow);

        // The finishing conditions give the rows children, so lit() and unlit() also check that
        // the highlight reaches the detail lines.
        stage_t charge = make_stage(stage_charge, finish_by_time | finish_by_voltage);
        install({ charge, make_stage(stage_discharge, finish_by_current), make_stage(stage_pause, finish_by_time) });
        // A stage lit before must go dark when another (or none) is reported.
        bench->module.push(bound_channel, { { param_stage_number, u32_bytes(2) } });
        // Waiting here proves that row 1 really was lit; otherwise finding it dark later would say
        // nothing about clearing the highlight.
        QTRY_VERIFY(lit(tree()->topLevelItem(1)));

        bench->module.push(bound_channel, { { param_stage_number, u32_bytes(quint32(stage)) } });
        // Only the label is waited for. The rows are checked straight after it, so the view has to
        // have moved the highlight by the time the label shows the new number.
        QTRY_COMPARE(text("lb_stage_num"), shown);
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = tree()->topLevelItem(i);
            QVERIFY2(i == litRow ? lit(row) : unlit(row), qPrintable(QString::number(i)));
            if (i == litRow)
                QVERIFY(row->isExpanded());
        }
        // The accessor must return the very item that is lit, and null when the reported stage has
        // no row.
        QCOMPARE(bench->progress->highlighted_stage(), litRow < 0 ? nullptr : tree()->topLevelItem(litRow));
    }

    void totalsAndLimits_showPlaceholders_data()
    {
        QTest::addColumn<int>("cycles");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("cycleTotal");
        QTest::addColumn<QString>("timeLimit");
        QTest::newRow("limited") << 2 << 1 << 7 << " 2"
                                 << "01:00:07";
        // Zero cycles and an all-zero time both mean no limit, shown as the infinity sign.
        QTest::newRow("unlimited") << 0 << 0 << 0 << "∞"
                                   << "∞";
        QTest::newRow("three-digit counts") << 200 << 39 << 0 << "200"
                                            << "39:00:00";
        // 255 is the largest value the quint8 fields hold, so both the count and the hours need
        // room for three digits.
        QTest::newRow("longest limit") << 255 << 255 << 59 << "255"
                                       << "255:00:59";
    }
    void totalsAndLimits_showPlaceholders()
    {
        QFETCH(int, cycles);
        QFETCH(int, hours);
        QFETCH(int, seconds);
        QFETCH(QString, cycleTotal);
        QFETCH(QString, timeLimit);

        // Minutes are fixed at 0, which is why each finite limit in the table has "00" in the
        // middle. The three stages account for the total of " 3".
        install({ make_stage(stage_charge), make_stage(stage_pause), make_stage(stage_discharge) }, quint8(cycles),
            quint8(hours), 0, quint8(seconds));
        QCOMPARE(text("lb_stage_total"), QStringLiteral(" 3"));
        QCOMPARE(text("lb_cycle_total"), cycleTotal);
        QCOMPARE(text("lb_time_limit"), timeLimit);
        QCOMPARE(text("lb_method_name"), QStringLiteral("Проверка"));
        // The control panel shows the same limit, as its masked field displays it.
        QCOMPARE(bench->ui<QLineEdit>("edTimeLimit")->displayText().trimmed(), timeLimit);
    }

    void progressValues_andUnbinding()
    {
        // Installing a method fills in the totals but not the progress: the cycle number stays
        // "--" until the module reports one.
        install({ make_stage(stage_charge) });
        QCOMPARE(text("lb_cycle_num"), QStringLiteral("--"));
        bench->module.push(
            bound_channel, { { param_cycle_number, u32_bytes(4) }, { param_work_time, hms_bytes(0, 1, 2) } });
        // Cycle and work time travel in one push, so once the cycle has appeared the time is
        // compared without another wait.
        QTRY_COMPARE(text("lb_cycle_num"), QStringLiteral(" 4"));
        QCOMPARE(text("lb_time_work"), QStringLiteral("00:01:02"));

        // A long series counts past two digits.
        for (const quint32 cycle : { 100u, 255u }) {
            bench->module.push(bound_channel, { { param_cycle_number, u32_bytes(cycle) } });
            QTRY_COMPARE(text("lb_cycle_num"), QString::number(cycle));
        }
        // Back to 4, a known value for the rebinding check below, and proof that the field returns
        // to its padded form after three digits.
        bench->module.push(bound_channel, { { param_cycle_number, u32_bytes(4) } });
        QTRY_COMPARE(text("lb_cycle_num"), QStringLiteral(" 4"));

        // A null connection unbinds the view: the tree is emptied and every field listed below
        // falls back to "--".
        bench->progress->bind(nullptr, 0);
        QCOMPARE(tree()->topLevelItemCount(), 0);
        for (const char *name : { "lb_stage_num", "lb_stage_total", "lb_cycle_num", "lb_cycle_total", "lb_time_work",
                 "lb_time_limit", "lb_method_name" })
            QCOMPARE(text(name), QStringLiteral("--"));

        // Binding again fills the view from what the channel holds.
        bench->progress->bind(bench->conn.get(), bound_channel);
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QCOMPARE(text("lb_cycle_num"), QStringLiteral(" 4"));
    }

    void details_hideTheNameAndTheExecutionBox()
    {
        QWidget host;
        auto *view = new TavoMethodBase(&host);
        QVERIFY(view->details());
        // Set by name to go through the Qt property. An undeclared name would only create a
        // dynamic property, and the box would stay visible.
        view->setProperty("details", false);
        host.show();
        // isVisible() is false for any child of an unshown window, so without showing the host the
        // two negative checks would pass for nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!view->findChild<QGroupBox *>(QStringLiteral("details_box"))->isVisible());
        QVERIFY(!view->findChild<QLineEdit *>(QStringLiteral("lb_method_name"))->isVisible());
        QVERIFY(view->findChild<QTreeWidget *>(QStringLiteral("tw_stages"))->isVisible());
        // This time the switch is thrown while the window is on screen, so the widgets must
        // reappear without another show().
        view->set_details(true);
        QVERIFY(view->findChild<QGroupBox *>(QStringLiteral("details_box"))->isVisible());
        QVERIFY(view->findChild<QLineEdit *>(QStringLiteral("lb_method_name"))->isVisible());
    }
};

QTEST_MAIN(tst_methodbase)
#include "tst_methodbase.moc"
