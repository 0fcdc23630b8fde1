#pragma once
// Moving a shop onto its server: a one-time copy of this station's local report store and method libraries into
// the server's. Rows already there are recognised (operators by name, battery types by name, batteries by serial
// number, reports by uid, methods by content), so the copy may run again, and from several stations: they take
// turns under one server-wide lock. Each report and each method goes over in a transaction of its own, so an
// interrupted copy leaves whole units behind and a second run finishes it.
#include "storeengine.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace server_copy {

// One kind of record: what went over, what the server had already, what was left behind and why (conflicts),
// and what failed to be written (tried again by the next run).
struct tally
{
    int copied = 0;
    int present = 0;
    int conflicts = 0;
    int failed = 0;

    bool operator==(const tally &o) const
    {
        return copied == o.copied && present == o.present && conflicts == o.conflicts && failed == o.failed;
    }
};

struct summary
{
    tally operators;
    tally battery_types;
    tally batteries;
    tally reports;
    tally battery_methods; // which method each battery was run with
    // Both method libraries together.
    tally method_types;
    tally models;
    tally methods;
    tally links;

    // One line per record left behind, for the user to resolve before running the copy again.
    QStringList conflicts;
    // Empty when the copy ran to its end; otherwise why it stopped (the units copied before that stay).
    QString error;

    bool complete() const { return error.isEmpty(); }
    // "Отчёты: перенесено 120, уже были 3. Батареи: …" and the conflict lines.
    QString text() const;
};

// Where the copy has got to: units (reports and methods) done of the total, and what is being done.
struct progress
{
    int done = 0;
    int total = 0;
    QString stage;
};
// Called between units in the copying thread; returning false stops the copy there (it counts as interrupted).
using progress_fn = std::function<bool(const progress &)>;

// Copies this station's local stores (data/svcreports.db3, data/pmethods.db3, data/cmethods.db3) to the server.
// Runs in any thread: it opens connections of its own and closes them again.
summary copy_to_server(const store_engine::location &server, const progress_fn &report_progress = {});

} // namespace server_copy
