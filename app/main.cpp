#include "appsettings.h"
#include "mainwindow.h"
#include "paths.h"
#include "qttranslations.h"
#include "quitsignals.h"
#include "stylesheet.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QScreen>
#include <QSocketNotifier>
#include <QTextStream>

#include <optional>

namespace {

// SIGTERM and SIGINT close the window the normal way, so the settings are saved and every link says goodbye
// to its module (a session ending, or a script asking the station to quit).
void close_on_quit_signals(QWidget &window)
{
    if (QSocketNotifier *notifier = quit_signal_notifier(&window))
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] { window.close(); });
}

void describe_options(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Service station for Tavo charge/discharge modules.\n"
                       "Settings and connections are kept in %1-config.json and %1.conn.json,\n"
                       "the method libraries and reports in a data folder: beside the program\n"
                       "when it runs from a folder of its own that it may write (a build folder),\n"
                       "otherwise in the user's folders (~/.config/celvane, ~/.local/share/celvane).")
            .arg(QCoreApplication::applicationName()));
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help and --version are answered before the GUI looks for a display, so they work without one.
std::optional<int> answer_informational_options(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(CELVANE_VERSION));
    QCommandLineParser parser;
    describe_options(parser);
    // Qt's own GUI options (-platform, -style, ...) are not known here; the second pass checks them.
    parser.parse(app.arguments());
    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> done = answer_informational_options(argc, argv))
        return *done;

    // Before anything starts: a signal that comes early waits until the window can close.
    catch_quit_signals();
    // The link and recorder threads run Qt's own event loop rather than a GLib one: per frame it costs a link
    // thread a few system calls less, and GLib's loop wakes itself whenever a socket notifier is switched. The
    // GUI thread keeps GLib's loop, which the desktop's dialogs may need.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
    QApplication app(argc, argv);
    // The station's own debug lines are for whoever looks into a fault (QT_LOGGING_RULES, which overrides this,
    // turns them on by area); an operator's terminal gets warnings only.
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false"));
    install_qt_translations(app);
    QCoreApplication::setApplicationVersion(QStringLiteral(CELVANE_VERSION));
    QCommandLineParser parser;
    describe_options(parser);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        QTextStream(stderr) << QCoreApplication::applicationName() << ": unexpected argument "
                            << parser.positionalArguments().constFirst() << '\n';
        return 2;
    }

    if (!files_beside_program())
        copy_missing_databases();
    // Before the window: its pages open the stores as they are built.
    store_engine::set_location(AppSettings::read(settings_file_path()).store.value_or(store_engine::location()));
    app.setStyleSheet(read_stylesheet());
    MainWindow window;
    close_on_quit_signals(window);
    // Without a window manager (a bare X server) "maximized" is only a hint; fill the screen anyway.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    return app.exec();
}
