/*
 * A background thread parses standard input into a queue under a lock and raises an atomic flag;
 * the polling loop tests that flag without locking and takes the whole queue once it is up.
 * Separately, a settings file is read into text with its line ends normalised, or reported missing
 * or busy so the caller can choose to retry.
 */
#include "outside_win.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace aurx::cursorlook {

namespace {

std::atomic<bool> g_pending{false};
std::mutex g_lock;  // guards g_commands
std::vector<ControlCommand> g_commands;

// Standard input, line by line, until it ends.
DWORD WINAPI ReadCommands(LPVOID input)
{
    LineSplitter lines;
    char buf[512];
    DWORD n = 0;
    while (ReadFile(static_cast<HANDLE>(input), buf, sizeof buf, &n, nullptr) && n > 0) {
        lines.Feed(buf, n, [](const std::string& line) {
            ControlCommand command;
            if (!ParseControlLine(line, &command))
                return;
            std::lock_guard<std::mutex> hold(g_lock);
            g_commands.push_back(command);
            g_pending.store(true, std::memory_order_release);
        });
    }
    return 0;
}

}  // namespace

void StartCommandReader()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Without a usable input no thread starts and the flag stays down. Closing the handle does not
    // end the thread.
    if (input && input != INVALID_HANDLE_VALUE)
        if (HANDLE t = CreateThread(nullptr, 0, ReadCommands, input, 0, nullptr))
            CloseHandle(t);
}

bool CommandsPending()
{
    return g_pending.load(std::memory_order_acquire);
}

std::vector<ControlCommand> TakeCommands()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<ControlCommand> commands;
    commands.swap(g_commands);
    // Cleared with the lock still held: a command pushed afterwards raises the flag again, so none
    // waits unseen. The lock already orders the queue, so relaxed is enough.
    g_pending.store(false, std::memory_order_relaxed);
    return commands;
}

ReadOutcome ReadSettingsText(const std::string& path, std::string* text)
{
    // Refusing to share write access makes the open fail while a writer
    // has the file open.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ReadOutcome::Missing;
        // Every other open error, denied access included, lands here too; text stays as the caller
        // passed it.
        return ReadOutcome::Busy;  // a sharing violation, or a delete still pending
    }
    std::string raw;
    char buf[4096];
    DWORD n = 0;
    const size_t kMax = 16 << 20;  // settings files are tiny
    while (raw.size() < kMax && ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0)
        raw.append(buf, n);
    CloseHandle(f);
    text->clear();
    // A lone CR is kept: a CR LF b Ctrl+Z c becomes a LF b.
    for (size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            *text += raw[i];
    return ReadOutcome::Read;
}

}  // namespace aurx::cursorlook
