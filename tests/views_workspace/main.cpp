// Runs every test class of the workspace area in one executable.
#include "testclasses.h"

#include <QApplication>

int run_workspace_layout_tests(int argc, char **argv);
int run_workspace_sim_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return run_test_classes(argc, argv,
        {
            { "TestWorkspaceLayout", run_workspace_layout_tests },
            { "TestWorkspaceSim", run_workspace_sim_tests },
        });
}
