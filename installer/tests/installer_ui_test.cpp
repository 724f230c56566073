// The setup program's pages as a user goes through them, on the private X
// server: the driver page lists every shipped driver with its line and, with
// SteamVR set up, offers the SteamVR driver; the last page's "Launch Aurivex"
// starts the installed window.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "user_folders.h"
#include "wine_test.h"

namespace {

namespace fs = std::filesystem;
using aurx::test::FileBytes;
using aurx::test::InstallDir;
using aurx::test::KnownFolder;
using aurx::test::OpenVrPaths;

// Copies at most 2047 characters, so longer text is cut. The buffer starts zeroed, so a window
// without text, or one that has gone, gives an empty string.
std::wstring Text(HWND w)
{
    wchar_t buf[2048] = {};
    GetWindowTextW(w, buf, 2048);
    return buf;
}

// The first visible control anywhere in the wizard whose text holds part.
HWND FindControl(HWND wizard, const std::wstring& part)
{
    struct Search {
        std::wstring part;
        HWND found = nullptr;
    } search{part};
    // EnumChildWindows also descends into children of children, so controls on a page nested
    // inside the wizard are found. The lambda must capture nothing to convert to the callback
    // type, so the wanted text and the result travel through the LPARAM.
    EnumChildWindows(
        wizard,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (IsWindowVisible(w) && Text(w).find(s->part) != std::wstring::npos) {
                s->found = w;
                // FALSE ends the enumeration, which keeps a later match from replacing the first.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits, a bounded time, until find gives something.
template <class Find>
auto WaitFor(Find find, DWORD timeoutMs = 60000) -> decltype(find())
{
    const DWORD start = GetTickCount();
    for (;;) {
        // The result is tested for truth, so a null handle, false and process id 0 all mean "not
        // yet". Those are also what a timeout returns.
        if (auto found = find())
            return found;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. As find runs before this check, it is tried at least once.
        if (GetTickCount() - start > timeoutMs)
            return {};
        Sleep(50);
    }
}

// The wizard: a dialog whose caption starts "Aurivex Setup".
HWND SetupWindow()
{
    HWND found = nullptr;
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            // #32770 is the system's class for dialogs; rfind with position 0 matches only at the
            // start of the caption.
            if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && Text(w).rfind(L"Aurivex Setup", 0) == 0) {
                *reinterpret_cast<HWND*>(p) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Posts the click and returns before the wizard has handled it, so a caller has to wait for a
// control of the next page before touching that page.
void Press(HWND wizard, int id)
{
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(wizard, id)));
}

// The ids of the running programs of that name started from the install
// folder, with their parents' ids.
std::vector<std::pair<DWORD, DWORD>> InstalledProcesses(const wchar_t* name)
{
    std::vector<std::pair<DWORD, DWORD>> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (process && QueryFullProcessImageNameW(process, 0, path, &size) &&
            _wcsnicmp(path, InstallDir().c_str(), InstallDir().size()) == 0)
            found.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
        if (process)
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// The id of a running Aurivex.exe started from the install folder, or 0.
DWORD InstalledWindowProcess()
{
    const auto found = InstalledProcesses(L"Aurivex.exe");
    return found.empty() ? 0 : found.front().first;
}

// Puts the user's registry and folders back to a state without Aurivex. Each step tolerates a
// missing target, so it can run before the first install and after a half-finished one.
void Clean()
{
    aurx::test::DeleteConfig();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aurivex");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aurivex");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Freetrack");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Freetrack");
    std::error_code ignored;
    fs::remove_all(InstallDir(), ignored);
    fs::remove_all(KnownFolder(FOLDERID_Programs) + L"\\Aurivex", ignored);
    fs::remove(OpenVrPaths(), ignored);
    // Removes the folder only when it is empty, which is why the file in it goes first; other
    // content keeps it in place.
    fs::remove(OpenVrPaths().parent_path(), ignored);
}

void EndProcess(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (process) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

// The installed window's main window, once its process shows it.
HWND InstalledWindow(DWORD pid)
{
    HWND h = nullptr;
    while ((h = FindWindowExW(nullptr, h, L"AurivexWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == pid)
            return h;
    }
    return nullptr;
}

// A message box of the setup program's whose words hold part.
HWND SetupMessage(const std::wstring& part)
{
    struct Search {
        std::wstring part;
        HWND found = nullptr;
    } search{part};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && FindControl(w, s->part)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct InstallerPages : ::testing::Test {
    void SetUp() override { Clean(); }
    void TearDown() override
    {
        for (const wchar_t* name : {L"Aurivex.exe", L"Cursorlook.exe", L"Aurxconf.exe"})
            for (const auto& [pid, parent] : InstalledProcesses(name))
                EndProcess(pid);
        const std::wstring dir = InstallDir();
        if (fs::exists(dir + L"\\Uninstall.exe"))
            aurx::test::Run(L"\"" + dir + L"\\Uninstall.exe\" /S _?=" + dir, 60000);
        Clean();
    }
};

TEST_F(InstallerPages, DriverPageListsTheDriversAndTheLastPageLaunchesAurivex)
{
    fs::create_directories(OpenVrPaths().parent_path());
    const std::string vrpath = "{\n\t\"external_drivers\" : null,\n\t\"version\" : 1\n}\n";
    std::ofstream(OpenVrPaths(), std::ios::binary) << vrpath;

    aurx::test::Child setup(L"\"" AURX_INSTALLER_PATH L"\"");
    ASSERT_TRUE(setup.started());
    const HWND wizard = WaitFor(SetupWindow);
    ASSERT_TRUE(wizard) << "no setup window";

    // The folder page, then the driver page.
    ASSERT_TRUE(WaitFor([&] { return FindControl(wizard, L"Destination Folder"); }));
    Press(wizard, IDOK);
    const HWND list = WaitFor([&] { return FindControl(wizard, L"through this one driver:"); });
    ASSERT_TRUE(list) << "no driver page";
    // The head by what players call it, and Aurivex by its name.
    EXPECT_NE(Text(list).find(L"Aurivex reads the head tracker and controllers"), std::wstring::npos);
    EXPECT_EQ(Text(list).find(L"Aurx"), std::wstring::npos);
    EXPECT_TRUE(FindControl(wizard, L"Choose where Aurivex takes the head tracker"));
    // Checked against the installed drivers once the files are there.
    const std::wstring text = Text(list);
    RECT label, page;
    GetWindowRect(list, &label);
    GetClientRect(GetParent(list), &page);
    MapWindowPoints(HWND_DESKTOP, GetParent(list), reinterpret_cast<POINT*>(&label), 2);
    EXPECT_LE(label.bottom, page.bottom) << "the driver lines must fit on the page";

    // SteamVR is set up here: the page offers the driver, unticked.
    const HWND steamvr = FindControl(wizard, L"SteamVR games");
    if (steamvr) {
        RECT box, combo;
        GetWindowRect(steamvr, &box);
        GetWindowRect(FindWindowExW(GetParent(list), nullptr, L"ComboBox", nullptr), &combo);
        MapWindowPoints(HWND_DESKTOP, GetParent(list), reinterpret_cast<POINT*>(&box), 2);
        MapWindowPoints(HWND_DESKTOP, GetParent(list), reinterpret_cast<POINT*>(&combo), 2);
        EXPECT_GE(box.top, combo.bottom);
        EXPECT_LE(box.bottom, page.bottom);
        EXPECT_EQ(SendMessageW(steamvr, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        SendMessageW(steamvr, BM_SETCHECK, BST_CHECKED, 0);
    }
    Press(wizard, IDOK);

    const HWND launch = WaitFor([&] { return FindControl(wizard, L"Launch Aurivex"); }, 120000);
    ASSERT_TRUE(launch) << "no Launch Aurivex on the last page";
    EXPECT_EQ(SendMessageW(launch, BM_GETCHECK, 0, 0), BST_CHECKED);
    const bool shipsDriver = fs::exists(InstallDir() + L"\\SteamVR\\aurivex\\driver.vrdrivermanifest");
    EXPECT_EQ(steamvr != nullptr, shipsDriver) << "offered exactly when the driver ships";
    Press(wizard, IDOK);
    ASSERT_TRUE(setup.Wait(60000));

    // A line for every driver, described ones as the installer describes them,
    // and the x86 line naming exactly those without an x86 build.
    const std::wstring x64 = InstallDir() + L"\\x64\\";
    for (const auto& [name, line] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"Emulation", L"devices present and at rest"},
             {L"Fake", L"poses switched by the hot keys"},
             {L"Udp", L"head poses from opentrack or a phone tracker"},
             {L"XInput", L"gamepad 0 as two controllers"},
             // Offered with what it needs.
             {L"Orbsense", L"the motion-tracking service (needs it installed and running)"},
             {L"Sample", L"no devices at all"}}) {
        SCOPED_TRACE(fs::path(name).string());
        ASSERT_TRUE(fs::exists(x64 + name + L".dll"));
        EXPECT_NE(text.find(name + L": " + line), std::wstring::npos);
        const std::size_t x86Line = text.find(L"x86 applications get the driver's x86 build");
        ASSERT_NE(x86Line, std::wstring::npos);
        const std::wstring x86Text = text.substr(x86Line, text.find(L'\r', x86Line) - x86Line);
        EXPECT_EQ(x86Text.find(name) != std::wstring::npos, !fs::exists(x64 + name + L"32.dll"))
            << fs::path(x86Text).string();
    }
    EXPECT_NE(WaitFor(InstalledWindowProcess), 0u) << "Aurivex.exe did not start";

    const std::string after = FileBytes(OpenVrPaths());
    EXPECT_EQ(after.find("SteamVR\\\\aurivex") != std::string::npos, shipsDriver) << after;
}

// The installed window running Cursorlook, as a player leaves it while
// installing a new version over it: the window with its Cursorlook.
DWORD StartWindowWithCursorlook()
{
    // Started on its own, as from the Start menu: setup closes it.
    std::wstring command = L"\"" + InstallDir() + L"\\x64\\Aurivex.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const DWORD pid = WaitFor(InstalledWindowProcess);
    const HWND main = WaitFor([&] { return InstalledWindow(pid); });
    if (!main)
        return 0;
    // Start, as its button is clicked.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(300, BN_CLICKED), 0);
    const bool started = WaitFor([&] {
        for (const auto& [child, parent] : InstalledProcesses(L"Cursorlook.exe"))
            if (parent == pid)
                return true;
        return false;
    });
    return started ? pid : 0;
}

// After the reinstall: another window from the folder, again running Cursorlook.
void ExpectStartedAgain(DWORD before)
{
    const DWORD after = WaitFor([&] {
        const DWORD pid = InstalledWindowProcess();
        return pid != before ? pid : 0;
    });
    ASSERT_NE(after, 0u) << "the window was not started again";
    EXPECT_TRUE(WaitFor([&] { return InstalledWindow(after); }));
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& [child, parent] : InstalledProcesses(L"Cursorlook.exe"))
            if (parent == after)
                return true;
        return false;
    })) << "Cursorlook was not started again";
    EXPECT_EQ(InstalledProcesses(L"Aurivex.exe").size(), 1u);
}

// Installing over a copy whose window runs: setup closes the window (and the
// Cursorlook it runs) before it replaces their files, silently with /S,
// and starts them again when it is done.
TEST_F(InstallerPages, SilentReinstallClosesTheRunningWindowAndStartsItAgain)
{
    auto first = aurx::test::Run(L"\"" AURX_INSTALLER_PATH L"\" /S", 120000);
    ASSERT_TRUE(first.finished && first.exitCode == 0) << first.out;
    const DWORD before = StartWindowWithCursorlook();
    ASSERT_NE(before, 0u) << "the installed window did not run Cursorlook";

    auto again = aurx::test::Run(L"\"" AURX_INSTALLER_PATH L"\" /S", 120000);
    ASSERT_TRUE(again.finished) << "the silent reinstall did not end";
    EXPECT_EQ(again.exitCode, 0u) << again.out;
    ExpectStartedAgain(before);
}

// The same with the pages: setup says what runs and that it closes it, and
// the finish page's Launch Aurivex starts it again as it ran.
TEST_F(InstallerPages, ReinstallWithThePagesAsksThenClosesAndStartsTheWindowAgain)
{
    auto first = aurx::test::Run(L"\"" AURX_INSTALLER_PATH L"\" /S", 120000);
    ASSERT_TRUE(first.finished && first.exitCode == 0) << first.out;
    const DWORD before = StartWindowWithCursorlook();
    ASSERT_NE(before, 0u) << "the installed window did not run Cursorlook";

    aurx::test::Child setup(L"\"" AURX_INSTALLER_PATH L"\"");
    ASSERT_TRUE(setup.started());
    const HWND wizard = WaitFor(SetupWindow);
    ASSERT_TRUE(wizard) << "no setup window";
    ASSERT_TRUE(WaitFor([&] { return FindControl(wizard, L"Destination Folder"); }));
    Press(wizard, IDOK);
    ASSERT_TRUE(WaitFor([&] { return FindControl(wizard, L"through this one driver:"); }));
    Press(wizard, IDOK);
    const HWND question = WaitFor([] { return SetupMessage(L"Setup closes it to replace its files"); }, 120000);
    ASSERT_TRUE(question) << "setup did not say that it closes the running window";
    EXPECT_TRUE(FindControl(question, L"the Aurivex window"));
    Press(question, IDOK);
    const HWND launch = WaitFor([&] { return FindControl(wizard, L"Launch Aurivex"); }, 120000);
    ASSERT_TRUE(launch) << "no Launch Aurivex on the last page";
    Press(wizard, IDOK);
    ASSERT_TRUE(setup.Wait(60000));
    EXPECT_EQ(setup.ExitCode(), 0u) << setup.Output();
    ExpectStartedAgain(before);
}

}  // namespace
