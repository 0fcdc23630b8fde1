// celvane-passwd: sets the station's service password in its settings file, stored only as a hash.
#include "jsonobjectfile.h"
#include "paths.h"
#include "servicepassword.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

termios terminal_as_found {};

// An interrupt while echo is off must not leave the terminal silent.
void restore_terminal_and_quit(int)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal_as_found);
    _exit(130);
}

// One line from standard input; with a terminal the prompt is shown and nothing is echoed.
bool read_line(const char *prompt, bool terminal, QString *line)
{
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &terminal_as_found);
        struct sigaction on_interrupt
        {
        };
        on_interrupt.sa_handler = restore_terminal_and_quit;
        sigaction(SIGINT, &on_interrupt, nullptr);
        sigaction(SIGTERM, &on_interrupt, nullptr);
        termios quiet = terminal_as_found;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string text;
    const bool ok = static_cast<bool>(std::getline(std::cin, text));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal_as_found);
        std::fputs("\n", stderr);
    }
    *line = QString::fromStdString(text).trimmed();
    return ok || !line->isEmpty();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The settings file is the station's, named after it.
    QCoreApplication::setApplicationName(QStringLiteral("celvane"));

    QCommandLineParser parser;
    // The file the station reads: the user's for an installed station, the one beside the program in a
    // build folder. The help names the path itself, so no one has to guess which.
    const QString station_settings = app_file_path(QStringLiteral("-config"));
    parser.setApplicationDescription(
        QStringLiteral("Sets the service password that guards device parameter changes.\n"
                       "The password is five decimal digits. It is read twice without echo from the\n"
                       "terminal, or once from standard input when that is not a terminal.\n"
                       "Only a salted hash is stored; every other setting is kept.\n"
                       "By default it updates the settings file the station reads at start:\n"
                       "  %1\n"
                       "A station that is running keeps the new password and uses it from its next start.")
            .arg(station_settings));
    parser.addHelpOption();
    const QCommandLineOption settings_option(QStringLiteral("settings"),
        QStringLiteral("Settings file to update instead of the station's."), QStringLiteral("file"));
    parser.addOption(settings_option);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        err() << "Unexpected argument: " << parser.positionalArguments().constFirst() << "\n";
        return 2;
    }

    const QString path
        = parser.isSet(settings_option) ? parser.value(settings_option) : station_settings;
    QJsonObject settings;
    if (read_json_object(path, &settings) == JsonFileState::Invalid && QFileInfo(path).size() > 0) {
        err() << "Not a settings file, left unchanged: " << path << "\n";
        return 1;
    }

    const bool terminal = isatty(STDIN_FILENO);
    QString password;
    if (!read_line("New service password: ", terminal, &password)) {
        err() << "No password given.\n";
        return 1;
    }
    if (!ServicePassword::is_well_formed(password)) {
        err() << "The password must be five decimal digits.\n";
        return 1;
    }
    if (terminal) {
        QString again;
        if (!read_line("Repeat the password: ", terminal, &again) || again != password) {
            err() << "The passwords differ; nothing changed.\n";
            return 1;
        }
    }

    settings.insert(QStringLiteral("service-password"), ServicePassword::from_plain(password).stored());
    if (!write_json_object(path, settings)) {
        err() << "Cannot write " << path << "; nothing changed.\n";
        return 1;
    }
    err() << "Service password set in " << path << "\n";
    return 0;
}
