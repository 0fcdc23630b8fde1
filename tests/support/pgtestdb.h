#pragma once
// A fresh, empty database on the test's PostgreSQL cluster (tests/support/pg-run.sh), dropped again when the
// fixture goes. Outside that wrapper no server is there, and the fixture says so.
#include "storeengine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QtGlobal>

class PgTestDatabase
{
public:
    PgTestDatabase()
    {
        if (!available())
            return;
        name_ = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
        admin([this](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name_)))
                error_ = q.lastError().text();
        });
    }
    ~PgTestDatabase()
    {
        if (name_.isEmpty())
            return;
        // Connections the test left open would block the drop.
        admin([this](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        });
    }
    PgTestDatabase(const PgTestDatabase &) = delete;
    PgTestDatabase &operator=(const PgTestDatabase &) = delete;

    // Whether the test runs inside pg-run.sh.
    static bool available() { return qEnvironmentVariableIsSet("CELVANE_TEST_SERVER"); }
    bool ok() const { return available() && error_.isEmpty(); }
    QString error() const { return available() ? error_ : QStringLiteral("no test server: run under pg-run.sh"); }
    QString name() const { return name_; }

    // The settings that reach this database, as a station would have them.
    store_engine::location location() const
    {
        store_engine::location where;
        where.on_server = true;
        where.server = server();
        where.server.database = name_;
        return where;
    }
    static store_engine::server_settings server()
    {
        store_engine::server_settings s;
        s.host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
        s.port = qEnvironmentVariableIntValue("PGPORT");
        s.user = qEnvironmentVariable("PGUSER");
        s.database = qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres"));
        s.sslmode = QStringLiteral("disable");
        return s;
    }

private:
    template<typename F>
    void admin(F &&work)
    {
        const QString conn = QStringLiteral("pg-admin-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            const store_engine::server_settings s = server();
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setDatabaseName(s.database);
            if (db.open())
                work(db);
            else
                error_ = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    QString name_;
    QString error_;
};

// In a test function: fails when the test should have a server, skips only when run by hand outside pg-run.sh.
#define PG_TEST_DATABASE(var)                                                                                     \
    PgTestDatabase var;                                                                                            \
    if (!PgTestDatabase::available())                                                                              \
        QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");                              \
    QVERIFY2(var.ok(), qPrintable(var.error()))
