#pragma once
// Entry points of the module test classes, run one after another by main.

int run_method_wire_tests(int argc, char **argv);
int run_param_entry_walker_tests(int argc, char **argv);
int run_tavomodule_tests(int argc, char **argv);
int run_module_report_tests(int argc, char **argv);
