// Limits of a method: which stage sets the highest and lowest voltage and
// current, and how the limits view shows them.
#include "fixturelibrary.h"
#include "methodlimits.h"
#include "tavomethodminmax.h"

#include <QTest>

using namespace tavo;

namespace {

// One expected limit. The stage is a 1-based position, value is the limit itself, and other is the
// second quantity of the same stage part: the current for a voltage limit, the voltage for a
// current limit.
struct Expected
{
    int stage = 0; // 0: not found
    double value = 0;
    double other = 0;
};

// Stage rates count 10000 as the nominal value, so 12000 with a nominal 12 V means 14.4 V, and
// 5000 with a nominal 10 A means 5 A.
struct Case
{
    double voltage = 12;
    double current = 10;
    std::vector<stage_t> stages;
    Expected u_max, u_min, i_max, i_min;
};

// An impulse stage carries charge and discharge rates at once, so a single stage can set both the
// highest and the lowest limits.
stage_t impulse(quint8 pos, quint16 ch_v, quint16 ch_i, quint16 dis_v, quint16 dis_i)
{
    stage_t s = fixture_stage(pos, stage_impulse, ch_v, ch_i);
    s.dis_volt_rate = dis_v;
    s.dis_cur_rate = dis_i;
    return s;
}

// A failed QVERIFY2 returns from this helper only, so the caller still goes on to the remaining
// limits; the text in what tells them apart in the log.
void compare(const method_limit_t &actual, const Expected &expected, const char *what)
{
    QVERIFY2(actual.found == (expected.stage != 0), what);
    QVERIFY2(actual.stage == expected.stage, what);
    // qFuzzyCompare does not work when one side is zero, as it is for a limit that was not found,
    // so both sides are shifted by one.
    QVERIFY2(qFuzzyCompare(1 + actual.value, 1 + expected.value), what);
    QVERIFY2(qFuzzyCompare(1 + actual.other, 1 + expected.other), what);
}

} // namespace
Q_DECLARE_METATYPE(Case)

class tst_methodlimits : public QObject
{
    Q_OBJECT

private slots:
    void limits_data()
    {
        QTest::addColumn<Case>("c");
        QTest::newRow("charge at 1.2 and discharge at 0.8 of 12 V") << Case { 12, 10,
            { fixture_stage(1, stage_charge, 12000, 5000), fixture_stage(2, stage_discharge, 8000, 2000) },
            { 1, 14.4, 5 }, { 2, 9.6, 2 }, { 1, 5, 14.4 }, { 2, 2, 9.6 } };
        QTest::newRow("equal currents: the earlier stage") << Case { 10, 10,
            { fixture_stage(1, stage_charge, 10000, 10000), fixture_stage(2, stage_charge, 11000, 10000) },
            { 2, 11, 10 }, { 1, 10, 10 }, { 1, 10, 10 }, { 1, 10, 10 } };
        // Both stages reach 10 A, yet the later charge stage supplies the highest and the lowest
        // current: here the kind of part outranks the order of stages.
        QTest::newRow("equal currents: a charge part before a discharge part") << Case { 10, 10,
            { fixture_stage(1, stage_discharge, 9000, 10000), fixture_stage(2, stage_charge, 12000, 10000) },
            { 2, 12, 10 }, { 1, 9, 10 }, { 2, 10, 12 }, { 2, 10, 12 } };
        // The charge part gives 12 * 1.25 = 15 V and the discharge part 12 * 0.85 = 10.2 V. The
        // pause must be skipped, or its zero rates would become both minimums.
        QTest::newRow("impulse sets both parts")
            << Case { 12, 10, { fixture_stage(1, stage_pause, 0, 0), impulse(2, 12500, 10000, 8500, 1000) },
                   { 2, 15, 10 }, { 2, 10.2, 1 }, { 2, 10, 15 }, { 2, 1, 10.2 } };
        QTest::newRow("pauses only: nothing") << Case { 12, 10,
            { fixture_stage(1, stage_pause, 0, 0), fixture_stage(2, stage_pause, 0, 0) }, {}, {}, {}, {} };
    }
    void limits()
    {
        QFETCH(Case, c);
        method_full_t m;
        m.method.voltage = c.voltage;
        m.method.current = c.current;
        m.stages = c.stages;
        const method_limits_t limits = find_method_limits(m);
        compare(limits.u_max, c.u_max, "max U");
        compare(limits.u_min, c.u_min, "min U");
        compare(limits.i_max, c.i_max, "max I");
        compare(limits.i_min, c.i_min, "min I");
    }

    void view_showsTheLimitsWithTheirTexts()
    {
        TavoMethodMinmax view;
        const Ui::TavoMethodMinmax &ui = view.form();
        QCOMPARE(ui.Umax->prefix(), QStringLiteral("Max U  "));
        QCOMPARE(ui.Imin->prefix(), QStringLiteral("Min I "));
        QCOMPARE(ui.UmaxI->prefix(), QStringLiteral("при I =  "));
        QCOMPARE(ui.UmaxI->suffix(), QStringLiteral(" A"));
        QCOMPARE(ui.Umax->suffix(), QStringLiteral(" \u0412"));

        method_full_t m;
        m.method.voltage = 12;
        m.method.current = 10;
        m.stages = { fixture_stage(1, stage_charge, 12000, 5000), fixture_stage(2, stage_discharge, 8000, 2000) };
        view.show_method(m);
        QCOMPARE(ui.Umax->text(), QStringLiteral("Max U  14.40 \u0412"));
        QCOMPARE(ui.UmaxI->text(), QStringLiteral("при I =  5.00 A"));
        QCOMPARE(ui.stUmax->text(), QStringLiteral("1"));
        QCOMPARE(ui.stUmin->text(), QStringLiteral("2"));
        QCOMPARE(ui.IminU->text(), QStringLiteral("при U =  9.60 \u0412"));
    }

    void view_withoutStagesShowsDashes_andWithPausesOnlyZeros()
    {
        TavoMethodMinmax view;
        method_full_t m;
        view.show_method(m);
        // The loop covers every spin box in the view, so a box added to the form later has to
        // follow the same dash and zero rules.
        for (QAbstractSpinBox *box : view.findChildren<QAbstractSpinBox *>())
            QCOMPARE(box->text(), QStringLiteral("--"));

        m.stages = { fixture_stage(1, stage_pause, 0, 0) };
        view.show_method(m);
        for (QAbstractSpinBox *box : view.findChildren<QAbstractSpinBox *>()) {
            QVERIFY2(!box->text().contains(QLatin1String("--")), qPrintable(box->objectName()));
            QVERIFY(box->text().contains(QLatin1Char('0')));
        }
    }
};

QTEST_MAIN(tst_methodlimits)
#include "tst_methodlimits.moc"
