// Aurxconf: sets up and diagnoses the Aurivex configuration of this user.
// One file per command; a new command is its file and one line below.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "centre_win.h"
#include "freetrack_win.h"
#include "owners.h"
#include "probe_win.h"
#include "send_win.h"
#include "service_win.h"
#include "settings_win.h"
#include "steamvr_win.h"

using namespace aurx::aurxconf;

namespace {

const CommandInfo* const kCommands[] = {
    &kStatusCommand,      // status_win.cpp, the default
    &kSetDriverCommand,   // choose_win.cpp
    &kSetLibraryCommand,  // choose_win.cpp
    &kListCommand,        // list_win.cpp
    &kWatchCommand,       // watch_win.cpp
    &kCheckCommand,       // check_win.cpp
    &kSendCommand,        // send_win.cpp
    &kFreeTrackCommand,   // freetrack_win.cpp
    &kServiceCommand,     // service_win.cpp
    &kSteamVRCommand,     // steamvr_win.cpp
    &kCentreCommand,      // centre_win.cpp
};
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
