#pragma once
// SIGINT and SIGTERM turned into an ordinary Qt notification, so a program ends the normal way when asked to.
class QObject;
class QSocketNotifier;

// Installs the handlers; a signal that comes before anyone listens waits in a pipe. False if no pipe could be made.
bool catch_quit_signals();

// A notifier that fires when one of those signals has come, owned by parent; nullptr when they are not caught.
QSocketNotifier *quit_signal_notifier(QObject *parent);
