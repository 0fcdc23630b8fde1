#pragma once
// Tells the operator that a channel's method has ended, behind a small interface so that the desktop's notice
// service (or a test's recorder) can stand in; this base only writes a debug line.
#include <QString>

struct run_notice
{
    QString channel; // "<connection> : <channel>"
    QString battery; // serial number and type, empty when the run had none
    QString method;
    QString result;
    bool success = false; // the method completed
    bool fault = false; // ended by an error or a protection of the module, not by the operator or completion

    QString summary() const;
    QString body() const;
};

class TavoNotifier
{
public:
    virtual ~TavoNotifier();
    virtual void notify(const run_notice &notice);
};
