// Runs every test class of the engine area in one executable. A first argument naming a class
// ("TestEngineLink") runs only that class, with the rest of the arguments passed on to it.
#include <QCoreApplication>

#include <cstring>
#include <vector>

int run_engine_link_tests(int argc, char **argv);
int run_connections_file_tests(int argc, char **argv);
int run_engine_state_tests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const struct
    {
        const char *name;
        int (*run)(int, char **);
    } classes[] = {
        { "TestEngineLink", run_engine_link_tests },
        { "TestConnectionsFile", run_connections_file_tests },
        { "TestEngineState", run_engine_state_tests },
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
