/*
 * Brings a store's schema up to the newest script in a folder. apply() first makes sure, in one
 * transaction, that the schema_version table exists, running the base script before it on an empty
 * store. It then compares the recorded version with the scripts and runs each higher one in a
 * transaction that also holds its record, so script and version number are committed or rolled
 * back together. statements() cuts a script into pieces because each piece is executed as a query
 * of its own.
 */
#include "schemamigrations.h"

#include "logging.h"
#include "storeengine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace schema_migrations {

namespace {
bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qCWarning(lcApp) << "schema change failed:" << q.lastError().text() << sql;
    return false;
}

// Stops at the first failing statement and leaves the earlier ones in effect; the caller's
// transaction has to undo them.
bool run_file(QSqlDatabase &db, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "schema script not readable:" << path;
        return false;
    }
    const QStringList sql = statements(QString::fromUtf8(file.readAll()));
    for (const QString &s : sql) {
        if (!run(db, s))
            return false;
    }
    return true;
}

// On the server every schema change of a store is made under one lock, taken again in each transaction, so
// stations starting together never apply a script twice.
bool lock_store(QSqlDatabase &db)
{
    if (!store_engine::is_server(db))
        return true;
    // The key is hashed from the schema name too, so stores in different schemas normally do not
    // wait for each other. The lock ends with the transaction, at commit or rollback, so there is
    // no call to release it.
    return run(db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('celvane migrate ' || current_schema()))"));
}

// A query that fails also gives false, so the base script is not run on a store whose contents
// could not be read.
bool store_is_empty(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    const QString sql = store_engine::is_server(db)
        ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    return q.exec(sql) && q.next() && q.value(0).toInt() == 0;
}

// The version is the primary key: recording a number twice fails, and the caller then rolls back.
bool record(QSqlDatabase &db, int number, const QString &name)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral(
            "INSERT INTO schema_version (version, name, applied) VALUES (:version, :name, :applied)")))
        return false;
    q.bindValue(QStringLiteral(":version"), number);
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":applied"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    return q.exec();
}

// A "CREATE TRIGGER … BEGIN" whose END has not come yet (the server's triggers call a function instead).
bool inside_trigger_body(const QString &statement)
{
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?TRIGGER\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression begin(QStringLiteral("\\bBEGIN\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);
    // At the semicolon after "CREATE TRIGGER t ... BEGIN DELETE FROM x" there is no END yet, so
    // this is true. Once the text ends in "; END" it is false, and the next semicolon closes the
    // whole trigger.
    return head.match(statement).hasMatch() && begin.match(statement).hasMatch() && !end.match(statement).hasMatch();
}

const QRegularExpression &numbered()
{
    // 003-add.pg.sql captures 003 and pg; 003-add.sql captures 003 and an empty engine, which
    // marks a common script.
    static const QRegularExpression re(QStringLiteral("^(\\d{3})-.+?(?:\\.(pg|sqlite))?\\.sql$"));
    return re;
}
} // namespace

std::map<int, QString> scripts(const QString &folder, bool server)
{
    std::map<int, QString> common;
    std::map<int, QString> own;
    const QString mine = server ? QStringLiteral("pg") : QStringLiteral("sqlite");
    const QStringList names = QDir(folder).entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name);
    // Names come sorted and emplace() keeps the first, so of two common scripts with one number
    // the earlier name counts.
    for (const QString &name : names) {
        const QRegularExpressionMatch m = numbered().match(name);
        if (!m.hasMatch())
            continue;
        const int number = m.captured(1).toInt();
        if (m.captured(2).isEmpty())
            common.emplace(number, name);
        else if (m.captured(2) == mine)
            own.emplace(number, name);
    }
    for (const auto &[number, name] : own)
        common[number] = name;
    return common;
}

int known_version(const QString &folder)
{
    const auto a = scripts(folder, false);
    const auto b = scripts(folder, true);
    // An engine's own script can be the last one: with 004-a.sql and 005-b.pg.sql the SQLite list
    // ends at 4, the server's at 5, and the result is 5.
    return qMax(a.empty() ? 0 : a.rbegin()->first, b.empty() ? 0 : b.rbegin()->first);
}

int current_version(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // max() over an empty table gives one row with NULL, which toInt() turns into 0; a missing
    // table makes exec() fail and gives 0 as well.
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// Walks the script once, tracking whether it is at a line start, in a quoted string or in a
// dollar-quoted body. A doubled quote closes the string and opens it again at once, so the
// semicolon in 'it''s; fine' does not split.
QStringList statements(const QString &script)
{
    QStringList out;
    QString current;
    QString dollar_tag; // inside $tag$ … $tag$ while not empty
    bool in_quote = false;
    bool line_start = true;
    for (int i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (line_start && !in_quote && dollar_tag.isEmpty()) {
            int j = i;
            while (j < script.size() && (script.at(j) == QLatin1Char(' ') || script.at(j) == QLatin1Char('\t')))
                ++j;
            if (script.mid(j, 2) == QLatin1String("--")) {
                const int end = script.indexOf(QLatin1Char('\n'), j);
                if (end < 0)
                    break;
                i = end; // the newline itself is kept below
                // line_start is still true after this, so a comment line that follows directly is
                // dropped as well.
                current += QLatin1Char('\n');
                continue;
            }
        }
        line_start = c == QLatin1Char('\n');
        if (!dollar_tag.isEmpty()) {
            // Only the tag that opened the body closes it: a $$ within $fn$ ... $fn$ is plain
            // text.
            if (script.midRef(i, dollar_tag.size()) == dollar_tag) {
                current += dollar_tag;
                i += dollar_tag.size() - 1;
                dollar_tag.clear();
                continue;
            }
        } else if (in_quote) {
            if (c == QLatin1Char('\''))
                in_quote = false;
        } else if (c == QLatin1Char('\'')) {
            in_quote = true;
        } else if (c == QLatin1Char('$')) {
            // \G ties the match to position i, so a parameter such as $1 is not taken for the
            // start of a body further on.
            static const QRegularExpression tag(QStringLiteral("\\G\\$[A-Za-z_]*\\$"));
            const QRegularExpressionMatch m = tag.match(script, i);
            if (m.hasMatch()) {
                dollar_tag = m.captured(0);
                current += dollar_tag;
                i += dollar_tag.size() - 1;
                continue;
            }
        } else if (c == QLatin1Char(';')) {
            // SQLite trigger bodies hold statements of their own up to END.
            if (inside_trigger_body(current)) {
                current += c;
                continue;
            }
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

result apply(QSqlDatabase db, const QString &folder, const QString &base_script)
{
    // The result starts as failed, so the early returns below report failure without setting it.
    result r;
    if (!db.isOpen())
        return r;
    const bool server = store_engine::is_server(db);
    const std::map<int, QString> pending = scripts(folder, server);
    r.known = pending.empty() ? 0 : pending.rbegin()->first;

    bool upgraded = false;
    {
        if (!db.transaction())
            return r;
        bool ok = lock_store(db);
        if (ok && !base_script.isEmpty() && store_is_empty(db)) {
            ok = run_file(db, base_script);
            // A store just built from the base script counts as upgraded even if no numbered
            // script is left to run.
            upgraded = ok;
        }
        ok = ok
            && run(db,
                QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY NOT NULL, "
                               "name TEXT NOT NULL, applied TEXT NOT NULL)"));
        if (!ok || !db.commit()) {
            db.rollback();
            return r;
        }
    }
    r.version = current_version(db);
    if (r.version > r.known) {
        qCWarning(lcApp) << "store" << db.connectionName() << "has schema" << r.version << "but this station knows"
                         << r.known;
        r.what = outcome::newer;
        return r;
    }
    for (const auto &[number, name] : pending) {
        if (number <= r.version)
            continue;
        if (!db.transaction())
            return r;
        bool ok = lock_store(db);
        // Another station may have applied it while this one waited for the lock.
        const bool done_meanwhile = ok && current_version(db) >= number;
        ok = ok && (done_meanwhile || (run_file(db, QDir(folder).filePath(name)) && record(db, number, name)));
        if (!ok || !db.commit()) {
            qCWarning(lcApp) << "schema script rolled back:" << name << db.lastError().text();
            db.rollback();
            // Scripts committed earlier stay: if 4 went through and 5 failed, the store is left at
            // 4 and the next apply() begins with 5.
            r.version = current_version(db);
            return r;
        }
        upgraded = upgraded || !done_meanwhile;
        r.version = number;
    }
    r.version = current_version(db);
    r.what = upgraded ? outcome::upgraded : outcome::current;
    return r;
}

} // namespace schema_migrations
