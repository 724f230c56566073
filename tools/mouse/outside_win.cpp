#include "outside_win.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "encoding.h"
#include "ini_file.h"
#include "owners.h"
#include "whole_file.h"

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
    if (input && input != INVALID_HANDLE_VALUE)
        aurx::win32::UniqueHandle(CreateThread(nullptr, 0, ReadCommands, input, 0, nullptr));  // runs on its own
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
    // Not shared with writers: the read is Busy while a writer has the file
    // open, and is tried again.
    const aurx::win32::WholeFile file =
        aurx::win32::ReadWholeFile(aurx::win32::WideFromAnsi(path), aurx::win32::Sharing::NotWithWriters);
    if (file.outcome == aurx::win32::WholeFile::Outcome::Missing)
        return ReadOutcome::Missing;
    if (file.outcome != aurx::win32::WholeFile::Outcome::Read)
        return ReadOutcome::Busy;
    *text = aurx::ini::TextFromFileBytes(file.bytes);
    return ReadOutcome::Read;
}

}  // namespace aurx::cursorlook
