// The report of a run names the battery the run took (as the channel page chose it by its serial number), without
// the operator picking its type and number again.
#include "batterylookup.h"
#include "modulepeer.h"
#include "param_code.h"
#include "reportrecords.h"
#include "tavoconnectivity.h"
#include "tavoreport.h"
#include "viewparts.h"

#include <QComboBox>
#include <QTest>

using namespace report_testing;

namespace {
// Joins the records into the byte form in which the module holds its results. The QByteArray
// constructor copies the data, so the local vector may go out of scope.
QByteArray record_bytes(const tavo::result_records_t &results)
{
    std::vector<std::uint8_t> out;
    for (const tavo::result_record_t &r : results)
        r.append_to(out);
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
}
} // namespace

// Runs the whole path from a simulated module over a real connection to the report view, and
// compares the battery named there with the one registered for the run.
class RunBatteryReportTest : public QObject
{
    Q_OBJECT

private slots:
    // The choice is kept in static state by connection and channel, outliving the test's local
    // connection. Without this, a later row could inherit a battery, above all the one that
    // expects none.
    void cleanup() { RunBatteries::forget_all(); }

    void report_namesTheBatteryOfTheRun_data()
    {
        QTest::addColumn<bool>("registered_late");
        QTest::addColumn<bool>("run_took_it");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        // B-2 is neither of the first type nor the first number of its own, so default selections
        // cannot pass by luck.
        QTest::newRow("battery of the second type") << false << true << QStringLiteral("6СТ-60")
                                                    << QStringLiteral("B-2");
        QTest::newRow("registered after the lists were read")
            << true << true << QStringLiteral("6СТ-60") << QStringLiteral("NEW-9");
        QTest::newRow("of a type added after the lists were read")
            << true << true << QStringLiteral("ТНЖ-100") << QStringLiteral("T-1");
        // A-17 is in the store but is never assigned to the run, so the view shows its default
        // selection.
        QTest::newRow("no battery chosen: the first of the lists")
            << false << false << QStringLiteral("20НКБН-40") << QStringLiteral("A-17");
    }
    void report_namesTheBatteryOfTheRun()
    {
        QFETCH(bool, registered_late);
        QFETCH(bool, run_took_it);
        QFETCH(QString, type);
        QFETCH(QString, number);
        StoreFolder f;
        f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        f.battery(QStringLiteral("6СТ-60"), QStringLiteral("B-1"));
        f.battery(QStringLiteral("6СТ-60"), QStringLiteral("B-2"));
        engine_testing::ModulePeer module;
        // The results are in place before the connection starts, so polling can find them.
        module.set_value(1, tavo::param_results,
            record_bytes(records({ { 1, 1, 10000, 1000, 24000, 28500, 1200, 0, 10, 0 } })));
        tavo::TavoConnectivity conn;
        // Short intervals keep the test quick.
        conn.set_send_interval(5);
        conn.set_poll_period(100);
        conn.set_connection_string(module.connection_string());
        conn.add_channel(1, 1);
        TavoReport view;
        view.set_timing(20);
        view.show();
        // The view reads its lists when it is bound, before the run's battery may exist.
        view.bind(&conn, 1);

        // The late batteries are not found yet, and the lookup result is replaced below.
        battery_info battery = battery_lookup::find(*f.store, number);
        if (registered_late) {
            // OR IGNORE lets one statement serve both late rows: 6СТ-60 is already there, ТНЖ-100
            // is new. The id is then looked up by name, whichever case applied.
            f.exec(QStringLiteral("INSERT OR IGNORE INTO tbattery_types (name) VALUES ('%1')").arg(type));
            const qint64 type_id = f.value(QStringLiteral("SELECT id FROM tbattery_types WHERE name = '%1'").arg(type))
                                       .toLongLong();
            battery = battery_lookup::register_battery(*f.store, number, type_id);
        }
        // Guards the setup: a run that is to take a battery must have a known one.
        QVERIFY(battery.known() || !run_took_it);
        if (run_took_it) {
            // The choice comes first, then the start of the run, and both precede conn.start(), so
            // the battery is settled before results arrive.
            RunBatteries::choose(&conn, 1, battery);
            RunBatteries::run_started(&conn, 1);
        }
        conn.start();
        // Keeps the event loop running until the view has built its document, or fails on timeout.
        QTRY_VERIFY(!view.document().isEmpty());
        QCOMPARE(part<QComboBox>(&view, "ed_akb_type")->currentText(), type);
        QCOMPARE(part<QComboBox>(&view, "ed_akb_number")->currentText(), number);
        // The lists and the document are checked separately, since correct selections do not prove
        // that the printed text names the same battery.
        QVERIFY(view.document().contains(QStringLiteral("<td>%1 № %2</td>").arg(type, number)));
        // Detaches the view while the connection still exists.
        view.bind(nullptr, 0);
    }
};

QTEST_MAIN(RunBatteryReportTest)
#include "tst_runbattery.moc"
