// The publisher's profile while Aurivex's own programs are in front: a game
// in front chooses its profile; the Aurivex window or a console running
// Cursorlook in front keeps it; another program in front chooses its own.
// Under Wine with the real X server of the window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "wine_test.h"
#include "window_ids.h"

using namespace aurx::test;

namespace {

constexpr DWORD kLong = 60000;  // the machine may be busy: generous limits

// Polls until the condition holds, at most timeoutMs, answering this
// thread's window messages meanwhile.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(20);
    }
}

void WriteText(const std::string& path, const std::string& text)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A top-level window of the process whose title holds part, or null.
HWND WindowOf(DWORD process, const wchar_t* windowClass, const wchar_t* part)
{
    struct Search {
        DWORD process;
        const wchar_t *windowClass, *part;
        HWND found;
    } search = {process, windowClass, part, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            wchar_t cls[128] = {}, title[256] = {};
            GetClassNameW(h, cls, 128);
            GetWindowTextW(h, title, 256);
            if ((!s.process || owner == s.process) && (!s.windowClass || lstrcmpiW(cls, s.windowClass) == 0) &&
                (!s.part || wcsstr(title, s.part)) && IsWindowVisible(h)) {
                s.found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

::testing::AssertionResult BroughtToFront(HWND window)
{
    if (!window)
        return ::testing::AssertionFailure() << "no window";
    if (WaitUntil(
            [&] {
                SetForegroundWindow(window);
                return GetForegroundWindow() == window;
            },
            kLong))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window did not come to the front";
}

class FrontProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = BinDir() + "front_program\\";
        CreateDirectoryA(folder_.c_str(), nullptr);
        for (const char* file :
             {"Aurivex.exe", "Aurxconf.exe", "Cursorlook.exe", "Config.ini", "Aurx.dll", "Sample.dll"})
            ASSERT_TRUE(CopyFileA(BinPath(file).c_str(), (folder_ + file).c_str(), FALSE)) << file;
        DeleteConfig();
        ConfigureDriver(folder_, "Sample.dll");
        SetString("Library64", folder_ + "Aurx.dll");
        // The profiles of this test alone, in an APPDATA of its own.
        appData_ = folder_ + "AppData";
        const std::string profiles = appData_ + "\\Aurivex\\Profiles\\";
        for (const std::string& dir : {appData_, appData_ + "\\Aurivex", profiles})
            CreateDirectoryA(dir.c_str(), nullptr);
        gameProfile_ = profiles + "Game.ini";
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        self_ = std::string(self).substr(std::string(self).find_last_of('\\') + 1);
        wchar_t before[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", before, MAX_PATH);
        appDataBefore_ = n > 0 && n < MAX_PATH ? before : L"";
        // The programs this test starts inherit it.
        SetEnvironmentVariableW(L"APPDATA", WideFromAnsi(appData_).c_str());
        DeleteFileA((profiles + "Default.ini").c_str());
        ASSERT_NO_FATAL_FAILURE(WriteGameProfile(false));
        ASSERT_NO_FATAL_FAILURE(WriteText(profiles + "Notes.ini", "[Profile]\r\nPrograms = notepad.exe\r\n"));
    }

    void TearDown() override
    {
        for (HANDLE h : {cursorlook_.hProcess, notepad_.hProcess})
            if (h) {
                TerminateProcess(h, 0);
                WaitForSingleObject(h, 10000);
            }
        for (const PROCESS_INFORMATION& pi : {cursorlook_, notepad_})
            for (HANDLE h : {pi.hProcess, pi.hThread})
                if (h)
                    CloseHandle(h);
        if (game_)
            DestroyWindow(game_);
        SetEnvironmentVariableW(L"APPDATA", appDataBefore_.empty() ? nullptr : appDataBefore_.c_str());
        DeleteConfig();
    }

    // The game's profile; each write with another setting is a change the
    // publisher reads again.
    void WriteGameProfile(bool invert)
    {
        WriteText(gameProfile_,
                  "[Profile]\r\nPrograms = " + self_ + "\r\n[X]\r\nInvert = " + (invert ? "1" : "0") + "\r\n");
    }

    // The game: a window of this test program, which the game's profile
    // lists.
    HWND OpenGame()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FrontProgramGame";
        RegisterClassW(&wc);
        game_ = CreateWindowExW(0, wc.lpszClassName, L"A game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
        return game_;
    }

    bool StartProcess(const std::wstring& commandLine, DWORD flags, PROCESS_INFORMATION* pi)
    {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        std::wstring line = commandLine;
        return CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, flags, nullptr, WideFromAnsi(folder_).c_str(),
                              &si, pi) != FALSE;
    }

    std::string folder_, appData_, gameProfile_, self_;
    std::wstring appDataBefore_;
    HWND game_ = nullptr;
    PROCESS_INFORMATION cursorlook_ = {}, notepad_ = {};
};

TEST_F(FrontProgram, AurivexProgramsInFrontKeepTheGamesProfile)
{
    ASSERT_TRUE(BroughtToFront(OpenGame()));
    Child publisher(L"\"" + WideFromAnsi(folder_) + L"Aurxconf.exe\" freetrack", {}, ErrorStream::Separate);
    const std::string game = "Profile: Game, for " + self_ + ".";
    ASSERT_TRUE(publisher.WaitForErrorOutput(game, kLong)) << publisher.ErrorOutput() << publisher.Output();

    // Each Aurivex program in front for a while (the publisher looks every
    // quarter second), then a change of the game's profile: read again, it
    // is applied again as the game's, which it would not be had the program
    // in front taken its place.
    Child window(L"\"" + WideFromAnsi(folder_) + L"Aurivex.exe\"");
    HWND main = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (main = WindowOf(window.pid(), aurx::window::kMainClass, nullptr)) != nullptr; },
                          kLong));
    ASSERT_TRUE(BroughtToFront(main));
    WaitUntil([] { return false; }, 1000);
    ASSERT_NO_FATAL_FAILURE(WriteGameProfile(true));
    EXPECT_TRUE(WaitUntil([&] { return Count(publisher.ErrorOutput(), game) >= 2; }, kLong))
        << "with Aurivex.exe in front: " << publisher.ErrorOutput();

    // Cursorlook in a console of its own: the window is the console host's,
    // titled "Aurivex Cursorlook".
    ASSERT_TRUE(StartProcess(L"\"" + WideFromAnsi(folder_) + L"Cursorlook.exe\"", CREATE_NEW_CONSOLE, &cursorlook_));
    HWND console = nullptr;
    if (WaitUntil([&] { return (console = WindowOf(0, nullptr, L"Aurivex Cursorlook")) != nullptr; }, 20000)) {
        ASSERT_TRUE(BroughtToFront(console));
        WaitUntil([] { return false; }, 1000);
        ASSERT_NO_FATAL_FAILURE(WriteGameProfile(false));
        EXPECT_TRUE(WaitUntil([&] { return Count(publisher.ErrorOutput(), game) >= 3; }, kLong))
            << "with Cursorlook's console in front: " << publisher.ErrorOutput();
    } else {
        ADD_FAILURE() << "Cursorlook's console shows no window titled \"Aurivex Cursorlook\"";
    }

    // Another program in front chooses its own profile, right after the
    // game's: nothing chose a profile in between.
    ASSERT_TRUE(StartProcess(L"notepad.exe", 0, &notepad_));
    HWND notes = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (notes = WindowOf(notepad_.dwProcessId, nullptr, nullptr)) != nullptr; }, kLong));
    ASSERT_TRUE(BroughtToFront(notes));
    const std::string notesLine = "Profile: Notes, for notepad.exe.";
    ASSERT_TRUE(publisher.WaitForErrorOutput(notesLine, kLong)) << publisher.ErrorOutput();
    const std::string err = publisher.ErrorOutput();
    size_t at = err.find(game);  // the choices from the game's on
    std::string chosen;
    for (; at != std::string::npos; at = err.find("Profile:", at + 1))
        chosen += err.substr(at, err.find('\n', at) - at) + "\n";
    EXPECT_EQ(chosen.find("Aurivex.exe"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("Profile: none"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.substr(chosen.rfind(game)), game + "\n" + notesLine + "\n") << chosen;
}

}  // namespace
