// tavo-sim: a simulated module for demonstrations and end-to-end tests, on loopback links only.
#include "quitsignals.h"
#include "tavosimoptions.h"
#include "tavosimserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>


// The exit code tells a calling script what happened: 0 after help or version, 2 for bad
// arguments, 1 when the server does not start, and otherwise the code the event loop ended with.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavo-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CELVANE_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    tavo::sim_config config;
    QString message;
    switch (tavo::parse_sim_arguments(app.arguments(), config, message)) {
    case tavo::sim_parse_result::help:
        out << message;
        return 0;
    case tavo::sim_parse_result::version:
        out << "tavo-sim " << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    case tavo::sim_parse_result::error:
        err << "tavo-sim: " << message << Qt::endl;
        return 2;
    case tavo::sim_parse_result::ok:
        break;
    }

    // Set before the server is built, so that the rule already holds for what it logs while
    // starting.
    if (!config.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("celvane.sim.debug=false"));

    tavo::TavoSimServer server(config);
    if (!server.start()) {
        err << "tavo-sim: " << server.error_string() << Qt::endl;
        return 1;
    }
    // SIGINT and SIGTERM end the event loop, so the serial symlink is removed on the way out.
    if (catch_quit_signals()) {
        // The notifier fires from within the event loop, so quit runs as ordinary code and not
        // inside a signal handler.
        if (QSocketNotifier *notifier = quit_signal_notifier(&app))
            QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }

    out << "tavo-sim: " << config.channels.size() << " channels, speed " << config.speed << ", seed " << config.seed
        << Qt::endl;
    if (server.tcp_port())
        out << "tavo-sim: tcp " << config.listen << ':' << server.tcp_port() << Qt::endl;
    // A configured port of 0 also gets a line; the number shown is the one the server reports, not
    // the configured one.
    if (config.udp_port >= 0)
        out << "tavo-sim: udp " << config.listen << ':' << server.udp_port() << Qt::endl;
    if (!server.pty_path().isEmpty())
        out << "tavo-sim: serial " << server.pty_path() << Qt::endl;

    const int rc = app.exec();
    // Runs once the loop has returned and before the result is passed on, while app still exists.
    server.stop();
    return rc;
}
