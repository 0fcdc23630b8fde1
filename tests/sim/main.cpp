/*
 * Runs the five simulator test groups in turn and adds up their failure counts, so one failing
 * group doesn't keep the later ones from running.
 */
#include "sim_tests.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.sim.debug=false"));
    int failures = 0;
    failures += run_sim_battery_tests(argc, argv);
    failures += run_sim_run_tests(argc, argv);
    failures += run_sim_protocol_tests(argc, argv);
    failures += run_sim_link_tests(argc, argv);
    failures += run_sim_options_tests(argc, argv);
    return failures == 0 ? 0 : 1;
}
