// The test classes of this area, run from one executable.
#include "params_list.h"
#include "testclasses.h"

#include <QApplication>

int run_cell_view_tests(int argc, char **argv);
int run_logger_chart_tests(int argc, char **argv);
int run_service_panel_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tavo::register_param_types();
    return run_test_classes(argc, argv,
        {
            { "TestCellView", run_cell_view_tests },
            { "TestLoggerChart", run_logger_chart_tests },
            { "TestServicePanels", run_service_panel_tests },
        });
}
