// The Aurivex window under Wine with a real X server: driven from outside
// through the Windows API as a person would through its controls, with the
// prefix's real HKCU and a private copy of the deliverables (so Config.ini
// and the driver folder are this test's alone).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cmath>
#include <functional>
#include <map>

#include "capture.h"
#include "profile.h"
#include "shared_script.h"
#include "wine_test.h"
#include "window_ids.h"

using namespace aurx::test;
using namespace aurx::window::test;

namespace {

constexpr DWORD kLong = 60000;  // the machine may be busy: generous limits

// Polls until the condition holds, at most timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(50);
    }
}

std::map<std::wstring, std::wstring> ConfigValues()
{
    std::map<std::wstring, std::wstring> values;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256], data[1024];
        DWORD nameLength = 256, dataBytes = sizeof data - sizeof(wchar_t), type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes) !=
            ERROR_SUCCESS)
            break;
        data[dataBytes / sizeof(wchar_t)] = 0;
        values[name] = std::to_wstring(type) + L":" + data;
    }
    RegCloseKey(key);
    return values;
}

std::vector<DWORD> ProcessesNamed(const wchar_t* exe)
{
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
        if (lstrcmpiW(e.szExeFile, exe) == 0)
            ids.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

std::string ReadFileText(const std::string& path)
{
    std::string text;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0)
        text.append(buf, got);
    CloseHandle(f);
    return text;
}

// The screen's DPI as Wine gives it to programs started after it is set.
void SetDpi(DWORD dpi)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (dpi == 96)
        RegDeleteValueW(key, L"LogPixels");
    else
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(key);
}

std::string Describe(HWND control)
{
    wchar_t cls[64] = {};
    GetClassNameW(control, cls, 64);
    char out[256];
    wsprintfA(out, "%ls %d", cls, GetDlgCtrlID(control));
    return out;
}

// An environment variable of this process, and so of the programs it
// starts, for one test.
struct Variable {
    std::wstring name, old;
    bool had;
    Variable(const wchar_t* n, const std::wstring& value) : name(n)
    {
        wchar_t buf[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(n, buf, MAX_PATH);
        had = length > 0 && length < MAX_PATH;
        if (had)
            old = buf;
        SetEnvironmentVariableW(n, value.c_str());
    }
    ~Variable() { SetEnvironmentVariableW(name.c_str(), had ? old.c_str() : nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
};

// Whether a label's or a button's words fit its control as drawn: the
// height DrawText needs at the control's width (a button's or box's one line:
// its width). The window's font is Segoe UI at 9 points of this DPI. Empty
// when they fit, else what is cut; lines that end in "..." by their style
// may cut.
std::string CutText(HWND control, DWORD dpi)
{
    wchar_t cls[32] = {}, text[1024] = {};
    GetClassNameW(control, cls, 32);
    GetWindowTextW(control, text, 1024);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool label = _wcsicmp(cls, L"Static") == 0, button = _wcsicmp(cls, L"Button") == 0;
    if (!text[0] || !(label || button) || (label && (style & SS_ELLIPSISMASK) != 0))
        return {};
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HFONT font =
        CreateFontW(-MulDiv(9, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    HGDIOBJ old = SelectObject(dc, font);
    const bool box = button && ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (style & BS_TYPEMASK) == BS_CHECKBOX);
    // A box's square and its gap, a push button's edges.
    const int room = client.right - (box ? MulDiv(18, static_cast<int>(dpi), 96) : button ? 4 : 0);
    RECT need = {0, 0, room, 0};
    const UINT prefix = label && (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    DrawTextW(dc, text, -1, &need, DT_CALCRECT | prefix | (button ? DT_SINGLELINE : DT_WORDBREAK | DT_EXPANDTABS));
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(control, dc);
    if (need.right <= room && need.bottom <= client.bottom)
        return {};
    char out[1600];
    wsprintfA(out, " cuts \"%ls\": it needs %dx%d, it has %dx%d", text, static_cast<int>(need.right),
              static_cast<int>(need.bottom), static_cast<int>(room), static_cast<int>(client.bottom));
    return out;
}

// The window program running from a private folder of the deliverables.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = BinDir() + "window_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        CreateDirectoryA(folder_.c_str(), nullptr);
        for (const char* file : {"Aurivex.exe", "Aurxconf.exe", "Cursorlook.exe", "Aurx.dll", "Sample.dll",
                                 "Emulation.dll", "Fake.dll", "BrokenAttachHangs.dll", "TestScripted.dll"})
            ASSERT_TRUE(CopyFileA(BinPath(file).c_str(), (folder_ + file).c_str(), FALSE)) << file;
        // A file of the user's, with a comment and a line of its own.
        WriteConfigIni("; my tuning\r\n[Main]\r\nSensX=4.5\r\nSensY=3.5\r\nExtra=kept\r\n");
        DeleteConfig();
        ForgetRunKey();
    }

    void TearDown() override
    {
        Quit();
        SetDpi(96);
        DeleteConfig();
        ForgetRunKey();
    }

    void WriteConfigIni(const std::string& text)
    {
        HANDLE f = CreateFileA((folder_ + "Config.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD w = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &w, nullptr);
        CloseHandle(f);
    }

    static void ForgetRunKey()
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, aurx::window::kRunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, aurx::window::kRunValue);
            RegCloseKey(key);
        }
    }

    void Configure(const char* driver)
    {
        ConfigureDriver(folder_, driver);
        SetString("Library64", folder_ + "Aurx.dll");
    }

    // Udp beside the window, listening on a port of the test's own.
    void ConfigureUdp(unsigned short port)
    {
        ASSERT_TRUE(CopyFileA(BinPath("Udp.dll").c_str(), (folder_ + "Udp.dll").c_str(), FALSE));
        Configure("Udp.dll");
        SetDword("UdpPort", port);
    }

    // Starts the program and waits for its main window.
    void Start(const std::wstring& args = L"", const std::vector<std::wstring>& env = {})
    {
        child_.reset(
            new Child(L"\"" + WideFromAnsi(folder_) + L"Aurivex.exe\"" + (args.empty() ? L"" : L" " + args), env));
        ASSERT_TRUE(child_->started());
        const DWORD pid = child_->pid();
        ASSERT_TRUE(WaitUntil(
            [&] {
                HWND h = nullptr;
                while ((h = FindWindowExW(nullptr, h, aurx::window::kMainClass, nullptr)) != nullptr) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(h, &owner);
                    if (owner == pid) {
                        hwnd_ = h;
                        return true;
                    }
                }
                return false;
            },
            kLong))
            << "no main window";
        // Set up to its message loop: the last thing before it says Cursorlook's state.
        ASSERT_TRUE(TextHas(aurx::window::kIdCursorlookState, "Cursorlook is"));
    }

    void Quit()
    {
        if (!child_)
            return;
        if (hwnd_)
            PostMessageW(hwnd_, WM_COMMAND, aurx::window::kIdTrayQuit, 0);
        if (!child_->Wait(20000))
            child_->Kill();
        child_.reset();
        hwnd_ = nullptr;
    }

    HWND Control(int id) const { return GetDlgItem(hwnd_, id); }

    std::string Text(int id) const
    {
        wchar_t buf[8192] = {};
        DWORD_PTR r = 0;
        SendMessageTimeoutW(Control(id), WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &r);
        char out[8192 * 3] = {};
        WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof out, nullptr, nullptr);
        return out;
    }

    ::testing::AssertionResult TextHas(int id, const std::string& part, DWORD timeoutMs = kLong) const
    {
        if (WaitUntil([&] { return Text(id).find(part) != std::string::npos; }, timeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "control " << id << " shows \"" << Text(id) << "\", not \"" << part << "\"; " << State();
    }

    std::string State() const
    {
        if (!child_)
            return "no window program";
        if (!child_->Wait(0))
            return IsWindow(hwnd_) ? "the window program runs" : "the window program runs without its window";
        return "the window program ended with exit code " + std::to_string(child_->ExitCode()) +
               ", saying: " + child_->Output();
    }

    void Click(int id) const
    {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)),
                            SMTO_ABORTIFHUNG, 10000, &r);
    }

    // The driver list's entry for a file; -1 when there is none.
    int FindDriver(const std::string& file) const
    {
        const std::wstring prefix = WideFromAnsi(file + " (");
        return static_cast<int>(SendMessageW(Control(aurx::window::kIdDriverList), LB_FINDSTRING,
                                             static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prefix.c_str())));
    }

    std::string DriverItem(int index) const
    {
        wchar_t buf[1024] = {};
        HWND list = Control(aurx::window::kIdDriverList);
        if (SendMessageW(list, LB_GETTEXTLEN, index, 0) >= 1024)
            return {};
        SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buf));
        char out[3072] = {};
        WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof out, nullptr, nullptr);
        return out;
    }

    bool Responsive(DWORD timeoutMs = 5000) const
    {
        DWORD_PTR r = 0;
        return SendMessageTimeoutW(hwnd_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &r) != 0;
    }

    // Every entry of the driver list has its verdict and no check runs any
    // more (the checks are children of the settings tool).
    ::testing::AssertionResult WaitUntilChecked() const
    {
        HWND list = Control(aurx::window::kIdDriverList);
        const bool done = WaitUntil(
            [&] {
                const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
                for (int i = 0; i < count; ++i)
                    if (DriverItem(i).find("checking") != std::string::npos)
                        return false;
                return count > 0 && ProcessesNamed(L"Aurxconf.exe").empty();
            },
            kLong);
        if (done)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the driver checks did not end; " << State();
    }

    // Opens the tray icon's menu as a right click does and picks the item
    // with this mnemonic.
    void TrayMenu(wchar_t mnemonic)
    {
        PostMessageW(hwnd_, aurx::window::kTrayMessage, aurx::window::kTrayIconId, WM_RBUTTONUP);
        HWND menu = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                menu = FindWindowW(L"#32768", nullptr);
                return menu != nullptr && IsWindowVisible(menu);
            },
            20000))
            << "the tray menu did not open";
        PostMessageW(menu, WM_CHAR, mnemonic, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, 20000));
    }

    std::string folder_;
    std::unique_ptr<Child> child_;
    HWND hwnd_ = nullptr;
};

TEST_F(Window, PicksFakeAppliesItAsSetDriverDoesAndShowsItMove)
{
    // What the settings tool itself writes for this choice.
    Configure("Sample.dll");
    RunResult reference = aurx::test::Run(L"\"" + WideFromAnsi(folder_) + L"Aurxconf.exe\" set-driver \"" +
                                          WideFromAnsi(folder_) + L"Fake.dll\"");
    ASSERT_TRUE(reference.finished && reference.exitCode == 0) << reference.out;
    const auto expected = ConfigValues();
    Configure("Sample.dll");
    // A text file named as a DLL is listed greyed, with its reason.
    {
        HANDLE f = CreateFileA((folder_ + "Notes.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD w = 0;
        WriteFile(f, "not a driver\r\n", 14, &w, nullptr);
        CloseHandle(f);
    }

    Start();
    ASSERT_TRUE(WaitUntil([&] { return FindDriver("Notes.dll") >= 0; }, kLong));
    EXPECT_NE(DriverItem(FindDriver("Notes.dll")).find("Notes.dll (not a driver): not a DLL Aurx can load"),
              std::string::npos)
        << DriverItem(FindDriver("Notes.dll"));
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, "Sample loads: no device present"))
        << Text(aurx::window::kIdDriverStatus);
    HWND view = Control(aurx::window::kIdView);
    ASSERT_NE(view, nullptr);
    // Nothing present: nothing moves, frame after frame.
    const Pixels still = CaptureClient(view);
    Sleep(300);
    EXPECT_EQ(Differing(still, CaptureClient(view)), 0u);
    EXPECT_GT(Colours(still), 4u) << "the view draws nothing";

    int fake = -1;
    ASSERT_TRUE(WaitUntil([&] { return (fake = FindDriver("Fake.dll")) >= 0; }, kLong));
    // Fake answers 1 from GetControllersData with records filled, as it is
    // meant to: a note, not a failure.
    auto emulation = [&] { return DriverItem(FindDriver("Emulation.dll")); };
    // Both checks done: they run side by side, in no set order.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return DriverItem(fake).find("checking") == std::string::npos &&
                   emulation().find("checking") == std::string::npos;
        },
        kLong));
    EXPECT_NE(DriverItem(fake).find("Fake.dll (x64): passes the contract check; note: "), std::string::npos)
        << DriverItem(fake);
    EXPECT_NE(emulation().find("passes the contract check"), std::string::npos) << emulation();

    SendMessageW(Control(aurx::window::kIdDriverList), LB_SETCURSEL, fake, 0);
    Click(aurx::window::kIdApply);
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, "Fake loads: HMD present, controllers not present"))
        << Text(aurx::window::kIdDriverStatus);
    EXPECT_EQ(ConfigValues(), expected);
    EXPECT_NE(Text(aurx::window::kIdDriverOutput).find("Driver64"), std::string::npos)
        << Text(aurx::window::kIdDriverOutput);

    // Fake's sweep, switched by its hot key as the window reads it.
    // Held until the view moves: a busy window reads the keys late.
    Pixels before = CaptureClient(view);
    {
        HeldKeys keys({VK_CONTROL, VK_MENU, '1'});
        EXPECT_TRUE(WaitUntil([&] { return Differing(before, CaptureClient(view)) > 50; }, 20000))
            << "the sweep did not start";
    }
    // Frame after frame, however late a busy machine draws the next one.
    int changes = 0;
    for (int i = 0; i < 5; ++i) {
        before = CaptureClient(view);
        changes += WaitUntil([&] { return Differing(before, CaptureClient(view)) > 50; }, 20000);
    }
    EXPECT_EQ(changes, 5) << "the live view did not change from frame to frame";
}

// A laptop's and a desktop's screens, the window filling each: on every
// page every visible control lies inside the client area and none
// overlaps another, as the window itself placed them, and its words fit it.
TEST_F(Window, FitsLaptopAndDesktopScreensWithNoControlOverlapping)
{
    Configure("Emulation.dll");
    const struct {
        int width, height;
        DWORD dpi;
    } screens[] = {{1024, 640, 96}, {1366, 768, 96}, {1920, 1080, 144}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + " at " +
                     std::to_string(screen.dpi) + " dpi");
        SetDpi(screen.dpi);
        Start();
        SetDpi(96);
        ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 0, 0, screen.width, screen.height, SWP_NOZORDER | SWP_NOACTIVATE));
        ASSERT_TRUE(Responsive());
        RECT frame;
        GetWindowRect(hwnd_, &frame);
        EXPECT_EQ(frame.right - frame.left, screen.width);
        EXPECT_EQ(frame.bottom - frame.top, screen.height);
        RECT apply;
        GetWindowRect(Control(aurx::window::kIdApply), &apply);
        EXPECT_NEAR(apply.bottom - apply.top, 28 * static_cast<int>(screen.dpi) / 96, 2) << "not scaled to the DPI";
        for (int page : {aurx::window::kIdPageDriver, aurx::window::kIdPageCursorlook, aurx::window::kIdPageGames,
                         aurx::window::kIdPageProfiles, aurx::window::kIdPageKeys}) {
            Click(page);
            ASSERT_TRUE(Responsive());
            RECT client;
            GetClientRect(hwnd_, &client);
            std::vector<std::pair<HWND, RECT>> shown;
            for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (!IsWindowVisible(c))
                    continue;
                RECT r;
                GetWindowRect(c, &r);
                MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom &&
                            r.right > r.left && r.bottom > r.top)
                    << "page " << page << ": " << Describe(c) << " at " << r.left << "," << r.top << "-" << r.right
                    << "," << r.bottom << " is not inside the client area " << client.right << "x" << client.bottom;
                for (const auto& other : shown) {
                    RECT both;
                    EXPECT_FALSE(IntersectRect(&both, &r, &other.second))
                        << "page " << page << ": " << Describe(c) << " overlaps " << Describe(other.first);
                }
                shown.push_back({c, r});
                const std::string cut = CutText(c, screen.dpi);
                EXPECT_TRUE(cut.empty()) << "page " << page << ": " << Describe(c) << cut;
            }
            EXPECT_GE(shown.size(), 8u) << "page " << page << " shows too little";
        }
        Quit();
    }
}

// The Keys page binds an action by pressing the input, into Keys.ini where
// every Aurivex program reads it; an input that is another action's is
// refused, and Clear leaves the action on nothing.
TEST_F(Window, KeysPageBindsAnActionByPressingTheInput)
{
    using namespace aurx::window;
    const std::string appData = folder_ + "AppData";
    CreateDirectoryA(appData.c_str(), nullptr);
    CreateDirectoryA((appData + "\\Aurivex").c_str(), nullptr);
    const std::string file = appData + "\\Aurivex\\Keys.ini";
    DeleteFileA(file.c_str());  // an earlier run's
    Configure("Emulation.dll");
    const Variable appDataVariable(L"APPDATA", WideFromAnsi(appData));
    Start();
    Click(kIdPageKeys);
    ASSERT_TRUE(Responsive());
    EXPECT_EQ(Text(kIdKeysBinding + 0), "Ctrl+Alt+R (hold)") << "the default, without the file";
    EXPECT_EQ(Text(kIdKeysBinding + 1), "Ctrl+Alt+P (toggle)");
    auto waitForFile = [&](const std::string& part) {
        for (int i = 0; i < 500 && ReadFileText(file).find(part) == std::string::npos; ++i)
            Sleep(10);
        return ReadFileText(file).find(part) != std::string::npos;
    };
    auto press = [](DWORD down, DWORD up, DWORD data) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = down;
        in[1].mi.dwFlags = up;
        in[0].mi.mouseData = in[1].mi.mouseData = data;
        SendInput(2, in, sizeof(INPUT));
    };

    Click(kIdKeysBind + 0);
    EXPECT_NE(Text(kIdKeysState).find("Press the input for Centre"), std::string::npos) << Text(kIdKeysState);
    press(MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1);
    EXPECT_TRUE(waitForFile("Centre = MouseX1")) << ReadFileText(file);
    ASSERT_TRUE(Responsive());
    EXPECT_EQ(Text(kIdKeysBinding + 0), "MouseX1 (press)");

    Click(kIdKeysBind + 1);
    {
        HeldKeys chord({VK_CONTROL, VK_SHIFT, VK_F8});
    }
    EXPECT_TRUE(waitForFile("Pause = Ctrl+Shift+F8")) << ReadFileText(file);

    Click(kIdKeysBind + 3);
    press(MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1);
    for (int i = 0; i < 500 && Text(kIdKeysState).find("already") == std::string::npos; ++i)
        Sleep(10);
    EXPECT_NE(Text(kIdKeysState).find("MouseX1 is Centre's already"), std::string::npos) << Text(kIdKeysState);
    EXPECT_EQ(ReadFileText(file).find("Zero"), std::string::npos) << ReadFileText(file);

    Click(kIdKeysClear + 0);
    EXPECT_TRUE(waitForFile("Centre =\r\n")) << ReadFileText(file);
    EXPECT_EQ(Text(kIdKeysBinding + 0), "none");
    Quit();
}

// Both builds of Aurx read one folder: applying a driver whose other build
// lies beside it stores both, and one without keeps the other build's.
TEST_F(Window, ApplyStoresTheOtherBuildsTwinAndSaysWhenThereIsNone)
{
#ifndef AURX_X86_BIN
    GTEST_SKIP() << "no x86 tree is configured";
#else
    const std::string x86 = AURX_X86_BIN;
    if (GetFileAttributesA((x86 + "Aurxconf.exe").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the x86 tree is not built";
    // The installed layout: the x86 settings tool in x86\ beside the program's folder.
    const std::string tools = BinDir() + "x86\\";
    CreateDirectoryA(tools.c_str(), nullptr);
    for (const char* file : {"Aurxconf.exe", "Aurx.dll"})
        ASSERT_TRUE(CopyFileA((x86 + file).c_str(), (tools + file).c_str(), FALSE)) << file;
    ASSERT_TRUE(CopyFileA((x86 + "Fake32.dll").c_str(), (folder_ + "Fake32.dll").c_str(), FALSE));
    Configure("Sample.dll");
    SetString("Driver", "Sample32.dll");
    Start();
    ASSERT_TRUE(WaitUntilChecked());

    auto apply = [&](const char* file) {
        const int i = FindDriver(file);
        ASSERT_GE(i, 0) << file;
        SendMessageW(Control(aurx::window::kIdDriverList), LB_SETCURSEL, i, 0);
        Click(aurx::window::kIdApply);
    };
    apply("Fake.dll");
    // Each build by the file it got.
    ASSERT_TRUE(
        TextHas(aurx::window::kIdDriverOutput, "Stored Fake.dll for x64 programs and Fake32.dll for x86 programs."))
        << Text(aurx::window::kIdDriverOutput);
    auto values = ConfigValues();
    EXPECT_EQ(values[L"Driver64"], L"1:Fake.dll");
    EXPECT_EQ(values[L"Driver"], L"1:Fake32.dll");

    apply("Emulation.dll");
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverOutput, "x86 programs keep Fake32.dll"))
        << Text(aurx::window::kIdDriverOutput);
    values = ConfigValues();
    EXPECT_EQ(values[L"Driver64"], L"1:Emulation.dll");
    EXPECT_EQ(values[L"Driver"], L"1:Fake32.dll");
#endif
}

// The profiles page: a new profile becomes Cursorlook's; a click on its
// curve adds a point, a drag moves it, typed points are taken exactly, and
// each change is in the profile's file at once.
TEST_F(Window, CurveEditorWritesTheProfileFileAsItIsEdited)
{
    const std::string appData = folder_ + "AppData";
    CreateDirectoryA(appData.c_str(), nullptr);
    const std::string file = appData + "\\Aurivex\\Profiles\\Flight.ini";
    DeleteFileA(file.c_str());  // an earlier run's
    Configure("Emulation.dll");
    // The profiles of this test alone: the window inherits this APPDATA.
    const Variable appDataVariable(L"APPDATA", WideFromAnsi(appData));
    Start();
    Click(aurx::window::kIdPageProfiles);
    auto type = [&](int id, const wchar_t* text, int code) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &r);
        if (code)
            SendMessageTimeoutW(hwnd_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Control(id)),
                                SMTO_ABORTIFHUNG, 5000, &r);
    };
    auto pitchCurve = [&] {
        aurx::pipeline::Profile profile;
        aurx::pipeline::ParseProfile(ReadFileText(file), profile);
        return profile[aurx::pipeline::Axis::Pitch].curve;
    };
    type(aurx::window::kIdProfileName, L"Flight", 0);
    Click(aurx::window::kIdProfileNew);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileText(file).empty(); }, 20000)) << Text(aurx::window::kIdProfileState);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFileText(folder_ + "Config.ini").find("Profile=Flight") != std::string::npos; }, 20000))
        << ReadFileText(folder_ + "Config.ini");
    EXPECT_EQ(pitchCurve().count, 0) << "a new profile is 1:1";
    {
        aurx::pipeline::Profile made;
        aurx::pipeline::ParseProfile(ReadFileText(file), made);
        EXPECT_EQ(made.filter.kind, aurx::pipeline::FilterKind::Adaptive) << "and has the default filter";
    }

    // A click in the middle of the curve's box adds a point there; dragged
    // up and let go, it is saved where it was let go.
    HWND curve = Control(aurx::window::kIdCurve);
    RECT box;
    GetClientRect(curve, &box);
    const int x = box.right / 2, y = box.bottom / 2;
    DWORD_PTR r = 0;
    SendMessageTimeoutW(curve, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 5000, &r);
    SendMessageTimeoutW(curve, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 20), SMTO_ABORTIFHUNG, 5000, &r);
    SendMessageTimeoutW(curve, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 20), SMTO_ABORTIFHUNG, 5000, &r);
    ASSERT_TRUE(WaitUntil([&] { return pitchCurve().count == 1; }, 20000)) << ReadFileText(file);
    const aurx::pipeline::CurvePoint dragged = pitchCurve().points[0];
    EXPECT_GT(dragged.in, 0);
    EXPECT_GT(dragged.out, 0);
    EXPECT_NE(Text(aurx::window::kIdCurvePoints).find(" "), std::string::npos) << "the box shows the point";

    // Typed exactly; refused with a reason when a profile could not hold it.
    type(aurx::window::kIdCurvePoints, L"12.345 6.789, 90 100", EN_KILLFOCUS);
    ASSERT_TRUE(WaitUntil([&] { return pitchCurve().count == 2; }, 20000)) << ReadFileText(file);
    EXPECT_EQ(pitchCurve().points[0].in, 12.345);
    EXPECT_EQ(pitchCurve().points[1].out, 100.0);
    type(aurx::window::kIdCurvePoints, L"20 5, 10 6", EN_KILLFOCUS);
    EXPECT_TRUE(TextHas(aurx::window::kIdProfileState, "The points were not taken"));
    EXPECT_EQ(pitchCurve().count, 2);

    // Invert and the programs the profile is for.
    SendMessageW(Control(aurx::window::kIdInvert), BM_SETCHECK, BST_CHECKED, 0);
    Click(aurx::window::kIdInvert);
    type(aurx::window::kIdPrograms, L"il2.exe, dcs.exe", EN_KILLFOCUS);
    ASSERT_TRUE(WaitUntil(
        [&] {
            aurx::pipeline::Profile profile;
            aurx::pipeline::ParseProfile(ReadFileText(file), profile);
            return profile[aurx::pipeline::Axis::Pitch].invert && profile.programs.size() == 2;
        },
        20000))
        << ReadFileText(file);
}

// The profiles page follows its file as Cursorlook and the publisher do: a
// change made on the page goes into the file as it is on disk (the file
// keeps both, even before the page has seen the other), a change made
// elsewhere shows on the page, and what the user typed and has not had
// taken is neither replaced nor saved over the file's change until Enter.
TEST_F(Window, ProfilesPageFollowsItsFileAndKeepsChangesMadeElsewhere)
{
    const std::string appData = folder_ + "AppData", profiles = appData + "\\Aurivex\\Profiles";
    for (const std::string& dir : {appData, appData + "\\Aurivex", profiles})
        CreateDirectoryA(dir.c_str(), nullptr);
    const std::string file = profiles + "\\Flight.ini";
    auto write = [&](const std::string& text) {
        // As an editor saves: beside it, then over it.
        const std::string temp = file + ".new";
        HANDLE f = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
        CloseHandle(f);
        ASSERT_TRUE(MoveFileExA(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    };
    auto onDisk = [&] {
        aurx::pipeline::Profile profile;
        aurx::pipeline::ParseProfile(ReadFileText(file), profile);
        return profile;
    };
    auto curveOf = [](const aurx::pipeline::Profile& p, aurx::pipeline::Axis axis) {
        const aurx::pipeline::CurvePoints& c = p[axis].curve;
        return c.count ? std::to_string(c.points[0].in) + "/" + std::to_string(c.count) : std::string("none");
    };
    auto type = [&](const wchar_t* text, int code) {
        DWORD_PTR r = 0;
        HWND box = Control(aurx::window::kIdCurvePoints);
        SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &r);
        if (code)
            SendMessageTimeoutW(hwnd_, WM_COMMAND, MAKEWPARAM(aurx::window::kIdCurvePoints, code),
                                reinterpret_cast<LPARAM>(box), SMTO_ABORTIFHUNG, 5000, &r);
    };
    write("[Pitch]\r\nCurve = 10 4, 90 100\r\n");
    WriteConfigIni("[Main]\r\nSensX=4.5\r\nSensY=3.5\r\nProfile=Flight\r\n");
    Configure("Emulation.dll");
    const Variable appDataVariable(L"APPDATA", WideFromAnsi(appData));
    Start();
    Click(aurx::window::kIdPageProfiles);
    ASSERT_TRUE(TextHas(aurx::window::kIdCurvePoints, "10 4, 90 100"));

    // Elsewhere a curve for the nod; at once, on the page, Invert of the turn.
    write("[Pitch]\r\nCurve = 10 4, 90 100\r\n[Roll]\r\nCurve = 20 10, 90 90\r\n");
    SendMessageW(Control(aurx::window::kIdInvert), BM_SETCHECK, BST_CHECKED, 0);
    Click(aurx::window::kIdInvert);
    ASSERT_TRUE(WaitUntil([&] { return onDisk()[aurx::pipeline::Axis::Pitch].invert; }, 20000)) << ReadFileText(file);
    EXPECT_EQ(curveOf(onDisk(), aurx::pipeline::Axis::Roll), "20.000000/2") << ReadFileText(file);
    EXPECT_EQ(curveOf(onDisk(), aurx::pipeline::Axis::Pitch), "10.000000/2") << ReadFileText(file);

    // A change elsewhere shows on the page, and stays through the next one
    // made on the page.
    write("[Pitch]\r\nInvert = 1\r\nCurve = 30 30, 90 90\r\n[Roll]\r\nCurve = 20 10, 90 90\r\n");
    EXPECT_TRUE(TextHas(aurx::window::kIdCurvePoints, "30 30, 90 90"));
    EXPECT_TRUE(TextHas(aurx::window::kIdProfileState, "Flight.ini was changed elsewhere"));

    // Typed and not yet taken when the file changes: the box keeps it, the
    // page says so, and the file keeps its change until Enter takes it.
    type(L"40 20, 90 90", 0);
    write("[Pitch]\r\nInvert = 1\r\nCurve = 30 30, 90 90\r\n[Roll]\r\nCurve = 25 10, 90 90\r\n");
    EXPECT_TRUE(TextHas(aurx::window::kIdProfileState, "except what you typed here"));
    EXPECT_EQ(Text(aurx::window::kIdCurvePoints), "40 20, 90 90");
    EXPECT_EQ(curveOf(onDisk(), aurx::pipeline::Axis::Pitch), "30.000000/2");
    type(L"40 20, 90 90", EN_KILLFOCUS);
    ASSERT_TRUE(WaitUntil([&] { return curveOf(onDisk(), aurx::pipeline::Axis::Pitch) == "40.000000/2"; }, 20000))
        << ReadFileText(file);
    EXPECT_EQ(curveOf(onDisk(), aurx::pipeline::Axis::Roll), "25.000000/2") << ReadFileText(file);
    EXPECT_TRUE(onDisk()[aurx::pipeline::Axis::Pitch].invert);
}

TEST_F(Window, ReadsTheDevicesAtAPacedRateWhileShownAndNeverWhileMinimised)
{
    ScriptBlock script;
    ASSERT_TRUE(script);
    script.SetPose(10, -20);
    Configure("TestScripted.dll");
    Start(L"", {script.Variable()});
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, "TestScripted loads: HMD and both controllers present"));
    // The driver counts every process's calls, and the list's checks call it
    // from children of their own: count only once they are over.
    ASSERT_TRUE(WaitUntilChecked());
    auto callsOver = [&](DWORD ms) {
        const LONG64 before = script.Calls();
        Sleep(ms);
        return script.Calls() - before;
    };
    // Paced: never flat out, and not starved (a busy machine gives fewer).
    const LONG64 shown = callsOver(2000);
    EXPECT_GE(shown, 10) << "the live view hardly reads";
    EXPECT_LE(shown, 2 * 100) << "the live view reads faster than its frames";

    ShowWindow(hwnd_, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(hwnd_) != FALSE; }, 20000));
    // A frame already under way when the minimise arrived may still read.
    ASSERT_TRUE(Responsive());
    EXPECT_EQ(callsOver(1500), 0) << "the live view reads while minimised";

    ShowWindow(hwnd_, SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return script.Calls() > 0 && callsOver(500) > 0; }, 20000))
        << "the live view did not come back";
}

// The session's centre request reaches the live view as it reaches games:
// Centre everywhere and Aurxconf centre bring what the view reads to 0, and
// a request made while the window is minimised is taken at the pose it came
// at, not at the one the window finds when it is shown again.
TEST_F(Window, CentreRequestBringsTheViewToZero)
{
    ScriptBlock script;
    ASSERT_TRUE(script);
    script.SetPose(10, -20);
    Configure("TestScripted.dll");
    Start(L"", {script.Variable()});
    ASSERT_TRUE(TextHas(aurx::window::kIdView, "HMD: turn (Pitch) 10.0\xC2\xB0, nod (Roll) -20.0\xC2\xB0"));
    // The list's checks call the driver from children of their own.
    ASSERT_TRUE(WaitUntilChecked());

    Click(aurx::window::kIdPageGames);
    Click(aurx::window::kIdCentreEverywhere);
    EXPECT_TRUE(TextHas(aurx::window::kIdFreeTrackNote, "Centred"));
    EXPECT_TRUE(TextHas(aurx::window::kIdView, "HMD: turn (Pitch) 0.0\xC2\xB0, nod (Roll) 0.0\xC2\xB0"));

    script.SetPose(25, -20);
    ASSERT_TRUE(TextHas(aurx::window::kIdView, "HMD: turn (Pitch) 15.0\xC2\xB0"));
    const std::wstring centre = L"\"" + WideFromAnsi(folder_) + L"Aurxconf.exe\" centre";
    RunResult r = aurx::test::Run(centre);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.out;
    EXPECT_TRUE(TextHas(aurx::window::kIdView, "HMD: turn (Pitch) 0.0\xC2\xB0"));

    ShowWindow(hwnd_, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(hwnd_) != FALSE; }, 20000));
    ASSERT_TRUE(Responsive());
    script.SetPose(40, -20);
    const LONG64 before = script.Calls();
    r = aurx::test::Run(centre);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.out;
    ASSERT_TRUE(WaitUntil([&] { return script.Calls() > before; }, 20000)) << "the hidden view did not centre";
    ASSERT_TRUE(Responsive());
    script.SetPose(45, -20);
    ShowWindow(hwnd_, SW_RESTORE);
    EXPECT_TRUE(TextHas(aurx::window::kIdView, "HMD: turn (Pitch) 5.0\xC2\xB0"));
}

TEST_F(Window, RunsCursorlookAndWritesItsSensitivities)
{
    Configure("Fake.dll");
    Start();
    Click(aurx::window::kIdStart);
    ASSERT_TRUE(TextHas(aurx::window::kIdCursorlookOutput, "HMD found, mouse movement activated."))
        << Text(aurx::window::kIdCursorlookOutput);
    ASSERT_TRUE(TextHas(aurx::window::kIdCursorlookState, "running"));
    EXPECT_EQ(ProcessesNamed(L"Cursorlook.exe").size(), 1u);
    Click(aurx::window::kIdPause);
    EXPECT_TRUE(TextHas(aurx::window::kIdCursorlookState, "paused"));
    Click(aurx::window::kIdPause);
    EXPECT_TRUE(TextHas(aurx::window::kIdCursorlookState, "running"));
    Click(aurx::window::kIdStop);
    EXPECT_TRUE(TextHas(aurx::window::kIdCursorlookState, "stopped"));
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed(L"Cursorlook.exe").empty(); }, 20000));

    // One step of the sideways slider by keyboard: 4.5 -> 4.6, the rest kept.
    HWND slider = Control(aurx::window::kIdSensX);
    SendMessageW(slider, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(slider, WM_KEYUP, VK_RIGHT, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFileText(folder_ + "Config.ini").find("SensX=4.6") != std::string::npos; }, 20000))
        << ReadFileText(folder_ + "Config.ini");
    EXPECT_EQ(ReadFileText(folder_ + "Config.ini"),
              "; my tuning\r\n[Main]\r\nSensX=4.6\r\nSensY=3.5\r\nExtra=kept\r\n");
    EXPECT_NE(Text(aurx::window::kIdSensXLabel).find("4.6"), std::string::npos);

    // A setting typed into its box and left: written; emptied: taken out,
    // so it is off; junk: refused with a word.
    auto type = [&](int id, const wchar_t* text) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &r);
        SendMessageTimeoutW(hwnd_, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(Control(id)),
                            SMTO_ABORTIFHUNG, 5000, &r);
    };
    const std::string tuned = "; my tuning\r\n[Main]\r\nSensX=4.6\r\nSensY=3.5\r\nExtra=kept\r\n";
    type(aurx::window::kIdRate, L"125");
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(folder_ + "Config.ini") == tuned + "Rate=125\r\n"; }, 20000))
        << ReadFileText(folder_ + "Config.ini");
    type(aurx::window::kIdRate, L"");
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(folder_ + "Config.ini") == tuned; }, 20000))
        << ReadFileText(folder_ + "Config.ini");
    EXPECT_TRUE(TextHas(aurx::window::kIdCursorlookState, "Rate taken out of Config.ini (off)"));
    type(aurx::window::kIdDeadzone, L"wide");
    EXPECT_TRUE(TextHas(aurx::window::kIdCursorlookState, "Deadzone takes a number"));
    EXPECT_EQ(ReadFileText(folder_ + "Config.ini"), tuned);
    // Numbers Cursorlook would warn about and read otherwise: refused too.
    const struct {
        int id;
        const wchar_t* text;
        const char* said;
    } refused[] = {
        {aurx::window::kIdRate, L"500000", "Rate takes a positive number from 1 to 100000 (not 500000)"},
        {aurx::window::kIdRate, L"0.5", "Rate takes a positive number from 1 to 100000 (not 0.5)"},
        {aurx::window::kIdBeta, L"-1", "Beta takes a positive number (not -1)"},
    };
    for (const auto& r : refused) {
        type(r.id, r.text);
        EXPECT_TRUE(TextHas(aurx::window::kIdCursorlookState, r.said)) << Text(aurx::window::kIdCursorlookState);
        EXPECT_EQ(ReadFileText(folder_ + "Config.ini"), tuned);
    }
}

TEST_F(Window, LivesInTheTrayWhileCursorlookRunsAndQuitsFromItsMenu)
{
    Configure("Emulation.dll");
    Start(L"/tray");
    EXPECT_FALSE(IsWindowVisible(hwnd_));

    // Start with Windows: the Run value names this program with /tray. (A
    // click on a window never shown is not a click: the box is set, then
    // the window told, as a click does.)
    auto tick = [&](bool on) {
        SendMessageW(Control(aurx::window::kIdStartWithWindows), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(aurx::window::kIdStartWithWindows);
    };
    tick(true);
    HKEY run;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, aurx::window::kRunKey, 0, KEY_READ, &run), ERROR_SUCCESS);
    wchar_t value[1024] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(run, aurx::window::kRunValue, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), L"\"" + WideFromAnsi(folder_) + L"Aurivex.exe\" /tray");
    tick(false);
    EXPECT_EQ(RegQueryValueExW(run, aurx::window::kRunValue, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(run);

    TrayMenu(L's');  // Start Cursorlook
    ASSERT_TRUE(TextHas(aurx::window::kIdCursorlookState, "running"));
    TrayMenu(L'o');  // Open Aurivex
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(hwnd_) != FALSE; }, 20000));
    // Closing while Cursorlook runs keeps both in the tray.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(hwnd_); }, 20000));
    EXPECT_FALSE(child_->Wait(500));
    EXPECT_EQ(ProcessesNamed(L"Cursorlook.exe").size(), 1u);

    TrayMenu(L'q');
    ASSERT_TRUE(child_->Wait(20000)) << "the window program did not end";
    EXPECT_EQ(child_->ExitCode(), 0u);
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed(L"Cursorlook.exe").empty(); }, 20000));
    EXPECT_TRUE(ProcessesNamed(L"Aurivex.exe").empty());
    child_.reset();
}

// The FreeTrack mapping's frame counter, as a game reads it; 0 while there
// is no mapping.
DWORD FreeTrackDataId()
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"FT_SharedMem");
    if (!mapping)
        return 0;
    DWORD id = 0;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        id = *static_cast<const volatile DWORD*>(view);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return id;
}

bool DataIdAdvances()
{
    const DWORD first = FreeTrackDataId();
    return WaitUntil([&] { return FreeTrackDataId() != first; }, 2000);
}

TEST_F(Window, PublishesToGamesWhileTheBoxIsTickedAndSaysWhyThePublisherEnded)
{
    Configure("Fake.dll");
    Start();
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, "Fake loads"));
    auto tick = [&](bool on) {
        SendMessageW(Control(aurx::window::kIdFreeTrack), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(aurx::window::kIdFreeTrack);
    };
    auto ticked = [&] { return SendMessageW(Control(aurx::window::kIdFreeTrack), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    auto publishers = [] { return ProcessesNamed(L"Aurxconf.exe").size(); };
    // The driver checks are children of the settings tool too: wait them out.
    ASSERT_TRUE(WaitUntil([&] { return publishers() == 0; }, kLong));

    tick(true);
    ASSERT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "Publishing the HMD to FreeTrack games"));
    EXPECT_GE(publishers(), 1u);  // it may be probing the driver in a child of its own
    {
        // A new frame comes with a new pose: Fake's sweep.
        HeldKeys sweep({VK_CONTROL, VK_MENU, '1'});
        EXPECT_TRUE(WaitUntil(DataIdAdvances, kLong))
            << "games see no new frames: " << Text(aurx::window::kIdFreeTrackOutput);
    }
    tick(false);
    EXPECT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "Publishing to games stopped"));
    EXPECT_TRUE(WaitUntil([&] { return publishers() == 0; }, 20000)) << "the publisher outlived its box";
    EXPECT_FALSE(DataIdAdvances());

    // Another publisher already runs: the window's own one ends at once, and
    // the box says so by clearing itself.
    Child other(L"\"" + WideFromAnsi(folder_) + L"Aurxconf.exe\" freetrack");
    ASSERT_TRUE(other.WaitForOutput("Publishing the HMD", kLong)) << other.Output();
    tick(true);
    EXPECT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "exit code 3"));
    EXPECT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "already publishing"));
    EXPECT_TRUE(WaitUntil([&] { return !ticked(); }, 20000));
    other.Kill();
    EXPECT_TRUE(WaitUntil([&] { return publishers() == 0; }, 20000));

    // Quitting ends a running publisher with the window.
    tick(true);
    ASSERT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "Publishing the HMD to FreeTrack games"));
    Quit();
    EXPECT_TRUE(WaitUntil([&] { return publishers() == 0; }, 20000)) << "the publisher outlived the window";
}

TEST_F(Window, DriverThatHangsAtLoadGetsItsVerdictWhileTheWindowStaysResponsive)
{
    Configure("BrokenAttachHangs.dll");
    Start();
    bool responsive = true;
    const bool answered = WaitUntil(
        [&] {
            responsive = responsive && Responsive();
            const int i = FindDriver("BrokenAttachHangs.dll");
            // The checker's own verdict ("DllMain did not return within ...")
            // or, failing that, the window's limit ("did not finish within").
            return i >= 0 && DriverItem(i).find(" did not ") != std::string::npos &&
                   Text(aurx::window::kIdDriverStatus).find("did not answer within") != std::string::npos;
        },
        120000);
    EXPECT_TRUE(responsive) << "the window stopped answering";
    ASSERT_TRUE(answered) << Text(aurx::window::kIdDriverStatus) << " / "
                          << DriverItem(FindDriver("BrokenAttachHangs.dll"));
    // The other drivers were checked meanwhile, and the window still answers.
    EXPECT_NE(DriverItem(FindDriver("Sample.dll")).find("passes"), std::string::npos);
    EXPECT_TRUE(Responsive());
}

}  // namespace

namespace {

// A socket of the test's own on 127.0.0.1:port: another program on Udp's
// port, or a listener where a misdirected tracker sends.
struct LoopbackSocket {
    explicit LoopbackSocket(unsigned short port)
    {
        WSADATA wsa;
        started = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        // Not into the window's process, which would hold the port on.
        SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = sock != INVALID_SOCKET && bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        DWORD timeout = 200;
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    ~LoopbackSocket()
    {
        if (sock != INVALID_SOCKET)
            closesocket(sock);
        if (started)
            WSACleanup();
    }
    // Datagrams until none has come for 200 ms, at most limit.
    int Drain(int limit) const
    {
        char buf[256];
        int got = 0;
        while (got < limit && recv(sock, buf, sizeof buf, 0) >= 0)
            ++got;
        return got;
    }
    SOCKET sock = INVALID_SOCKET;
    bool started = false, bound = false;
};

// Wine gives no handle of a Linux program: the test watches what it sends.
bool StartNativeSender(const std::string& args)
{
    std::string cmd = "\"Z:" + std::string(AURX_NATIVE_SENDER) + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

// The status line says what the tracker does, as it changes: the port held
// by another program, nothing arriving (also while a tracker sends to
// another port), poses arriving and their rate, and silence again.
TEST_F(Window, UdpStatusLineFollowsWhatTheTrackerSends)
{
    if (GetFileAttributesA((std::string("Z:") + AURX_NATIVE_SENDER).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the native tree is not built";
    constexpr unsigned short kPort = 47391;
    const std::string port = std::to_string(kPort);
    ASSERT_NO_FATAL_FAILURE(ConfigureUdp(kPort));
    const std::string nothing = "Udp: nothing arriving on port " + port + ": is the tracker sending here?";
    {
        LoopbackSocket other(kPort);
        ASSERT_TRUE(other.bound);
        Start();
        ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, "Udp: another program holds port " + port));
    }
    // The receiver takes the port once it is free.
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, nothing));

    {
        // A tracker that sends to the next port: the line stays as it was
        // for as long as datagrams verifiably go there.
        LoopbackSocket wrong(kPort + 1);
        ASSERT_TRUE(wrong.bound);
        ASSERT_TRUE(StartNativeSender(std::to_string(kPort + 1) + " 1000 0 0 0 10 5 0 4"));
        int got = 0;
        for (int i = 0; i < 50 && got < 300; ++i)
            got += wrong.Drain(300 - got);
        EXPECT_GE(got, 300) << "the sender sent nothing to port " << kPort + 1;
        EXPECT_EQ(Text(aurx::window::kIdDriverStatus), nothing);
    }

    ASSERT_TRUE(StartNativeSender(port + " 2500 0 0 0 10 5 0 4"));
    ASSERT_TRUE(TextHas(aurx::window::kIdDriverStatus, " poses a second from 127.0.0.1:" + port + " (opentrack UDP)"));
    const std::string receiving = Text(aurx::window::kIdDriverStatus);
    EXPECT_EQ(receiving.rfind("Udp: receiving ", 0), 0u) << receiving;
    // Once the sender has ended.
    EXPECT_TRUE(TextHas(aurx::window::kIdDriverStatus, nothing));
}

namespace {

// FreeTrack's published frame: the turn at byte 12 (Yaw, radians, after
// the tracker's curves) and at 36 (RawYaw, before them).
bool FreeTrackTurn(float* yaw, float* rawYaw)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"FT_SharedMem");
    if (!mapping)
        return false;
    bool read = false;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 40)) {
        const auto* bytes = static_cast<const unsigned char*>(view);
        CopyMemory(yaw, bytes + 12, sizeof *yaw);
        CopyMemory(rawYaw, bytes + 36, sizeof *rawYaw);
        UnmapViewOfFile(view);
        read = true;
    }
    CloseHandle(mapping);
    return read;
}

}  // namespace

// A curve typed into the editor reaches the games of a publisher that runs:
// it watches the profiles and applies the change without a restart.
TEST_F(Window, CurveEditorChangesWhatARunningPublisherGivesGames)
{
    if (GetFileAttributesA((std::string("Z:") + AURX_NATIVE_SENDER).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the native tree is not built";
    constexpr unsigned short kPort = 47393;
    const std::string appData = folder_ + "AppData";
    CreateDirectoryA(appData.c_str(), nullptr);
    const std::string file = appData + "\\Aurivex\\Profiles\\Default.ini";
    DeleteFileA(file.c_str());  // an earlier run's
    ASSERT_NO_FATAL_FAILURE(ConfigureUdp(kPort));
    // The profiles of this test alone: the window and its publisher inherit this APPDATA.
    const std::wstring oldAppData = [] {
        wchar_t buf[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH);
        return n > 0 && n < MAX_PATH ? std::wstring(buf) : std::wstring();
    }();
    SetEnvironmentVariableW(L"APPDATA", WideFromAnsi(appData).c_str());
    Start();
    SetEnvironmentVariableW(L"APPDATA", oldAppData.empty() ? nullptr : oldAppData.c_str());

    // A tracker holding a 30 degree turn: short senders, one after another,
    // so none outlives the test by more than a moment.
    ULONGLONG nextSender = 0;
    auto keepSending = [&] {
        if (GetTickCount64() >= nextSender) {
            StartNativeSender(std::to_string(kPort) + " 600 0 0 0 30 0 0 5");
            nextSender = GetTickCount64() + 2000;
        }
    };
    auto turnIs = [&](double factor) {
        keepSending();
        float yaw = 0, raw = 0;
        return FreeTrackTurn(&yaw, &raw) && std::fabs(raw) > 0.4f &&
               std::fabs(std::fabs(yaw) - factor * std::fabs(raw)) < 0.02f;
    };

    Click(aurx::window::kIdPageProfiles);
    DWORD_PTR r = 0;
    SendMessageTimeoutW(Control(aurx::window::kIdProfileName), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Default"),
                        SMTO_ABORTIFHUNG, 5000, &r);
    Click(aurx::window::kIdProfileNew);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileText(file).empty(); }, 20000)) << Text(aurx::window::kIdProfileState);

    SendMessageW(Control(aurx::window::kIdFreeTrack), BM_SETCHECK, BST_CHECKED, 0);
    Click(aurx::window::kIdFreeTrack);
    ASSERT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "Publishing the HMD to FreeTrack games"));
    float yaw = 0, raw = 0;
    ASSERT_TRUE(WaitUntil([&] { return turnIs(1.0); }, kLong))
        << "1:1, the turn as it comes: "
        << (FreeTrackTurn(&yaw, &raw) ? std::to_string(yaw) + " from " + std::to_string(raw) : "no frame") << "; "
        << Text(aurx::window::kIdFreeTrackOutput);

    // Half the turn at 30 degrees.
    SendMessageTimeoutW(Control(aurx::window::kIdCurvePoints), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"30 15, 90 90"),
                        SMTO_ABORTIFHUNG, 5000, &r);
    SendMessageTimeoutW(hwnd_, WM_COMMAND, MAKEWPARAM(aurx::window::kIdCurvePoints, EN_KILLFOCUS),
                        reinterpret_cast<LPARAM>(Control(aurx::window::kIdCurvePoints)), SMTO_ABORTIFHUNG, 5000, &r);
    EXPECT_TRUE(WaitUntil([&] { return turnIs(0.5); }, kLong))
        << "the curve did not reach the games: "
        << (FreeTrackTurn(&yaw, &raw) ? std::to_string(yaw) + " from " + std::to_string(raw) : "no frame") << "; "
        << Text(aurx::window::kIdFreeTrackOutput) << "; " << ReadFileText(file);

    SendMessageW(Control(aurx::window::kIdFreeTrack), BM_SETCHECK, BST_UNCHECKED, 0);
    Click(aurx::window::kIdFreeTrack);
    EXPECT_TRUE(TextHas(aurx::window::kIdFreeTrackOutput, "Publishing to games stopped"));
}
