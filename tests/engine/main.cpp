// The test classes of this area, run from one executable.
#include "testclasses.h"

#include <QCoreApplication>

int run_engine_link_tests(int argc, char **argv);
int run_connections_file_tests(int argc, char **argv);
int run_engine_state_tests(int argc, char **argv);
int run_engine_faults_tests(int argc, char **argv);
int run_change_feed_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    // Link threads run Qt's own event loop, as in the station.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
    QCoreApplication app(argc, argv);
    return run_test_classes(argc, argv,
        {
            { "TestEngineLink", run_engine_link_tests },
            { "TestConnectionsFile", run_connections_file_tests },
            { "TestEngineState", run_engine_state_tests },
            { "TestEngineFaults", run_engine_faults_tests },
            { "TestChangeFeed", run_change_feed_tests },
        });
}
