// Runs every test class of the link layer in one executable. A first argument
// naming a class ("TestSerial") runs only that class, with the rest of the
// arguments (test functions, options) passed on to it.
#include <QCoreApplication>
#include <cstring>
#include <vector>

int run_conn_string_tests(int argc, char **argv);
int run_socket_tests(int argc, char **argv);
int run_serial_tests(int argc, char **argv);
int run_ftdi_tests(int argc, char **argv);
int run_worker_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const struct
    {
        const char *name;
        int (*run)(int, char **);
    } classes[] = {
        { "TestConnString", run_conn_string_tests },
        { "TestSockets", run_socket_tests },
        { "TestSerial", run_serial_tests },
        { "TestFtdi", run_ftdi_tests },
        { "TestWorker", run_worker_tests },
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
