// A child for the runner's tests: child_helper exit N | print TEXT |
// flood BYTES | echo | hang; and for the console stop's: ctrl-c
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_stop.h"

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
    if (mode == "ctrl-c") {
        // The first Ctrl+C is a request the loop sees; the second ends the
        // program as a stuck driver call would need.
        aurx::win32::ConsoleStop stop;
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
            return 3;
        for (int i = 0; i < 1000 && !stop.Requested(); ++i)
            Sleep(10);
        if (!stop.Requested())
            return 4;
        std::printf("stop requested\n");
        std::fflush(stdout);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(10000);
        return 6;
    }
    return 2;
}
