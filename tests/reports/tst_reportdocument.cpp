// The service report document: head totals, tables, escaping of typed texts, and stored readings read back.
#include "reportchart.h"
#include "reportdocument.h"
#include "reportrecords.h"

#include <QRegularExpression>
#include <QTest>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

using namespace report_testing;

// Puts the record list into Qt's meta-type system, which the data tables below need to carry it in
// a column and fetch it back. The macro has to stay at global scope, so it cannot move into the
// anonymous namespace.
Q_DECLARE_METATYPE(tavo::result_records_t)

namespace {
// Gives the tests a head with fixed texts and a fixed date, so that what varies between them comes
// from the records. The totals are computed from the same stage rows that render() prints in the
// table.
report_doc::head head_for(const tavo::result_records_t &results)
{
    report_doc::head h;
    // Day 5 and month 3 differ, so swapping them in the expected 05-03-2024 would show up.
    h.title = report_doc::title("TavoReport", QDate(2024, 3, 5));
    h.type = QStringLiteral("20НКБН-40");
    h.number = QStringLiteral("A-17");
    h.maker = QStringLiteral("Иванов П.");
    report_doc::add_totals(h, report_doc::stage_rows(results));
    return h;
}

QString render(const tavo::result_records_t &results, bool details = true, const tavo::result_series_list_t &s = {})
{
    return report_doc::document("TavoReport", head_for(results), details, report_doc::stage_rows(results), s);
}

// Collects the table captions in document order. The head table has no caption, so it does not
// appear in the list.
QStringList captions(const QString &doc)
{
    QStringList out;
    const QRegularExpression re(QStringLiteral("<caption><h3>([^<]*)</h3></caption>"));
    // There is no increment because it.next() in the body already moves the iterator on.
    for (auto it = re.globalMatch(doc); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row.
class ReportDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeDocument_isWrittenLineByLine()
    {
        // The record fields are, in order, stage number, measured flag, start and end current,
        // start and end voltage, capacity, then hours, minutes and seconds. The electrical values
        // are in thousandths: 28650 prints as 28.65 and 1200 as 1.20.
        const tavo::result_records_t results = records({ { 1, 1, 10000, 1500, 24000, 28650, 1200, 1, 5, 7 } });
        // A sensor holds temperature first and voltage second, also in thousandths. Readings print
        // without trailing zeros, so -500 becomes -0.5 and 1350 becomes 1.35, while the stage
        // table keeps two decimals.
        const tavo::result_series_list_t s { tavo::result_series_t { 1, { sensor(25125, 1350), sensor(-500, 1402) } } };
        // One element is one output line. Neighbouring literals without a comma between them join
        // into a single line, so a lost comma silently merges two expected lines. The empty
        // strings are the blank lines that follow the detail tables.
        const QStringList expected {
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">",
            "<html><head>",
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
            "<title>Отчет об обслуживании АКБ от 05-03-2024</title>",
            "<style type=\"text/css\"> td { white-space: nowrap; } table.head td + td { white-space: normal; } </style>",
            "</head><body><header><h2>Отчет об обслуживании АКБ от 05-03-2024</h2></header>",
            "<table class=\"head\" cellpadding=\"8\">",
            "<tr><td>Тип АКБ</td> <td>20НКБН-40 № A-17</td></tr>",
            "<tr><td>Ответственный</td> <td>Иванов П.</td></tr>",
            "<tr><td>Ёмкость АКБ</td> <td>1.20 А*Ч</td></tr>",
            "<tr><td>в АКБ передано</td> <td>1.20 А*Ч</td></tr>",
            "<tr><td>Время выполнения</td> <td>01:05:07</td></tr>",
            "</table>",
            "<table width=600 border=1><caption><h3>Результаты этапов</h3></caption>",
            "<tr align=center><td>Этап</td> <td>I нач</td> <td>I кон</td> <td>U нач</td> <td>U кон</td> "
            "<td>Ёмкость</td> <td>Время</td></tr>",
            "<tr align=center><td>1</td> <td style=\"text-align: right;\">10.00 A</td> <td style=\"text-align: "
            "right;\">1.50 А</td> <td style=\"text-align: right;\">24.00 В</td> <td style=\"text-align: "
            "right;\">28.65 В</td> <td style=\"text-align: right;\">1.20 А*Ч</td><td>01:05:07</td></tr>",
            "</table>",
            "",
            "<table width=600 border=1><caption><h3>Показания датчиков температуры 1 - 2</h3></caption>",
            "<tr align=center><td>Этап</td><td>T1 ℃</td><td>T2 ℃</td></tr>",
            "<tr align=center><td>1</td><td style=\"text-align: right;\">25.125</td><td style=\"text-align: "
            "right;\">-0.5</td></tr>",
            "</table>",
            "",
            "<table width=600 border=1><caption><h3>Показания датчиков напряжения 1 - 2</h3></caption>",
            "<tr align=center><td>Этап</td><td>U1 В</td><td>U2 В</td></tr>",
            "<tr align=center><td>1</td><td style=\"text-align: right;\">1.35</td><td style=\"text-align: "
            "right;\">1.402</td></tr>",
            "</table>",
            "",
            "</body></html>",
        };
        // The split keeps empty parts, so blank lines count, and a newline after the closing html
        // tag would add an extra element and fail.
        QCOMPARE(render(results, true, s).split(QLatin1Char('\n')), expected);
    }

    void head_showsCapacityAndNetTransfer_data()
    {
        QTest::addColumn<tavo::result_records_t>("results");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The net transfer sums both stages, 1200 - 800 = 400, shown as 0.40. The capacity comes
        // from the flagged second stage alone and drops its sign, giving 0.80.
        QTest::newRow("+1.20 then -0.80 measured")
            << records({ { 1, 0, 1, 1, 1, 1, 1200, 0, 30, 0 }, { 2, 1, 1, 1, 1, 1, -800, 0, 20, 0 } })
            << QStringList({ "<tr><td>Ёмкость АКБ</td> <td>0.80 А*Ч</td></tr>",
                   "<tr><td>в АКБ передано</td> <td>0.40 А*Ч</td></tr>" })
            << QStringList();
        // The same amounts with no flag set: the net stays at 0.40, but the capacity row
        // disappears altogether.
        QTest::newRow("nothing measured")
            << records({ { 1, 0, 1, 1, 1, 1, 1200, 0, 30, 0 }, { 2, 0, 1, 1, 1, 1, -800, 0, 20, 0 } })
            << QStringList({ "<tr><td>в АКБ передано</td> <td>0.40 А*Ч</td></tr>" })
            << QStringList({ "Ёмкость АКБ</td>" });
        QTest::newRow("net zero")
            << records({ { 1, 0, 1, 1, 1, 1, 500, 0, 30, 0 }, { 2, 0, 1, 1, 1, 1, -500, 0, 20, 0 } })
            << QStringList({ "<tr><td>в АКБ передано</td> <td>0.00 А*Ч</td></tr>" }) << QStringList();
        // In binary floating point 0.3 - 0.1 - 0.2 leaves a tiny negative remainder, which would
        // switch the row to the "taken out" wording with a value of 0.00. The thousandths cancel
        // exactly: 300 - 100 - 200 = 0.
        QTest::newRow("+0.30 -0.10 -0.20 nets zero")
            << records({ { 1, 0, 1, 1, 1, 1, 300, 0, 30, 0 }, { 2, 0, 1, 1, 1, 1, -100, 0, 20, 0 },
                   { 3, 0, 1, 1, 1, 1, -200, 0, 20, 0 } })
            << QStringList({ "<tr><td>в АКБ передано</td> <td>0.00 А*Ч</td></tr>" })
            << QStringList({ "Из АКБ потреблено" });
        // A negative net is expressed by the wording of the row, not by a minus sign, and 2345
        // rounds to 2.35.
        QTest::newRow("taken out")
            << records({ { 1, 1, -5000, -5000, 26000, 20000, -2345, 0, 30, 0 } })
            << QStringList({ "<tr><td>Из АКБ потреблено</td> <td>2.35 А*Ч</td></tr>",
                   "<tr><td>Ёмкость АКБ</td> <td>2.35 А*Ч</td></tr>" })
            << QStringList();
        // Hours are not wrapped at 256.
        QTest::newRow("300 hours")
            << records({ { 1, 0, 1, 1, 1, 1, 1, 100, 0, 0 }, { 2, 0, 1, 1, 1, 1, 1, 100, 0, 0 },
                   { 3, 0, 1, 1, 1, 1, 1, 99, 59, 59 }, { 4, 0, 1, 1, 1, 1, 1, 0, 0, 1 } })
            << QStringList({ "<tr><td>Время выполнения</td> <td>300:00:00</td></tr>", "<td>99:59:59</td></tr>" })
            << QStringList();
    }
    void head_showsCapacityAndNetTransfer()
    {
        QFETCH(tavo::result_records_t, results);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The fragments are searched in the whole document, so a row can check the stage table as
        // well as the head, as 99:59:59 does in the 300 hours case.
        const QString doc = render(results);
        for (const QString &s : present)
            QVERIFY2(doc.contains(s), qPrintable(s));
        for (const QString &s : absent)
            QVERIFY2(!doc.contains(s), qPrintable(s));
    }

    // Markup typed into the maker, type or number must come out as visible text and must not alter
    // the structure of the page.
    void typedTexts_printAsTyped()
    {
        report_doc::head h = head_for({});
        h.maker = QStringLiteral("<b>Иванов");
        h.type = QStringLiteral("A&B");
        h.number = QStringLiteral("</td></tr></table><script>x</script>");
        const QString doc = report_doc::document("TavoReport", h, true, {}, {});
        QVERIFY(doc.contains(QStringLiteral("<tr><td>Ответственный</td> <td>&lt;b&gt;Иванов</td></tr>")));
        QVERIFY(doc.contains(QStringLiteral(
            "<td>A&amp;B № &lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;x&lt;/script&gt;</td>")));
        // This relies on the head carrying no verdict, because the verdict row writes a bold tag
        // of its own.
        QVERIFY(!doc.contains(QStringLiteral("<b>")));
        QVERIFY(!doc.contains(QStringLiteral("<script>")));
        // The two are the head table and the stage table, which is written even without rows. An
        // unescaped number would bring in a third.
        QCOMPARE(doc.count(QStringLiteral("</table>")), 2);
    }

    // With 23 sensors the tables split into 10, 10 and 3 columns, and the temperature tables all
    // come before the voltage tables.
    void sensorTables_tenSensorsEach_temperaturesFirst()
    {
        const tavo::result_records_t results
            = records({ { 1, 0, 1, 1, 1, 1, 1, 0, 1, 0 }, { 2, 0, 1, 1, 1, 1, 1, 0, 1, 0 } });
        // The second series is short: its missing cells are left out.
        const QString doc = render(results, true, { series(1, 23), series(2, 21) });
        QCOMPARE(captions(doc),
            QStringList({ "Результаты этапов", "Показания датчиков температуры 1 - 10",
                "Показания датчиков температуры 11 - 20", "Показания датчиков температуры 21 - 23",
                "Показания датчиков напряжения 1 - 10", "Показания датчиков напряжения 11 - 20",
                "Показания датчиков напряжения 21 - 23" }));
        QVERIFY(doc.contains(QStringLiteral("<td>T21 ℃</td><td>T22 ℃</td><td>T23 ℃</td></tr>")));
        // Cuts out the third temperature table, from just after its caption text to its first
        // closing tag.
        const QString last_t = doc.section(QStringLiteral("температуры 21 - 23"), 1).section(QStringLiteral("</table>"), 0, 0);
        // The first two lines are the rest of the caption and the column titles. Dropping them
        // leaves one line per stage.
        const QStringList rows = last_t.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QCOMPARE(rows.size(), 2);
        // Reading cells carry a style attribute and the stage number cell does not, so this counts
        // readings alone.
        QCOMPARE(rows[0].count(QStringLiteral("<td style")), 3);
        // The second stage has 21 sensors, so of T21 to T23 it fills just T21.
        QCOMPARE(rows[1].count(QStringLiteral("<td style")), 1);
    }

    // With details off the rows still feed the totals in the head, but neither the stage table nor
    // the sensor tables are written.
    void details_off_leavesOnlyTheHead()
    {
        const QString doc = render(records({ { 1, 1, 1, 1, 1, 1, 1000, 0, 1, 0 } }), false, { series(1, 3) });
        QVERIFY(!doc.contains(QStringLiteral("<table width=600")));
        QVERIFY(doc.contains(QStringLiteral("<tr><td>Ёмкость АКБ</td> <td>1.00 А*Ч</td></tr>")));
        // The head table must be followed directly by the end of the page, with no blank line
        // between them.
        QVERIFY(doc.endsWith(QStringLiteral("</table>\n</body></html>")));
    }

    void chartTime_isElapsed_pastADay_data()
    {
        QTest::addColumn<tavo::result_records_t>("results");
        QTest::addColumn<QStringList>("labels");
        // The stages add up to 20:00:00 + 07:37:10 = 27:37:10. Hours run on past 24, and the last
        // label is the true end, not the next round step at 30:00:00.
        QTest::newRow("27 h 37 min 10 s")
            << records({ { 1, 0, 1, 1, 1, 1, 1, 20, 0, 0 }, { 2, 0, 1, 1, 1, 1, 1, 7, 37, 10 } })
            << QStringList({ "00:00:00", "06:00:00", "12:00:00", "18:00:00", "24:00:00", "27:37:10" });
        // 90 s is a multiple of the 15 s step, so the end falls on a round step and must be
        // labelled once, not twice.
        QTest::newRow("90 s") << records({ { 1, 0, 1, 1, 1, 1, 1, 0, 1, 30 } })
                              << QStringList({ "00:00:00", "00:00:15", "00:00:30", "00:00:45", "00:01:00",
                                     "00:01:15", "00:01:30" });
        // A round step too close to the end gives way to the end's own label.
        QTest::newRow("2 h 0 min 5 s") << records({ { 1, 0, 1, 1, 1, 1, 1, 2, 0, 5 } })
                                       << QStringList({ "00:00:00", "00:30:00", "01:00:00", "01:30:00",
                                              "02:00:05" });
    }
    void chartTime_isElapsed_pastADay()
    {
        QFETCH(tavo::result_records_t, results);
        QFETCH(QStringList, labels);
        // The view is declared before the chart so that it is destroyed after the chart, which was
        // given its address.
        QtCharts::QChartView view;
        ReportChart chart(&view);
        // Filled twice: the second leaves no label of the first behind.
        chart.fill(report_doc::stage_rows(records({ { 1, 0, 1, 1, 1, 1, 1, 0, 0, 7 } })));
        chart.fill(report_doc::stage_rows(results));
        QtCharts::QCategoryAxis *axis = chart.time_axis();
        QCOMPARE(axis->categoriesLabels(), labels);
        const QVector<QPointF> points = chart.series(QStringLiteral("U"))->pointsVector();
        // Comparing with 0.0 leaves no tolerance here: Qt's fuzzy comparison accepts nothing but
        // an exact zero.
        QCOMPARE(axis->min(), 0.0);
        QCOMPARE(axis->max(), points.last().x());
        // A category's end value is where its label sits, so the last label has to stand exactly
        // at the last point of the curve.
        QCOMPARE(axis->endValue(labels.last()), points.last().x());
    }

    // Readings stored as decimals come back exactly; stage 0 rows at the start keep a series of their own.
    void regroup_givesBackTheSavedSeries()
    {
        QVector<report_doc::stored_sensor> rows;
        // The values cover both signs and the limits of 16 bits, and the stage numbers skip from 1
        // to 3, so regrouping cannot assume consecutive stages.
        const tavo::result_series_list_t saved {
            tavo::result_series_t { 0, { sensor(4350, 1001), sensor(-5500, 4095) } },
            tavo::result_series_t { 1, { sensor(29, 2000), sensor(32767, -32768) } },
            tavo::result_series_t { 3, { sensor(-1, 1) } },
        };
        for (const tavo::result_series_t &s : saved) {
            // Each value packs two signed 16-bit readings. The cast restores the sign: -5500 sits
            // in the low half as 60036 and comes back as -5500, stored as -5.5. A decimal such as
            // 0.029 has no exact binary form, so regroup must still arrive at the integer 29.
            for (const std::uint32_t v : s.values)
                rows.append({ s.index, std::int16_t(v & 0xFFFF) / 1000.0, std::int16_t(v >> 16) / 1000.0 });
        }
        QVERIFY(report_doc::regroup(rows) == saved);
    }

    // The head's verdict rows: capacity against nominal, the verdict with its threshold or why it is missing,
    // and the weak cells with their rule only where cells were reported.
    void verdictRows_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QStringList>("expected");
        // 36.8 of a nominal 40 is 92 %, above the threshold of 80 %, hence the pass.
        QTest::newRow("pass with a weak cell")
            << -36800 << false << 4
            << QStringList { "<tr><td>Ёмкость</td> <td>36.8 А·ч — 92 % от номинала 40 А·ч</td></tr>",
                   "<tr><td>Заключение</td> <td><b><font color=\"#006400\">Годна</font></b> (порог 80 % номинала)</td></tr>",
                   "<tr><td>Слабые элементы</td> <td>3 <small>(напряжение в конце разряда ниже медианы элементов более "
                   "чем на 5 % и более чем на 3σ)</small></td></tr>" };
        // The same discharge, but stopped early: the capacity counts as not measured, the reason
        // replaces the threshold, and with no cells there is no weak cell row.
        QTest::newRow("cut short, no cells")
            << -36800 << true << 0
            << QStringList { "<tr><td>Ёмкость</td> <td>не измерена</td></tr>",
                   "<tr><td>Заключение</td> <td><b><font color=\"#7a5a00\">Не определена</font></b> (метод остановлен "
                   "до конца измерения ёмкости)</td></tr>" };
    }
    void verdictRows()
    {
        QFETCH(int, capacity);
        QFETCH(bool, stopped);
        QFETCH(int, cells);
        QFETCH(QStringList, expected);
        const tavo::result_records_t results = records({ { 1, 1, -4000, -4000, 26000, 20000, capacity, 9, 0, 0 } });
        tavo::result_series_list_t readings;
        // Without cells the list stays empty, rather than holding a series with no values.
        if (cells > 0) {
            readings.push_back({ 1, {} });
            // Index 2 is reported as cell 3, since cells are numbered from 1. Its 900 lies about
            // 14 % below the median of 1050.
            for (int i = 0; i < cells; ++i)
                readings.back().values.push_back(sensor(25000, i == 2 ? 900 : 1050));
        }
        report_doc::head h;
        h.has_verdict = true;
        // The nominal 40 and the threshold 80 reappear in the expected texts, so they must be
        // changed together.
        h.verdict = battery_verdict::judge(results, readings, 40, 80, { stopped });
        QCOMPARE(report_doc::verdict_rows("TavoReport", h), expected);
        // Only between the head's time row and the end of the head table.
        const QString doc = report_doc::document("TavoReport", h, false, {}, {});
        // The surrounding tags pin the position: the verdict rows follow an ordinary head row and
        // are the last ones in the head table.
        QVERIFY(doc.contains(QStringLiteral("</td></tr>\n") + expected.join(QLatin1Char('\n')) + QStringLiteral("\n</table>")));
        // The flag alone decides: the verdict is still filled in, yet no rows may come out.
        h.has_verdict = false;
        QVERIFY(report_doc::verdict_rows("TavoReport", h).isEmpty());
    }

};

// Supplies main() with the application object that the chart view needs. The moc file is included
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(ReportDocumentTest)
#include "tst_reportdocument.moc"
