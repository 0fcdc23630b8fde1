// Runs every test class of the overview area in one executable.
#include "testclasses.h"

#include <QApplication>

// Each runner is defined beside its test class and declared here by hand, so a new class needs
// both a declaration and a table entry below.
int run_monitor_status_tests(int argc, char **argv);
int run_ready_board_tests(int argc, char **argv);
int run_compact_board_tests(int argc, char **argv);
int run_overview_sim_tests(int argc, char **argv);
int run_full_station_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    // QTest::qExec() creates no application object, and widgets need one first.
    QApplication app(argc, argv);
    return run_test_classes(argc, argv,
        {
            { "TestMonitorStatus", run_monitor_status_tests },
            { "TestReadyBoard", run_ready_board_tests },
            { "TestCompactBoard", run_compact_board_tests },
            { "TestOverviewSim", run_overview_sim_tests },
            { "TestFullStation", run_full_station_tests },
        });
}
