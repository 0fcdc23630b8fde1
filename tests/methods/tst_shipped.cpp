// The libraries the program ships: their contents and that every stored
// value fits the record fields it is read into.
#include "libraryfolder.h"
#include "methodqueries.h"
#include "rates.h"

#include <QSqlRecord>
#include <QTest>
#include <cmath>

using namespace tavo;

// Both libraries are checked twice: as raw SQL rows and as the stage_t records that
// read_method_stages() fills from them. A value that looks right in the table can still overflow
// or be cut short in the record, so the second check compares the two side by side.
class tst_shipped : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each test function, so no
    // row sees a folder left over from the one before.
    void init() { folder = std::make_unique<LibraryFolder>(); }
    void cleanup() { folder.reset(); }

    void shippedLibraries_haveTheirContents_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("models");
        QTest::addColumn<int>("methods");
        QTest::addColumn<int>("stages");
        QTest::addColumn<int>("links");
        // The counts are exact, so a model, method, stage or link added to the library needs its
        // number changed here. The type names stand in the order the query's ORDER BY returns
        // them.
        QTest::newRow("cmethods") << int(library_charger)
                                  << QStringList { "Авиационные", "Автомобильные", "Железнодорожные", "Промышленные" }
                                  << 28 << 25 << 79 << 161;
        QTest::newRow("pmethods") << int(library_source) << QStringList { "Бортсеть" } << 2 << 1 << 3 << 2;
    }
    void shippedLibraries_haveTheirContents()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, types);
        const QSqlDatabase db = method_library(kind);
        QVERIFY(db.isOpen());
        QCOMPARE(column(db, QStringLiteral("SELECT c_name FROM t_akb_type ORDER BY c_name")), types);
        // QTEST compares against the named column of the current data row, which is why these four
        // columns have no QFETCH.
        QTEST(count_rows(db, QStringLiteral("t_model")), "models");
        QTEST(count_rows(db, QStringLiteral("t_method")), "methods");
        QTEST(count_rows(db, QStringLiteral("t_stage")), "stages");
        QTEST(count_rows(db, QStringLiteral("tl_model_method")), "links");

        // Everything hangs together: no model without a type, no link or stage
        // pointing nowhere, no method offered for no model.
        QCOMPARE(count_rows(db, QStringLiteral("t_model"),
                     QStringLiteral("id_type NOT IN (SELECT id FROM t_akb_type) OR n_voltage <= 0 "
                                    "OR n_capacity <= 0")),
            0);
        QCOMPARE(count_rows(db, QStringLiteral("tl_model_method"),
                     QStringLiteral("id_model NOT IN (SELECT id FROM t_model) "
                                    "OR id_method NOT IN (SELECT id FROM t_method)")),
            0);
        QCOMPARE(
            count_rows(db, QStringLiteral("t_stage"), QStringLiteral("id_method NOT IN (SELECT id FROM t_method)")), 0);
        // A method has to be linked to at least one model, have positive voltage and current rates
        // and run at least one cycle.
        QCOMPARE(count_rows(db, QStringLiteral("t_method"),
                     QStringLiteral("id NOT IN (SELECT id_method FROM tl_model_method) OR n_volt_rate <= 0 "
                                    "OR n_current_rate <= 0 OR n_cycle_count < 1")),
            0);
    }

    void shippedStages_fitTheirRecordFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("cmethods") << int(library_charger);
        QTest::newRow("pmethods") << int(library_source);
    }
    void shippedStages_fitTheirRecordFields()
    {
        QFETCH(int, kind);
        const QSqlDatabase db = method_library(kind);
        const QStringList rates { "n_ch_volt_rate", "n_ch_cur_rate", "n_dis_volt_rate", "n_dis_cur_rate",
            "n_finish_voltage_rate", "n_finish_current_rate", "n_finish_capacity_rate", "n_finish_delta_volt_rate" };
        QSqlQuery methods(db);
        QVERIFY(methods.exec(QStringLiteral("SELECT id, n_duration, n_cycle_count FROM t_method")));
        while (methods.next()) {
            const QVariant method = methods.value(0);
            // The whole hours must fit in one byte: 921599 seconds give 255 and pass, 921600 give
            // 256 and fail.
            QVERIFY(methods.value(1).toLongLong() / 3600 < 256);
            // The raw rows and the decoded stages are walked in step, row i against stages[i], so
            // both have to deliver the stages in the same order.
            QSqlQuery rows = select_stages(db, method);
            std::vector<stage_t> stages;
            read_method_stages(db, method, stages);
            QVERIFY2(!stages.empty(), qPrintable(method.toString()));
            for (int i = 0; rows.next(); ++i) {
                const QString where = QStringLiteral("method %1 stage %2").arg(method.toString()).arg(i + 1);
                // at() throws if there are more rows than decoded stages, where operator[] would
                // read past the end.
                const stage_t &s = stages.at(size_t(i));
                // Positions must run 1, 2, 3 without gaps or repeats, in row order.
                QVERIFY2(s.pos == i + 1, qPrintable(where));
                QVERIFY2(s.type <= stage_impulse, qPrintable(where));
                for (const QString &name : rates) {
                    const double rate = rows.value(name).toDouble();
                    // The added 0.5 leaves room for rounding to the nearest unit: a scaled 65535.4
                    // still fits 16 bits, while 65535.5 would round up to 65536 and is refused.
                    QVERIFY2(rate >= 0 && rate * rate_scale + 0.5 < 65536.0, qPrintable(where + ' ' + name));
                    // Four decimals at most, so the record holds the rate exactly.
                    QVERIFY2(std::fabs(std::round(rate * rate_scale) - rate * rate_scale) < 1e-6,
                        qPrintable(where + ' ' + name));
                }
                // Temperature and cell voltage are checked in hundredths against 16 bits, so
                // 655.35 is about the largest value that fits.
                QVERIFY2(rows.value(QStringLiteral("n_finish_temper")).toDouble() * 100 < 65536, qPrintable(where));
                QVERIFY2(rows.value(QStringLiteral("n_finish_cell_volt")).toDouble() * 100 < 65536, qPrintable(where));
                QVERIFY2(rows.value(QStringLiteral("n_finish_duration")).toLongLong() / 3600 < 256, qPrintable(where));
                QVERIFY2(s.ch_duration <= 250 && s.dis_duration <= 250, qPrintable(where));
                // Catches a stored duration that was cut to a byte: 300 would become 44, which
                // passes the limit of 250 above but differs from the row.
                QVERIFY2(rows.value(QStringLiteral("n_ch_duration")).toInt() == s.ch_duration, qPrintable(where));

                // Each active part has its values, and every stage can end.
                if (stage_charges(s.type))
                    QVERIFY2(s.ch_volt_rate > 0 && s.ch_cur_rate > 0, qPrintable(where));
                if (stage_discharges(s.type))
                    QVERIFY2(s.dis_volt_rate > 0 && s.dis_cur_rate > 0, qPrintable(where));
                if (s.type == stage_impulse)
                    QVERIFY2(s.ch_duration > 0 && s.dis_duration > 0, qPrintable(where));
                // With no finish flag set, the stage would have no condition to end on.
                QVERIFY2(s.finish_flags != 0, qPrintable(where));
                // Pairs each finish flag with whether the value it relies on is present. The three
                // time parts are added up, so 0 h 0 min 10 s counts as a time.
                const struct
                {
                    int flag;
                    bool set;
                } finish[] = {
                    { finish_by_time, s.finish_hours + s.finish_minutes + s.finish_seconds > 0 },
                    { finish_by_current, s.finish_current_rate > 0 },
                    { finish_by_voltage, s.finish_voltage_rate > 0 },
                    { finish_by_delta_voltage, s.finish_delta_volt_rate > 0 },
                    { finish_by_temperature, s.finish_temper > 0 },
                    { finish_by_capacity, s.finish_capacity_rate > 0 },
                    { finish_by_cell_voltage, s.finish_cell_volt > 0 },
                };
                // The check goes one way: a flag without its value fails, a value whose flag is
                // not set is accepted.
                for (const auto &f : finish) {
                    if (s.finish_flags & f.flag)
                        QVERIFY2(f.set, qPrintable(where + QStringLiteral(" flag %1").arg(f.flag)));
                }
            }
        }
    }

    void sourceLibrary_stepsTheSupplyVoltage()
    {
        const QSqlDatabase db = method_library(library_source);
        // Joining the columns into one string makes the text form of the numbers count as well:
        // the voltage must come out as 12.0, not 12.
        QCOMPARE(column(db,
                     QStringLiteral("SELECT c_name || ' ' || n_voltage || ' ' || n_capacity FROM t_model "
                                    "ORDER BY c_name")),
            (QStringList { "Бортсеть 12В 12.0 20.0", "Бортсеть 24В 24.0 20.0" }));
        QSqlQuery models = select_model_methods(db, 1);
        QVERIFY(models.next());
        QCOMPARE(models.value(1).toString(), QStringLiteral("Бортсеть Макс Мин"));
        std::vector<stage_t> stages;
        // Column 0 of the model's method row is the method id that selects the stages; column 1 is
        // the name compared above.
        read_method_stages(db, models.value(0), stages);
        QCOMPARE(int(stages.size()), 3);
        // Taking the middle step as 1, the voltage goes from 0.9 to 1 to 1.25, while the current
        // rate stays the same and each step ends after 10 seconds.
        const quint16 volts[] = { 9000, 10000, 12500 };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(quint8(stages[size_t(i)].type), quint8(stage_charge));
            QCOMPARE(quint16(stages[size_t(i)].ch_volt_rate), volts[i]);
            QCOMPARE(quint16(stages[size_t(i)].ch_cur_rate), quint16(10000));
            QCOMPARE(quint8(stages[size_t(i)].finish_flags), quint8(finish_by_time));
            QCOMPARE(quint8(stages[size_t(i)].finish_seconds), quint8(10));
        }
    }
};

QTEST_GUILESS_MAIN(tst_shipped)
#include "tst_shipped.moc"
