#pragma once
// Runs several QtTest classes from one executable. A first argument naming a class ("TestSerial")
// runs only that class, with the rest of the arguments (test functions, options) passed on to it.
#include <cstring>
#include <initializer_list>
#include <vector>

struct test_class
{
    const char *name;
    int (*run)(int, char **);
};

inline int run_test_classes(int argc, char **argv, std::initializer_list<test_class> classes)
{
    if (argc > 1) {
        for (const test_class &c : classes) {
            if (std::strcmp(argv[1], c.name) != 0)
                continue;
            std::vector<char *> args(argv, argv + argc);
            args.erase(args.begin() + 1);
            return c.run(int(args.size()), args.data());
        }
    }
    int failed = 0;
    for (const test_class &c : classes)
        failed += c.run(argc, argv);
    return failed;
}
