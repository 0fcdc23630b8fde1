// tavo-sim: a simulated module for demonstrations and end-to-end tests, on loopback links only.
#include "tavosimoptions.h"
#include "tavosimserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = { -1, -1 };

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the serial symlink is removed on the way out.
void quit_on_signals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action
    {
    };
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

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

    if (!config.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("celvane.sim.debug=false"));

    tavo::TavoSimServer server(config);
    if (!server.start()) {
        err << "tavo-sim: " << server.error_string() << Qt::endl;
        return 1;
    }
    quit_on_signals(app);

    out << "tavo-sim: " << config.channels.size() << " channels, speed " << config.speed << ", seed " << config.seed
        << Qt::endl;
    if (server.tcp_port())
        out << "tavo-sim: tcp " << config.listen << ':' << server.tcp_port() << Qt::endl;
    if (config.udp_port >= 0)
        out << "tavo-sim: udp " << config.listen << ':' << server.udp_port() << Qt::endl;
    if (!server.pty_path().isEmpty())
        out << "tavo-sim: serial " << server.pty_path() << Qt::endl;

    const int rc = app.exec();
    server.stop();
    return rc;
}
