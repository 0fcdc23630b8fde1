// The test classes of this area, run from one executable.
#include "testclasses.h"

#include <QCoreApplication>

int run_conn_string_tests(int argc, char **argv);
int run_socket_tests(int argc, char **argv);
int run_serial_tests(int argc, char **argv);
int run_ftdi_tests(int argc, char **argv);
int run_worker_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    // Link threads run Qt's own event loop, as in the station.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
    QCoreApplication app(argc, argv);
    return run_test_classes(argc, argv,
        {
            { "TestConnString", run_conn_string_tests },
            { "TestSockets", run_socket_tests },
            { "TestSerial", run_serial_tests },
            { "TestFtdi", run_ftdi_tests },
            { "TestWorker", run_worker_tests },
        });
}
