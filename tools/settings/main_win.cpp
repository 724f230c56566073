// Aurxconf: sets up and diagnoses the Aurivex configuration of this user.
// One file per command; a new command is its file and one line below.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "owners.h"
#include "probe_win.h"
#include "settings_win.h"

using namespace aurx::aurxconf;

namespace {

// The commands, in the order the help lists them, each defined in the file
// its line names: a new command is that file and one line here.
// clang-format off
#define AURXCONF_COMMANDS(X)                               \
    X(kStatusCommand)     /* status_win.cpp, the default */ \
    X(kSetDriverCommand)  /* choose_win.cpp */              \
    X(kSetLibraryCommand) /* choose_win.cpp */              \
    X(kListCommand)       /* list_win.cpp */                \
    X(kWatchCommand)      /* watch_win.cpp */               \
    X(kCheckCommand)      /* check_win.cpp */               \
    X(kSendCommand)       /* send_win.cpp */                \
    X(kFreeTrackCommand)  /* freetrack_win.cpp */           \
    X(kServiceCommand)    /* service_win.cpp */             \
    X(kSteamVRCommand)    /* steamvr_win.cpp */             \
    X(kCentreCommand)     /* centre_win.cpp */
// clang-format on

}  // namespace

namespace aurx::aurxconf {
#define AURXCONF_DECLARE(name) extern const CommandInfo name;
AURXCONF_COMMANDS(AURXCONF_DECLARE)
#undef AURXCONF_DECLARE
}  // namespace aurx::aurxconf

namespace {

#define AURXCONF_ADDRESS(name) &name,
const CommandInfo* const kCommands[] = {AURXCONF_COMMANDS(AURXCONF_ADDRESS)};
#undef AURXCONF_ADDRESS
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

std::vector<std::string> Arguments()
{
    int argc = 0;
    const aurx::win32::UniqueLocal<wchar_t**> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i)
        args.push_back(Utf8FromWide(argv.Get()[i]));
    return args;
}

// Started on its own (from the Start menu or Explorer), Aurxconf has a
// console of its own that closes with it: keep the report readable.
void WaitIfOwnConsole()
{
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1)
        return;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(in, &mode))
        return;
    PrintLine("Press a key to close this window.");
    SetConsoleMode(in, 0);
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &record, 1, &n) || n == 0)
            return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
    }
}

// While a command that runs until stopped runs in a console, the console's
// title names it: a console's window is its host's, so the publisher knows
// it as Aurivex's by its title, and keeps the game's profile while it is in
// front. The title before comes back at the end.
class ConsoleTitle {
public:
    explicit ConsoleTitle(const char* command)
    {
        had_ = GetConsoleTitleW(before_, kLength) > 0;
        if (had_)
            SetConsoleTitleW(WideFromUtf8(std::string("Aurivex Aurxconf ") + command).c_str());
    }
    ~ConsoleTitle()
    {
        if (had_)
            SetConsoleTitleW(before_);
    }
    ConsoleTitle(const ConsoleTitle&) = delete;
    ConsoleTitle& operator=(const ConsoleTitle&) = delete;

private:
    static constexpr DWORD kLength = 1024;
    wchar_t before_[kLength] = {};
    bool had_ = false;
};

int Run(const std::vector<std::string>& raw)
{
    if (!raw.empty() && raw[0] == kProbeCommand)
        return RunProbeChild(raw);
    Command command;
    std::string error;
    if (!ParseCommand(MendEscapedQuotes(raw), kCommands, kCommandCount, &command, &error)) {
        // A program that asked for lines gets one, whatever else is wrong.
        const bool machine = std::find(raw.begin(), raw.end(), "--machine") != raw.end();
        SetMachineOutput(machine);
        PrintLine("Error: " + error);
        PrintLine("Run Aurxconf help for the commands.");
        PrintFinding(Mark::UsageError, kResultSubject, "", error);
        return 2;
    }
    SetMachineOutput(command.machine);
    if (!command.info) {
        Print(Usage("Aurxconf", kCommands, kCommandCount));
        return 0;
    }
    const CommandInfo* const untilStopped[] = {&kWatchCommand, &kSendCommand, &kFreeTrackCommand};
    if (std::find(std::begin(untilStopped), std::end(untilStopped), command.info) != std::end(untilStopped)) {
        ConsoleTitle title(command.info->name);
        return command.info->run(command);
    }
    return command.info->run(command);
}

}  // namespace

int main()
{
    const std::vector<std::string> args = Arguments();
    const int code = Run(args);
    if (args.empty())
        WaitIfOwnConsole();
    return code;
}
