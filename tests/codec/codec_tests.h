#pragma once
// Entry points of the codec test classes, run one after another by main.

int run_frame_tests(int argc, char **argv);
int run_frame_assembler_tests(int argc, char **argv);
int run_send_queue_tests(int argc, char **argv);
