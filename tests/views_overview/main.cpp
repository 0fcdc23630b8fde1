// Runs every test class of the overview area in one executable. A first argument naming a class
// ("TestReadyBoard") runs only that class, with the rest of the arguments passed on to it.
#include <QApplication>

#include <cstring>
#include <vector>

int run_monitor_status_tests(int argc, char **argv);
int run_ready_board_tests(int argc, char **argv);
int run_compact_board_tests(int argc, char **argv);
int run_overview_sim_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const struct
    {
        const char *name;
        int (*run)(int, char **);
    } classes[] = {
        { "TestMonitorStatus", run_monitor_status_tests },
        { "TestReadyBoard", run_ready_board_tests },
        { "TestCompactBoard", run_compact_board_tests },
        { "TestOverviewSim", run_overview_sim_tests },
    };
    if (argc > 1) {
        for (const auto &c : classes) {
            if (std::strcmp(argv[1], c.name) != 0)
                continue;
            std::vector<char *> args(argv, argv + argc);
            args.erase(args.begin() + 1);
            return c.run(int(args.size()), args.data());
        }
    }
    int failed = 0;
    for (const auto &c : classes)
        failed += c.run(argc, argv);
    return failed;
}
