// How long the outbox takes to send 1,000 reports (each 6 stages of 8 sensors unless told otherwise) to a server
// that was away and is back: from the pass's start to the last report removed. Run under
// tests/support/pg-run.sh; --reports N, --stages S and --sensors K change the load.
#include "paths.h"
#include "pgtestdb.h"
#include "reportdatabase.h"
#include "reportoutbox.h"
#include "reportoutboxdrain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
// Returns the number after the named option, or the fallback if the option is absent or is the
// last word. Text that is no number gives 0.
int option(const QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// Builds report n from its arguments alone, so two runs with the same options send the same load.
outbox_report report(int n, int stages, int sensors, qint64 user, qint64 battery)
{
    outbox_report r;
    r.user_id = user;
    r.battery_id = battery;
    r.serial = QStringLiteral("N-1");
    r.method = QStringLiteral("Контрольный цикл");
    // Reports lie one minute apart from a fixed start, so each has its own time: number 0 is made
    // at 08:00 and number 61 at 09:01.
    r.made = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(qint64(n) * 60);
    for (int s = 1; s <= stages; ++s) {
        tavo::result_record_t rec;
        rec.bytes[0] = quint8(s);
        rec.bytes[1] = quint8(s % 2);
        for (int b = 2; b < 22; ++b)
            rec.bytes[std::size_t(b)] = quint8(s * 7 + b + n);
        rec.bytes[23] = 30;
        r.results.push_back(rec);
        tavo::result_series_t series;
        series.index = quint8(s);
        for (int i = 0; i < sensors; ++i)
            series.values.push_back(quint32(25000 + i) | (quint32(1300 + s) << 16));
        r.series.push_back(series);
    }
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int reports = option(args, QStringLiteral("--reports"), 1000);
    const int stages = option(args, QStringLiteral("--stages"), 6);
    const int sensors = option(args, QStringLiteral("--sensors"), 8);

    PgTestDatabase pg;
    if (!pg.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(pg.error()));
        return 1;
    }
    QTemporaryDir dir;
    // The program folder and the store's location are both set before the first ReportDatabase is
    // made, so that it opens in the temporary folder and on the test server.
    set_app_dir(dir.path());
    store_engine::set_location(pg.location());
    qint64 user = 0;
    qint64 battery = 0;
    auto store = std::make_unique<ReportDatabase>();
    {
        // The query lives in a block of its own, because Qt wants queries gone before their
        // connection is closed.
        QSqlQuery q(store->database());
        q.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')"));
        q.exec(QStringLiteral("INSERT INTO tbattery_types (name, capacity) VALUES ('20НКБН-40', 40)"));
        q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) "
                              "SELECT id, 'N-1' FROM tbattery_types"));
        // The ids are read back and not assumed, since the reports must name a user and a battery
        // that exist on the server.
        q.exec(QStringLiteral("SELECT max(id) FROM tusers"));
        user = q.next() ? q.value(0).toLongLong() : 0;
        q.exec(QStringLiteral("SELECT max(id) FROM tbattery_list"));
        battery = q.next() ? q.value(0).toLongLong() : 0;
    }

    const QString path = dir.filePath(QStringLiteral("outbox.db3"));
    QElapsedTimer fill_clock;
    fill_clock.start();
    {
        // The outbox object is closed at the end of this block, before the drain opens the same
        // file. Filling has its own clock and is not part of the drain time.
        ReportOutbox box(path);
        for (int n = 0; n < reports; ++n) {
            outbox_report r = report(n, stages, sensors, user, battery);
            if (!box.keep(r)) {
                std::fprintf(stderr, "outbox not written\n");
                return 1;
            }
        }
    }

    std::printf("outbox filled: %d reports kept in %lld ms\n", reports, fill_clock.elapsed());
    ReportOutboxDrain drain(path);
    int sent = 0;
    // Stays -1 until a pass has reported, so it can't be mistaken for an empty outbox.
    int left = -1;
    QEventLoop loop;
    // Connected before the drain starts, so the end of the pass can't be missed. With the loop as
    // context object the lambda runs in the main thread, where sent and left live.
    QObject::connect(&drain, &ReportOutboxDrain::pass_finished, &loop, [&](int s, int l, bool) {
        sent = s;
        left = l;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    drain.start();
    loop.exec();
    const qint64 ms = clock.elapsed();

    // Counted on the server itself as a check on what the drain reports; -1 means that the query
    // gave no row.
    int on_server = -1;
    {
        QSqlQuery q(store->database());
        q.exec(QStringLiteral("SELECT count(*) FROM treport"));
        on_server = q.next() ? q.value(0).toInt() : -1;
    }
    // The store is closed before the location it was opened with is replaced.
    store.reset();
    std::printf("outbox drain: %d reports (%d stages, %d sensor rows each): %lld ms, %.1f ms per report; "
                "sent %d, left %d, on the server %d; target under 30000 ms for 1000\n",
        reports, stages, stages * sensors, ms, double(ms) / std::max(1, reports), sent, left, on_server);
    store_engine::set_location(store_engine::location());
    set_app_dir(QString());
    // Success means that sent, kept and stored reports agree. The time target is only printed and
    // doesn't affect the exit code.
    return sent == reports && left == 0 && on_server == reports ? 0 : 1;
}
