/*
 * Runs the four test classes in one process and exits with 0 only if their summed results are 0.
 */
#include "module_tests.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += run_method_wire_tests(argc, argv);
    failures += run_param_entry_walker_tests(argc, argv);
    failures += run_tavomodule_tests(argc, argv);
    failures += run_module_report_tests(argc, argv);
    return failures == 0 ? 0 : 1;
}
