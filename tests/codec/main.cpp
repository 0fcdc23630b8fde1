/*
 * Runs the test classes in turn, even after a failure, and exits 1 if their results sum to
 * nonzero.
 */
#include "codec_tests.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += run_frame_tests(argc, argv);
    failures += run_frame_assembler_tests(argc, argv);
    failures += run_send_queue_tests(argc, argv);
    return failures == 0 ? 0 : 1;
}
