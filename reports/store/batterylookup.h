#pragma once
// Finding a battery by its serial number (typed or scanned), registering a new one under a type, the method it
// was run with last, and which battery each channel's run serves.
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class ReportDatabase;

struct battery_info
{
    qint64 id = -1;
    qint64 type_id = -1;
    QString serial;
    QString type_name;
    double voltage = 0.0;
    double capacity = 0.0;

    bool known() const { return id > 0; }
};

// A library method as the method choice offers it: the model it was chosen under (empty for an abstract method)
// and its library identifier.
struct battery_method
{
    int kind = -1;
    QString model;
    quint16 method_id = 0xFFFF;
    QString name;

    bool known() const { return kind >= 0 && method_id != 0 && method_id != 0xFFFF; }
};

namespace battery_lookup {

// Scanners may wrap the number in blanks or control characters; what is left is the serial number.
QString clean_serial(const QString &typed);

// The battery with this serial number that is not marked deleted; an unknown battery otherwise.
battery_info find(ReportDatabase &store, const QString &serial);
// Registers the number under a type. A number marked deleted comes back under the new type, since the unique
// index keeps it from being added again. An unknown battery when the type is missing or the write fails.
battery_info register_battery(ReportDatabase &store, const QString &serial, qint64 type_id);
// Types not marked deleted, by name: (id, name).
QList<QPair<qint64, QString>> types(ReportDatabase &store);

// Remembers that a run of the battery started with this method.
bool note_method(ReportDatabase &store, qint64 battery_id, const battery_method &method);
// The method of the battery's latest run in a library kind; unknown when it never ran one there.
battery_method last_method(ReportDatabase &store, qint64 battery_id, int kind);

} // namespace battery_lookup

// Which battery each channel serves: the one chosen for its next run, and the one its current or last run took,
// so that the report of a run names its battery without the operator picking it again. GUI thread only.
class RunBatteries
{
public:
    // The battery for the channel's next run (an unknown battery forgets the choice).
    static void choose(const QObject *connection, uint channel, const battery_info &battery);
    static battery_info chosen(const QObject *connection, uint channel);
    // The chosen battery goes with the run that starts now.
    static void run_started(const QObject *connection, uint channel);
    // The battery of the channel's current or last run, or the chosen one when no run has taken one yet.
    static battery_info of_run(const QObject *connection, uint channel);
    static void forget_all();
};
