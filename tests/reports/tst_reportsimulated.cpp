// End to end: a method runs to its end on the in-process simulator, the reports page fetches its results and
// sensor series, and the report is stored, saved as HTML and as PDF and listed and shown again by the browser.
#include "fakedesktop.h"
#include "param_code.h"
#include "reportcommon.h"
#include "reportrecords.h"
#include "viewparts.h"
#include "simfixture.h"
#include "stagekinds.h"
#include "tavoreport.h"
#include "tavoreports.h"
#include "tavoreportviewdialog.h"
#include "batteryhistorydialog.h"
#include "rates.h"
#include "reportverdicts.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QtCharts/QLineSeries>

#include <cmath>

using namespace report_testing;
using namespace sim_testing;

namespace {
// +10 A for 30 min, then -8 A for 15 min measured as the battery's capacity.
tavo::method_full_t timed_method()
{
    tavo::stage_t d = timed_discharge(0.8, 0.8, 900);
    d.stage_flags = tavo::stage_capacity_measure;
    return battery_method(QStringLiteral("Timed"), 20, 10, { timed_charge(1.3, 1.0, 1800), d });
}

// Requests the station sent to a channel for parameters, split by whether they ask for the result records.
struct read_requests
{
    int results = 0;
    int others = 0;
};
read_requests requests_to(const QSignalSpy &sent, quint8 channel)
{
    read_requests out;
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        if (frame.size() < 8 || quint8(frame.at(1)) != channel
            || quint8(frame.at(4)) != quint8(tavo::packet_type::read_params))
            continue;
        if (frame.mid(7).contains(char(tavo::param_results)))
            ++out.results;
        else
            ++out.others;
    }
    return out;
}

// Pixels of the image near a colour.
qint64 pixels_near(const QImage &image, QColor colour)
{
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60
                && qAbs(c.blue() - colour.blue()) < 60)
                ++hits;
        }
    }
    return hits;
}
} // namespace

class ReportSimulatedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tavo::register_param_types(); }

    // A running method has no results yet: the report asks when it is shown and when the method ends, not again
    // a second later behind another page (each request empties the channel's results).
    void resultRecords_areAskedWhenShownAndAtTheEnd_notInALoop()
    {
        StoreFolder f;
        SimFixture sim(test_sim_setup(1200));
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = make_engine(sim);
        std::vector<quint8> codes;
        for (quint8 code = 1; code <= 21; ++code)
            codes.push_back(code);
        for (const quint16 ch : sim.channels())
            conn->add_poll_codes(ch, codes);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);

        TavoReports page;
        page.resize(1200, 900);
        page.show();
        auto *tabs = part<QTabWidget>(&page, "tabWidget");
        // An earlier run left its results with the connection.
        conn->set_channel_method(1, timed_method());
        conn->start_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(1), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_records(1).size()), 2, 10000);
        // A gentle charge that runs for the whole test.
        conn->set_channel_method(1, long_charge(10 * 3600, 2.0));
        conn->start_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(1), 10000);

        QSignalSpy sent(conn.get(), &tavo::TavoConnectivity::sig_send_packet);
        page.bind(conn.get(), 1);
        QTRY_COMPARE(requests_to(sent, 1).results, 1);
        // Behind the browser, over what used to be three rounds of asking again: only the polls go on.
        tabs->setCurrentIndex(1);
        const int polls = requests_to(sent, 1).others;
        QTRY_VERIFY_WITH_TIMEOUT(requests_to(sent, 1).others >= polls + 3000 / test_poll_ms, 10000);
        QVERIFY(conn->is_running(1));
        QCOMPARE(requests_to(sent, 1).results, 1);
        QVERIFY(conn->result_records(1).empty());

        // Shown again: asked once more.
        tabs->setCurrentIndex(0);
        QTRY_COMPARE(requests_to(sent, 1).results, 2);
        tabs->setCurrentIndex(1);

        // The method ends behind the browser: asked once, and the results are there when the report is shown.
        conn->stop_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(1), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_records(1).size()), 1, 10000);
        QCOMPARE(requests_to(sent, 1).results, 3);
        const int after = requests_to(sent, 1).others;
        QTRY_VERIFY_WITH_TIMEOUT(requests_to(sent, 1).others >= after + 2000 / test_poll_ms, 10000);
        QCOMPARE(requests_to(sent, 1).results, 3);
        QCOMPARE(int(conn->result_records(1).size()), 1);
        // Shown with the results in hand: they are shown, not asked for (and emptied) again.
        tabs->setCurrentIndex(0);
        QTRY_VERIFY(!page.report()->document().isEmpty());
        const int shown = requests_to(sent, 1).others;
        QTRY_VERIFY_WITH_TIMEOUT(requests_to(sent, 1).others >= shown + 1000 / test_poll_ms, 10000);
        QCOMPARE(requests_to(sent, 1).results, 3);
        page.bind(nullptr, 0);
    }

    void finishedMethod_isReportedStoredSavedAndBrowsed()
    {
        StoreFolder f;
        QTemporaryDir home;
        const QByteArray old_home = qgetenv("HOME");
        const auto restore_home = qScopeGuard([&] { qputenv("HOME", old_home); });
        qputenv("HOME", QFile::encodeName(home.path()));
        FakeDesktop desktop;
        f.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        const qint64 battery = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));

        SimFixture sim(test_sim_setup(1200));
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = make_engine(sim);
        std::vector<quint8> codes;
        for (quint8 code = 1; code <= 21; ++code)
            codes.push_back(code);
        for (const quint16 ch : sim.channels())
            conn->add_poll_codes(ch, codes);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);

        TavoReports page;
        page.resize(1200, 900);
        page.show();
        TavoReport *report = page.report();
        report->set_timing(100);
        page.bind(conn.get(), 1);
        QVERIFY(report->isEnabled());

        conn->set_channel_method(1, timed_method());
        conn->start_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(1), 60000);

        // Both stages, then one series of the battery's 20 cells per stage.
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_records(1).size()), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_series(1).size()), 2, 20000);
        QTRY_VERIFY(report->document().contains(QStringLiteral("Показания датчиков напряжения 11 - 20")));
        // Stage 2's readings in each of the four sensor tables.
        QTRY_COMPARE(report->document().count(QStringLiteral("<tr align=center><td>2</td><td style")), 4);
        const QString live = report->document();
        QVERIFY(live.contains(QStringLiteral("<td>20НКБН-40 № A-17</td>")));
        QVERIFY(live.contains(QStringLiteral("<tr><td>Ответственный</td> <td>Иванов П.</td></tr>")));
        QVERIFY(live.contains(QStringLiteral("<td>00:30:00</td></tr>")));
        QVERIFY(live.contains(QStringLiteral("<tr><td>Ёмкость АКБ</td> <td>2.00 А*Ч</td></tr>")));
        QVERIFY(live.contains(QStringLiteral("<tr><td>в АКБ передано</td> <td>3.00 А*Ч</td></tr>")));

        // Into the store.
        part<QPushButton>(report, "tbSaveSql")->click();
        QCOMPARE(desktop.messages, QStringList { QStringLiteral("Сохранение отчета в БД: Отчет успешно сохранен") });
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM treport_details_sensors")).toInt(), 40);

        // To PDF under a name typed into the folder the dialog offers, the documents folder; then to HTML.
        desktop.file_name = QStringLiteral("report.pdf");
        part<QPushButton>(report, "tbSavePdf")->click();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(documents.startsWith(home.path()));
        const QString pdf = QDir(documents).filePath(QStringLiteral("report.pdf"));
        desktop.file_name = f.dir.filePath(QStringLiteral("report.html"));
        part<QPushButton>(report, "tbSaveHtml")->click();
        QCOMPARE(desktop.opened, QStringList({ pdf, desktop.file_name }));
        desktop.file_name = pdf;
        QFile html(f.dir.filePath(QStringLiteral("report.html")));
        QVERIFY(html.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Показания датчиков температуры 1 - 10")));

        // The PDF's pages as images: text of the tables, and the chart's red, green and blue lines.
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm is not installed");
        const QString prefix = f.dir.filePath(QStringLiteral("page"));
        QCOMPARE(QProcess::execute(pdftoppm, { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                 desktop.file_name, prefix }),
            0);
        const QStringList pages = QDir(f.dir.path()).entryList({ QStringLiteral("page*.png") }, QDir::Files, QDir::Name);
        QVERIFY(!pages.isEmpty());
        qint64 area = 0, dark = 0, red = 0, green = 0, blue = 0;
        for (const QString &name : pages) {
            const QImage image(f.dir.filePath(name));
            QVERIFY(!image.isNull());
            QVERIFY(image.width() > image.height()); // landscape
            area += qint64(image.width()) * image.height();
            dark += pixels_near(image, Qt::black);
            red += pixels_near(image, Qt::red);
            green += pixels_near(image, Qt::green);
            blue += pixels_near(image, Qt::blue);
        }
        QVERIFY2(dark > area / 200, qPrintable(QString::number(dark)));
        // Thin antialiased lines: each colour still shows in a few dozen pixels.
        QVERIFY2(red > 20 && green > 20 && blue > 20,
            qPrintable(QStringLiteral("%1 %2 %3").arg(red).arg(green).arg(blue)));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess text;
            text.start(pdftotext, { desktop.file_name, QStringLiteral("-") });
            QVERIFY(text.waitForFinished(10000));
            const QString words = QString::fromUtf8(text.readAllStandardOutput());
            for (const char *expected : { "Результаты этапов", "Показания датчиков температуры 11 - 20", "Иванов П." })
                QVERIFY2(words.contains(QString::fromUtf8(expected)), expected);
        }

        // The browser lists it for the battery; the dialog shows the same document.
        auto *tabs = part<QTabWidget>(&page, "tabWidget");
        tabs->setCurrentIndex(1);
        ReportCommon *browser = page.browser();
        part<QTableView>(browser, "TypesTable")->setCurrentIndex(f.store->types_model()->index(0, 1));
        QVERIFY(browser->report_list());
        QCOMPARE(browser->report_list()->rowCount(), 1);
        QCOMPARE(browser->report_list()->index(0, 1).data().toLongLong(), battery);
        TavoReportViewDialog dialog;
        dialog.set_report_id(browser->report_list()->index(0, 0).data().toLongLong());
        // The store keeps no method or channel: the live head names them, the stored one does not.
        QString live_stored = live;
        live_stored.remove(QRegularExpression(QStringLiteral("\n<tr><td>(Метод|Канал)</td> <td>[^<]*</td></tr>")));
        QVERIFY(live.contains(QStringLiteral("<tr><td>Метод</td> <td>Timed</td></tr>")));
        QVERIFY(live.contains(QStringLiteral("<tr><td>Канал</td> <td>1</td></tr>")));
        QCOMPARE(dialog.document(), live_stored);

        page.bind(nullptr, 0);
    }

    // A capacity test to the cut-off voltage on a battery of 27 A·h and, after its repair, of 40 A·h, both of the
    // 40 A·h type: the first fails, the second passes, the PDF says so, and the battery's history holds both.
    void capacityTest_givesTheVerdict_andTheHistoryHoldsBoth()
    {
        StoreFolder f;
        FakeDesktop desktop;
        f.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        const qint64 battery = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        QVERIFY(f.exec(QStringLiteral("UPDATE tbattery_types SET voltage = 24, capacity = 40")));

        std::vector<tavo::sim_channel_config> channels(2);
        for (int i = 0; i < 2; ++i) {
            channels[std::size_t(i)].number = i + 1;
            channels[std::size_t(i)].battery.capacity = i == 0 ? 27 : 40;
            channels[std::size_t(i)].battery.initial_charge = 1.0;
        }
        SimFixture sim(test_sim_setup(2400, channels));
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = make_engine(sim);
        for (const quint16 ch : sim.channels())
            conn->add_poll_codes(ch, { quint8(tavo::param_state), quint8(tavo::param_mode) });
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);

        // 20 A to 0.85 of the nominal voltage, measured as the battery's capacity.
        tavo::stage_t discharge = timed_discharge(0.8, 1.0, 4 * 3600);
        discharge.finish_flags |= tavo::finish_by_voltage;
        discharge.finish_voltage_rate = tavo::rate_to_record(0.85);
        discharge.stage_flags = tavo::stage_capacity_measure;
        const tavo::method_full_t method = battery_method(QStringLiteral("20НКБН-40:КТЦ"), 21, 20, { discharge });
        for (quint16 ch : { 1, 2 }) {
            conn->set_channel_method(ch, method);
            conn->start_channel(ch);
        }
        for (quint16 ch : { 1, 2 })
            QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(ch), 10000);

        TavoReports page;
        page.resize(1200, 900);
        page.show();
        TavoReport *report = page.report();
        report->set_timing(100);
        const struct
        {
            quint16 channel;
            const char *verdict;
        } runs[] = { { 1, "Не годна" }, { 2, "Годна" } };
        QList<int> percents;
        for (const auto &run : runs) {
            QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(run.channel), 60000);
            page.bind(conn.get(), run.channel);
            QTRY_VERIFY_WITH_TIMEOUT(report->document().contains(QStringLiteral(">%1</font></b>").arg(
                                         QString::fromUtf8(run.verdict))),
                20000);
            QCOMPARE(part<QComboBox>(report, "ed_akb_type")->currentText(), QStringLiteral("20НКБН-40"));
            QCOMPARE(part<QComboBox>(report, "ed_akb_number")->currentText(), QStringLiteral("A-17"));
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<td>Ёмкость</td> <td>([0-9.]+) А·ч — "
                                                                                "(\\d+) % от номинала 40 А·ч</td>"))
                                                  .match(report->document());
            QVERIFY2(m.hasMatch(), qPrintable(report->document()));
            const double measured = m.captured(1).toDouble();
            QCOMPARE(m.captured(2).toInt(), int(std::floor(measured / 40 * 100 + 1e-6)));
            percents << m.captured(2).toInt();

            part<QPushButton>(report, "tbSaveSql")->click();
            QCOMPARE(desktop.messages.last(), QStringLiteral("Сохранение отчета в БД: Отчет успешно сохранен"));
            desktop.file_name = f.dir.filePath(QStringLiteral("verdict-%1.pdf").arg(run.channel));
            part<QPushButton>(report, "tbSavePdf")->click();
            const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
            if (!pdftotext.isEmpty()) {
                QProcess text;
                text.start(pdftotext, { desktop.file_name, QStringLiteral("-") });
                QVERIFY(text.waitForFinished(10000));
                const QString words = QString::fromUtf8(text.readAllStandardOutput());
                QVERIFY2(words.contains(QStringLiteral("%1 % от номинала 40 А·ч").arg(percents.last())), qPrintable(words));
                QVERIFY2(words.contains(QString::fromUtf8(run.verdict)), qPrintable(words));
            }
            page.bind(nullptr, 0);
        }
        QVERIFY2(percents[0] < 80 && percents[1] >= 80, qPrintable(QStringLiteral("%1 %2").arg(percents[0]).arg(percents[1])));

        // Both services in the battery's history, in the order they were stored, on the chart too.
        BatteryHistoryDialog history;
        QVERIFY(history.show_serial(QStringLiteral("A-17")));
        QCOMPARE(history.battery_id(), battery);
        QCOMPARE(history.entries().size(), 2);
        QCOMPARE(history.entries()[0].verdict.verdict.verdict, battery_verdict::state::bad);
        QCOMPARE(history.entries()[1].verdict.verdict.verdict, battery_verdict::state::good);
        QCOMPARE(history.entries()[1].method, QStringLiteral("20НКБН-40:КТЦ"));
        QCOMPARE(history.percent_series()->pointsVector().size(), 2);
    }
};

QTEST_MAIN(ReportSimulatedTest)
#include "tst_reportsimulated.moc"
