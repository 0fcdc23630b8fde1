// Runs every test class of the panels area in one executable. A first argument naming a class ("TestCellView")
// runs only that class, with the rest of the arguments passed on to it.
#include "params_list.h"

#include <QApplication>

#include <cstring>
#include <vector>

int run_cell_view_tests(int argc, char **argv);
int run_logger_chart_tests(int argc, char **argv);
int run_service_panel_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tavo::register_param_types();
    const struct
    {
        const char *name;
        int (*run)(int, char **);
    } classes[] = {
        { "TestCellView", run_cell_view_tests },
        { "TestLoggerChart", run_logger_chart_tests },
        { "TestServicePanels", run_service_panel_tests },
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
