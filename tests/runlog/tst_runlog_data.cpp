// Min/max decimation and the CSV dialects.
#include "csvwriter.h"
#include "decimate.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace runlog;

namespace {

// Each value becomes one voltage sample, evenly spaced in time: three values with the defaults get
// t = 1000000, 1001000 and 1002000. NAN passes through unchanged and stands for an unknown
// reading.
samples_t series(const QVector<double> &values, qint64 t0 = 1000000, qint64 step = 1000)
{
    samples_t out;
    for (int i = 0; i < values.size(); ++i) {
        sample s;
        s.t = t0 + i * step;
        s.voltage = values[i];
        out.append(s);
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The tests share no members, so their order does not matter.
class TestRunLogData : public QObject
{
    Q_OBJECT
private slots:
    void decimation_keepsEveryColumnsExtremes_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<int>("columns");
        // The fixed seed gives the same noise on each run, so a failing column can be reproduced.
        QRandomGenerator rng(7);
        QVector<double> noise;
        for (int i = 0; i < 28800; ++i)
            noise.append(rng.bounded(1000.0));
        QTest::newRow("8 h of noise into 800 columns") << noise << 800;
        QVector<double> spikes(5000, 12.0);
        // The high and the low spike are neighbours and both land in column 74 of 300, so that
        // column has to keep two points. The last one sits on the very end of the range, in column
        // 299.
        spikes[1234] = 15.5;
        spikes[1235] = 3.0;
        spikes[4999] = 40.0;
        QTest::newRow("single-sample spikes") << spikes << 300;
        // With three columns, the first holds 1 and 5, the last holds -2 and 7, and the middle one
        // holds nothing but NAN, so it has no extremes to look for.
        QVector<double> gaps = { 1, NAN, 5, NAN, NAN, -2, 7, NAN };
        QTest::newRow("unknown values") << gaps << 3;
        QTest::newRow("fewer samples than columns") << QVector<double> { 4, 1, 9 } << 1000;
    }

    // Works out each column's minimum and maximum straight from the samples, then looks for both
    // among the decimated points.
    void decimation_keepsEveryColumnsExtremes()
    {
        QFETCH(QVector<double>, values);
        QFETCH(int, columns);
        const samples_t s = series(values);
        const qint64 from = s.first().t;
        const qint64 to = s.last().t;
        const QVector<QPointF> points = decimate_min_max(s, &sample::voltage, from, to, columns);
        QVERIFY(points.size() <= 2 * columns);
        // Strictly increasing times also rule out drawing the same sample twice when it is both
        // the minimum and the maximum of its column.
        for (int i = 1; i < points.size(); ++i)
            QVERIFY2(points[i].x() > points[i - 1].x(), "points go forward in time");
        // Every column's extremes are points of the line, with their own times.
        const double span = double(to - from) + 1.0;
        QMap<int, QPair<double, double>> extremes;
        for (const sample &x : s) {
            if (std::isnan(x.voltage))
                continue;
            // The extra millisecond in span keeps the last sample inside the last column: 4999000
            // * 300 / 4999001 truncates to 299, where a span of 4999000 would give 300.
            const int c = int(double(x.t - from) * columns / span);
            auto it = extremes.find(c);
            if (it == extremes.end())
                extremes.insert(c, { x.voltage, x.voltage });
            else
                *it = { qMin(it->first, x.voltage), qMax(it->second, x.voltage) };
        }
        for (auto it = extremes.cbegin(); it != extremes.cend(); ++it) {
            bool min_found = false;
            bool max_found = false;
            for (const QPointF &p : points) {
                // Points are assigned to columns by the same formula as the samples, so an extreme
                // moved to another column's time does not count.
                if (int((p.x() - from) * columns / span) != it.key())
                    continue;
                // Exact comparison is intended: a point has to carry a sample's own value, not an
                // average. One point may satisfy both flags.
                min_found |= p.y() == it.value().first;
                max_found |= p.y() == it.value().second;
            }
            QVERIFY2(min_found && max_found, qPrintable(QStringLiteral("column %1").arg(it.key())));
        }
    }

    void decimation_ofAZoomedRange_reachesBothEdges()
    {
        const samples_t s = series({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
        // From the fourth sample to the sixth: the third and the seventh carry the line to the edges.
        const QVector<QPointF> points = decimate_min_max(s, &sample::voltage, s[3].t, s[5].t, 10);
        // Three samples lie inside the range, and one neighbour on each side makes five.
        QCOMPARE(points.size(), 5);
        QCOMPARE(points.first(), QPointF(s[2].t, 3));
        QCOMPARE(points.last(), QPointF(s[6].t, 7));
    }

    void csv_runReadsBackToTheSameNumbers_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("separator");
        QTest::newRow("russian spreadsheet") << int(csv_dialect::russian_spreadsheet) << ";";
        QTest::newRow("plain") << int(csv_dialect::plain) << ",";
    }

    // Writes fifty samples, parses the bytes with the same dialect and compares field by field,
    // allowing only for the decimals each column keeps.
    void csv_runReadsBackToTheSameNumbers()
    {
        QFETCH(int, dialect);
        QFETCH(QString, separator);
        const csv_dialect d = csv_dialect(dialect);
        run_info run;
        run.started = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch();
        samples_t samples;
        for (int i = 0; i < 50; ++i) {
            sample s;
            // The 7 ms offset keeps times off whole seconds: sample 1 is 1507 ms into the run, so
            // its first field drops to a whole second while the second reads 1.507.
            s.t = run.started + i * 1500 + 7;
            s.voltage = 24.0 + i * 0.013;
            s.current = i < 25 ? 10.25 : -8.5;
            s.capacity = i * 0.004;
            s.temperature = i % 10 == 0 ? NAN : 21.5 + i * 0.1;
            s.stage = i < 25 ? 1 : 2;
            s.cycle = 1;
            s.mode = 3;
            samples.append(s);
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(write_run_csv(&buffer, d, run, samples));
        const QByteArray bytes = buffer.data();
        // Comparing two booleans checks both directions: the UTF-8 byte order mark must be there
        // for the spreadsheet dialect and absent from the plain one.
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), d == csv_dialect::russian_spreadsheet);
        QVERIFY(bytes.contains("\r\n"));

        const QList<QStringList> rows = read_csv(bytes, d);
        QCOMPARE(rows.size(), samples.size() + 1);
        QCOMPARE(rows[0].first(), QStringLiteral("Время"));
        QVERIFY(rows[0].contains(QStringLiteral("Напряжение, В")));
        for (int i = 0; i < samples.size(); ++i) {
            const QStringList &r = rows[i + 1];
            const sample &s = samples[i];
            QCOMPARE(r.size(), 9);
            // Integer division cuts the milliseconds off, matching a timestamp written to the
            // second.
            QCOMPARE(QDateTime::fromString(r[0], Qt::ISODate).toMSecsSinceEpoch(), s.t / 1000 * 1000);
            bool ok = false;
            QCOMPARE(read_csv_number(r[1], d, &ok), (s.t - run.started) / 1000.0);
            QVERIFY(ok);
            QCOMPARE(read_csv_number(r[2], d), std::round(s.voltage * 1000) / 1000);
            // 10.25 and -8.5 are exact in binary and short in decimal, so no rounding is needed
            // here.
            QCOMPARE(read_csv_number(r[3], d), s.current);
            QCOMPARE(read_csv_number(r[4], d), std::round(s.capacity * 1000) / 1000);
            // An unknown temperature is written as an empty field, not as a number or the text
            // "nan".
            if (std::isnan(s.temperature))
                QVERIFY(r[5].isEmpty());
            else
                QCOMPARE(read_csv_number(r[5], d), std::round(s.temperature * 10) / 10);
            QCOMPARE(r[6].toInt(), s.stage);
            // The other dialect's decimal mark never appears in a number.
            QVERIFY(!r[2].contains(d == csv_dialect::plain ? QLatin1Char(',') : QLatin1Char('.')));
        }
        Q_UNUSED(separator)
    }

    void csv_fieldsWithSeparatorsQuotesAndLineBreaks_areQuoted_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain: comma and quote") << int(csv_dialect::plain)
                                                << QStringList { "a,b", "say \"hi\"", "x;y" }
                                                << QByteArray("\"a,b\",\"say \"\"hi\"\"\",x;y\r\n");
        // Here the comma in 1,5 needs no quotes because the separator is a semicolon. The line
        // break inside the quoted cell stays a bare \n, while the row itself ends in \r\n.
        QTest::newRow("russian: semicolon and line break")
            << int(csv_dialect::russian_spreadsheet) << QStringList { "a;b", "1,5", "two\nlines" }
            << QByteArray("\xEF\xBB\xBF\"a;b\";1,5;\"two\nlines\"\r\n");
    }

    void csv_fieldsWithSeparatorsQuotesAndLineBreaks_areQuoted()
    {
        QFETCH(int, dialect);
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, expected);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CsvWriter w(&buffer, csv_dialect(dialect));
        QVERIFY(w.write_row(cells));
        QCOMPARE(buffer.data(), expected);
        const QList<QStringList> back = read_csv(buffer.data(), csv_dialect(dialect));
        // Neither the line break inside quotes nor the closing \r\n may produce a second row, and
        // the byte order mark must not stick to the first cell.
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first(), cells);
    }
};

// No widgets are used, so a core application without a GUI is enough. The moc include has to
// follow the class, which is declared in this source file.
QTEST_GUILESS_MAIN(TestRunLogData)
#include "tst_runlog_data.moc"
