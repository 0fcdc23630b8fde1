/*
 * Carries a signal into the event loop through a socket pair: the handler writes a byte to one end
 * and the notifier watches the other. catch_quit_signals() must succeed before
 * quit_signal_notifier() can return a notifier.
 */
#include "quitsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = { -1, -1 };

// Only what is safe in a signal handler: one byte into the pipe.
void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

} // namespace

bool catch_quit_signals()
{
    if (signal_pipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

QSocketNotifier *quit_signal_notifier(QObject *parent)
{
    if (signal_pipe[0] < 0)
        return nullptr;
    return new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, parent);
}
