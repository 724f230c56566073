// A child for the runner's tests: child_helper exit N | print TEXT |
// flood BYTES | echo | hang
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3)
        ExitProcess(static_cast<UINT>(std::strtoul(argv[2], nullptr, 0)));
    if (mode == "print" && argc == 3) {
        std::printf("%s\n", argv[2]);
        std::fprintf(stderr, "to stderr\n");
        return 0;
    }
    if (mode == "flood" && argc == 3) {
        // More than any pipe buffer: the runner must read while it waits.
        const long n = std::strtol(argv[2], nullptr, 10);
        std::string block(1000, 'x');
        for (long i = 0; i < n / 1000; ++i)
            std::fwrite(block.data(), 1, block.size(), stdout);
        return 7;
    }
    if (mode == "echo") {
        char line[256];
        while (std::fgets(line, sizeof line, stdin)) {
            if (std::strcmp(line, "quit\n") == 0)
                return 5;
            std::printf("got %s", line);
            std::fflush(stdout);
        }
        return 4;
    }
    if (mode == "hang") {
        std::printf("hanging\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    return 2;
}
