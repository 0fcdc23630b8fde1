#pragma once
// The test's own PostgreSQL cluster (tests/support/pg-run.sh), found by its port and stopped or started with
// the cluster tools, for tests of a station whose server goes away.
#include <QProcess>
#include <QString>
#include <QStringList>

inline bool pg_test_cluster(const QString &action)
{
    QProcess list;
    list.start(QStringLiteral("pg_lsclusters"), { QStringLiteral("-h") });
    if (!list.waitForFinished(10000))
        return false;
    const QString port = qEnvironmentVariable("PGPORT");
    const QStringList lines = QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() >= 3 && f.at(2) == port)
            return QProcess::execute(QStringLiteral("pg_ctlcluster"),
                       { f.at(0), f.at(1), action, QStringLiteral("-m"), QStringLiteral("fast") })
                == 0;
    }
    return false;
}
