#pragma once
// Entry points of the simulator test classes, run one after another by main.

int run_sim_battery_tests(int argc, char **argv);
int run_sim_run_tests(int argc, char **argv);
int run_sim_protocol_tests(int argc, char **argv);
int run_sim_link_tests(int argc, char **argv);
int run_sim_options_tests(int argc, char **argv);
