// A stored service report written as CSV: one header row, a row per stage with its start in elapsed seconds, a
// row per sensor reading; the numbers read back the same in both dialects.
#include "csvwriter.h"
#include "reportcsv.h"
#include "reportrecords.h"

#include <QBuffer>
#include <QtTest>

#include <memory>

using namespace report_testing;
using namespace runlog;

class TestReportCsv : public QObject
{
    Q_OBJECT
    std::unique_ptr<StoreFolder> f;

private slots:
    void init() { f = std::make_unique<StoreFolder>(); }
    void cleanup() { f.reset(); }

    void storedReport_readsBackToTheSameNumbers_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("russian spreadsheet") << int(csv_dialect::russian_spreadsheet);
        QTest::newRow("plain") << int(csv_dialect::plain);
    }

    void storedReport_readsBackToTheSameNumbers()
    {
        QFETCH(int, dialect);
        const csv_dialect d = csv_dialect(dialect);
        const qint64 battery = f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A;17,\"x\""));
        const qint64 user = f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        // 2 h 3 min 4 s of charge, then 1 s of discharge; two sensors in the first stage, one in the second.
        const tavo::result_records_t results = records({ { 1, 1, 12345, -250, 23999, 28001, -1234, 2, 3, 4 },
            { 2, 0, 7, 8, 9, 10, 11, 0, 0, 1 } });
        tavo::result_series_list_t series { tavo::result_series_t { 1, { sensor(-5500, 1300), sensor(32767, -1) } },
            tavo::result_series_t { 2, { sensor(0, 1) } } };
        QVERIFY(f->store->store_report(user, battery, results, series));
        const qint64 id = f->value(QStringLiteral("SELECT max(id) FROM treport")).toLongLong();

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(write_report_csv(f->store->database(), id, &buffer, d));
        const QList<QStringList> rows = read_csv(buffer.data(), d);
        QCOMPARE(rows.size(), 1 + 2 + 3 + 1);
        for (const QStringList &r : rows)
            QCOMPARE(r.size(), rows.first().size());
        QVERIFY(rows[0].contains(QStringLiteral("Ёмкость, А·ч")));
        // The serial number with separators and quotes comes back whole.
        QCOMPARE(rows[1][2], QStringLiteral("A;17,\"x\""));
        QVERIFY(QDateTime::fromString(rows[1][0], Qt::ISODate).isValid());

        const auto num = [d](const QString &s) { return read_csv_number(s, d); };
        QCOMPARE(rows[1][3], QStringLiteral("Иванов П."));
        QCOMPARE(rows[1][4], QStringLiteral("этап"));
        QCOMPARE(rows[1][6], QStringLiteral("0"));
        QCOMPARE(rows[1][7], QStringLiteral("7384"));
        QCOMPARE(num(rows[1][8]), 12.345);
        QCOMPARE(num(rows[1][9]), -0.25);
        QCOMPARE(num(rows[1][11]), 28.001);
        QCOMPARE(num(rows[1][12]), -1.234);
        // The second stage begins where the first ended.
        QCOMPARE(rows[2][6], QStringLiteral("7384"));
        QCOMPARE(rows[3][4], QStringLiteral("датчик"));
        // Sensors counted from 1; temperatures to the thousandth.
        QCOMPARE(rows[3][13], QStringLiteral("1"));
        QCOMPARE(num(rows[3][14]), -5.5);
        QCOMPARE(num(rows[3][15]), 1.3);
        QCOMPARE(rows[4][13], QStringLiteral("2"));
        QCOMPARE(num(rows[4][14]), 32.767);
        QCOMPARE(num(rows[4][15]), -0.001);
        QCOMPARE(rows[5][5], QStringLiteral("2"));
        QCOMPARE(rows[5][6], QStringLiteral("7384"));
        // Last, the verdict: the type has no nominal, so none can be given; the measured capacity is there.
        QCOMPARE(rows[6][4], QStringLiteral("заключение"));
        QCOMPARE(rows[6][5], QStringLiteral("Не определена: 1.23 А·ч — номинал типа не задан "
                                            "(у типа АКБ не задана номинальная ёмкость)"));
        QCOMPARE(num(rows[6][12]), 1.234);
        QCOMPARE(rows[6].size(), rows[0].size());
    }

    void missingReport_writesNothing()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(!write_report_csv(f->store->database(), 4711, &buffer, csv_dialect::plain));
        QVERIFY(buffer.data().isEmpty());
    }
};

QTEST_MAIN(TestReportCsv)
#include "tst_reportcsv.moc"
