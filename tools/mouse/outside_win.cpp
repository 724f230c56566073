#include "outside_win.h"

#include <windows.h>

#include <mutex>

namespace cursorlook {

namespace {

std::atomic<bool> g_pending{false};
std::mutex g_lock;  // guards g_news
OutsideNews g_news;
std::string g_iniPath;
HANDLE g_readRequest;  // auto-reset event

void Post(void (*change)(OutsideNews&, void*), void* context)
{
    std::lock_guard<std::mutex> hold(g_lock);
    change(g_news, context);
    g_pending.store(true, std::memory_order_release);
}

// Standard input, line by line, until it ends.
DWORD WINAPI ReadCommands(LPVOID input)
{
    LineSplitter lines;
    char buf[512];
    DWORD n = 0;
    while (ReadFile(static_cast<HANDLE>(input), buf, sizeof buf, &n, nullptr) && n > 0) {
        lines.Feed(buf, n, [](const std::string& line) {
            ControlCommand command;
            if (ParseControlLine(line, &command))
                Post([](OutsideNews& news, void* c) { news.commands.push_back(*static_cast<ControlCommand*>(c)); },
                     &command);
        });
    }
    return 0;
}

enum class ReadOutcome {
    Read,
    Missing,
    Busy  // open for writing elsewhere: perhaps half-written
};

// The whole file as the reader's text mode gives it (CR LF as LF, nothing
// from a Ctrl+Z on). Refusing to share write access makes the open fail
// while a writer has the file open, so a file being written is never read.
ReadOutcome ReadConfigText(std::string* text)
{
    HANDLE f = CreateFileA(g_iniPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ReadOutcome::Missing;
        return ReadOutcome::Busy;  // sharing violation, or a delete still pending
    }
    std::string raw;
    char buf[4096];
    DWORD n = 0;
    const size_t kMax = 16 << 20;  // settings files are tiny
    while (raw.size() < kMax && ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0)
        raw.append(buf, n);
    CloseHandle(f);
    text->clear();
    for (size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            *text += raw[i];
    return ReadOutcome::Read;
}

// A file that disappears is often being replaced: give it a moment.
const DWORD kRetryMs = 20, kMissingGraceMs = 150, kBusyTellMs = 2000;

// Reads until the file is complete, then posts it.
void ReadAndPost(bool requested)
{
    DWORD start = GetTickCount(), missingSince = 0;
    bool missingSeen = false, toldBusy = false;
    for (;;) {
        struct Fresh {
            std::string text;
            bool requested;
        } fresh = {std::string(), requested};
        ReadOutcome outcome = ReadConfigText(&fresh.text);
        if (outcome == ReadOutcome::Missing) {
            if (!missingSeen) {
                missingSeen = true;
                missingSince = GetTickCount();
            }
            if (GetTickCount() - missingSince < kMissingGraceMs) {
                Sleep(kRetryMs);
                continue;
            }
        }
        if (outcome == ReadOutcome::Busy) {
            missingSeen = false;
            if (!toldBusy && GetTickCount() - start >= kBusyTellMs) {
                toldBusy = true;
                Post([](OutsideNews& news, void*) { news.configBusy = true; }, nullptr);
            }
            Sleep(kRetryMs);
            continue;
        }
        Post(
            [](OutsideNews& news, void* c) {
                Fresh* f = static_cast<Fresh*>(c);
                news.configRead = true;
                news.readRequested = news.readRequested || f->requested;
                news.configText = std::move(f->text);
            },
            &fresh);
        return;
    }
}

DWORD WINAPI WatchConfig(LPVOID)
{
    std::string folder = g_iniPath;
    size_t slash = folder.rfind('\\');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    HANDLE change = FindFirstChangeNotificationA(
        folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    // A change between the start's read and the watch is caught by one read
    // now; the loop ignores a text it already has.
    ReadAndPost(false);
    HANDLE waits[2] = {g_readRequest, change};
    DWORD count = change == INVALID_HANDLE_VALUE ? 1 : 2;
    for (;;) {
        DWORD which = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            ReadAndPost(true);
        } else if (which == WAIT_OBJECT_0 + 1) {
            FindNextChangeNotification(change);
            ReadAndPost(false);
        } else {
            return 1;
        }
    }
}

}  // namespace

void StartOutside(const std::string& iniPath)
{
    g_iniPath = iniPath;
    g_readRequest = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (HANDLE t = CreateThread(nullptr, 0, WatchConfig, nullptr, 0, nullptr))
        CloseHandle(t);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input && input != INVALID_HANDLE_VALUE)
        if (HANDLE t = CreateThread(nullptr, 0, ReadCommands, input, 0, nullptr))
            CloseHandle(t);
}

bool OutsidePending()
{
    return g_pending.load(std::memory_order_acquire);
}

OutsideNews TakeOutsideNews()
{
    std::lock_guard<std::mutex> hold(g_lock);
    OutsideNews news = std::move(g_news);
    g_news = OutsideNews();
    g_pending.store(false, std::memory_order_relaxed);
    return news;
}

void RequestConfigRead()
{
    SetEvent(g_readRequest);
}

}  // namespace cursorlook
