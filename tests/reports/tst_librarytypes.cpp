// The method library's battery models offered as report types, and the model a channel's method was made for.
#include "librarytypes.h"
#include "methodname.h"
#include "reportrecords.h"

#include <QSet>
#include <QTest>

using namespace report_testing;
using library_types::model;

class LibraryTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void modelOfMethod_data()
    {
        QTest::addColumn<QString>("method_name");
        QTest::addColumn<QString>("model_name");
        QTest::addColumn<double>("capacity");
        // The library knows "20НКБН-40" (40 A·h) and "20НКБН-40М" (45 A·h); the method header says 41 A·h.
        QTest::newRow("known model") << "20НКБН-40:КТЦ" << "20НКБН-40" << 40.0;
        QTest::newRow("longest known prefix") << "20НКБН-40М:КТЦ" << "20НКБН-40М" << 45.0;
        QTest::newRow("unknown model: the header's values") << "12СЦ-30:Заряд" << "12СЦ-30" << 41.0;
        QTest::newRow("method without a model") << "Заряд" << "" << 0.0;
        QTest::newRow("empty name") << "" << "" << 0.0;
    }
    void modelOfMethod()
    {
        QFETCH(QString, method_name);
        QFETCH(QString, model_name);
        QFETCH(double, capacity);
        const QVector<model> known { { QStringLiteral("20НКБН-40"), 24, 40 }, { QStringLiteral("20НКБН-40М"), 24, 45 } };
        tavo::method_t method;
        tavo::set_method_name(method, method_name);
        method.voltage = 24;
        method.capacity = 41;
        const model m = library_types::model_of_method(method, known);
        QCOMPARE(m.name, model_name);
        if (!model_name.isEmpty())
            QCOMPARE(m.capacity, capacity);
    }

    // Models become types once: missing ones added with their values, existing ones left as the shop set them,
    // a type marked deleted brought back when its model's method runs.
    void modelsBecomeTypesOnce()
    {
        StoreFolder f;
        QVERIFY(f.exec(QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity) VALUES ('20НКБН-40', 24, 38)")));
        const QVector<model> models { { QStringLiteral("20НКБН-40"), 24, 40 }, { QStringLiteral("10НКБН-25"), 12, 25 },
            { QStringLiteral("12СЦ-30"), 12, 30 } };
        QSqlDatabase db = f.store->database();
        QCOMPARE(library_types::add_missing_types(db, models), 2);
        QCOMPARE(library_types::add_missing_types(db, models), 0);
        QCOMPARE(f.column(QStringLiteral("SELECT name || '/' || voltage || '/' || capacity || '/' || threshold "
                                         "FROM tbattery_types ORDER BY name")),
            QStringList({ "10НКБН-25/12.0/25.0/80.0", "12СЦ-30/12.0/30.0/80.0", "20НКБН-40/24.0/38.0/80.0" }));

        QVERIFY(f.exec(QStringLiteral("UPDATE tbattery_types SET is_del = 1 WHERE name = '12СЦ-30'")));
        const qint64 id = library_types::ensure_type(db, models[2]);
        QCOMPARE(id, f.value(QStringLiteral("SELECT id FROM tbattery_types WHERE name = '12СЦ-30'")).toLongLong());
        QCOMPARE(f.value(QStringLiteral("SELECT is_del FROM tbattery_types WHERE id = %1").arg(id)).toInt(), 0);
        QCOMPARE(library_types::ensure_type(db, model {}), qint64(-1));
    }

    // The shipped libraries' models are offered as they are stored there.
    void shippedLibraryModels_areOffered()
    {
        StoreFolder f;
        const QVector<model> models = library_types::library_models();
        QVERIFY(!models.isEmpty());
        QSet<QString> names;
        for (const model &m : models) {
            QVERIFY(!m.name.isEmpty());
            QVERIFY2(!names.contains(m.name), qPrintable(m.name));
            names.insert(m.name);
        }
        QCOMPARE(library_types::add_missing_types(f.store->database(), models), models.size());
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM tbattery_types")).toInt(), models.size());
    }
};

QTEST_MAIN(LibraryTypesTest)
#include "tst_librarytypes.moc"
