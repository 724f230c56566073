// What the Wine tests of Keys.ini share: the pose TestFeed answers, pad 0
// through the xinput1_3 stand-in, the frame games read, a game's window in
// front, and the programs started with an APPDATA of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ft_frame.h"
#include "ft_shared_win.h"
#include "test_feed.h"
#include "wine_test.h"

namespace aurx::keys::test {

namespace wt = aurx::test;
using namespace aurx::freetrack;

#ifdef _WIN64
// SetUp stores Aurx.dll's path under this name, so a 64-bit build of the tests sets a different
// value from a 32-bit one.
constexpr const char* kLibrary = "Library64";
#else
constexpr const char* kLibrary = "Library";
#endif

// Shared between processes as raw memory, so order and sizes must stay: the packet number at byte
// 0, buttons at 4, triggers at 6 and 7, sticks from 8, 16 bytes in all.
struct PadRecord {  // XInput's XINPUT_STATE
    DWORD dwPacketNumber;
    WORD wButtons;
    BYTE bLeftTrigger, bRightTrigger;
    SHORT sThumbLX, sThumbLY, sThumbRX, sThumbRY;
};

inline HMDData Pose(double yaw, double pitch, double roll)
{
    HMDData p = {};
    p.Yaw = yaw;
    p.Pitch = pitch;
    p.Roll = roll;
    return p;
}

// The pose TestFeed answers, in every process.
class Feed {
public:
    Feed()
    {
        // The mapping has no file behind it and is found by name. The name is fixed, so a second
        // Feed alive at the same time would write the same record.
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FeedRecord), kFeedName);
        record_ = static_cast<FeedRecord*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(FeedRecord)));
    }
    ~Feed()
    {
        UnmapViewOfFile(record_);
        CloseHandle(mapping_);
    }
    void Set(const HMDData& hmd) { SetFeed(record_, 0, hmd); }

private:
    HANDLE mapping_;
    FeedRecord* record_;
};

// Pad 0 of the processes started with Variable(), through the stand-in.
class Pad {
public:
    Pad()
    {
        // The process id keeps test runs side by side from sharing a pad. A new mapping starts
        // zeroed, which means no button is down.
        name_ = L"Local\\AurxTestPad" + std::to_wstring(GetCurrentProcessId());
        mapping_ =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(PadRecord), name_.c_str());
        record_ = static_cast<PadRecord*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(PadRecord)));
    }
    ~Pad()
    {
        UnmapViewOfFile(record_);
        CloseHandle(mapping_);
    }
    std::wstring Variable() const { return L"AURX_TEST_PAD=" + name_; }
    // The mask replaces the one before: Buttons(0) lets go of everything.
    void Buttons(WORD buttons)
    {
        record_->wButtons = buttons;
        // Raised after the buttons are written, and with a full barrier, so a reader that sees the
        // new number also sees the new buttons.
        InterlockedIncrement(reinterpret_cast<volatile LONG*>(&record_->dwPacketNumber));
    }

private:
    std::wstring name_;
    HANDLE mapping_;
    PadRecord* record_;
};

// The frame games read.
class Frames {
public:
    ~Frames() { CloseSharedHeap(&shared_); }
    // Waits until frame(f) holds, within ms; false, with the last frame,
    // when it never did.
    template <class Wanted>
    bool WaitFor(Wanted&& wanted, int ms, FTData* last = nullptr)
    {
        // Stays all zero until a heap has been opened, and wanted is then judged on that zero
        // frame at the end.
        FTData f = {};
        // One look every 5 ms or a little more: 100 ms gives 20 looks, and less than 5 ms gives
        // none.
        for (int i = 0; i < ms / 5; ++i) {
            // Tried again on each pass, because the frame's memory may appear only after the wait
            // has begun; once open it is kept.
            if (!shared_.heap)
                OpenSharedHeap(OpenMode::Existing, &shared_);
            if (shared_.heap) {
                CopyFrame(shared_.heap, &f);
                if (wanted(f))
                    break;
            }
            Sleep(5);
        }
        if (last)
            *last = f;
        // Asks once more about the last frame copied, so wanted must give the same answer twice
        // for the same frame.
        return wanted(f);
    }
    // Waits for the frame of this pose.
    bool WaitForPose(const HMDData& hmd, int ms, FTData* last)
    {
        // The frame holds its angles in FramePose's terms, so the wanted pose is converted before
        // it is compared.
        const FramePose p = FromHmd(hmd);
        return WaitFor([&](const FTData& f) { return Near(f, p); }, ms, last);
    }
    // Compares the three angles only; a difference in position goes unnoticed.
    static bool Near(const FTData& f, const FramePose& p)
    {
        return std::fabs(f.Yaw - p.Yaw) < 1e-4f && std::fabs(f.Pitch - p.Pitch) < 1e-4f &&
               std::fabs(f.Roll - p.Roll) < 1e-4f;
    }

private:
    SharedHeap shared_;
};

// A game's window over the whole screen, in front, on a thread of its own:
// counts what reaches it.
class GameWindow {
public:
    GameWindow()
    {
        thread_ = std::thread([this] { Run(); });
        // Waits up to 5 s and then returns either way, which is why a test asserts InFront()
        // first.
        for (int i = 0; i < 500 && !ready_; ++i)
            Sleep(10);
    }
    ~GameWindow()
    {
        // WM_QUIT ends the loop in Run, which then destroys the window itself: Windows lets only
        // the creating thread do that. The join keeps the members alive until it is done.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool InFront() const { return GetForegroundWindow() == window_; }
    int XButtons() const { return xButtons_; }
    int Keys() const { return keys_; }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        // Null for the messages sent while CreateWindowExW is still running, since Run stores the
        // pointer only afterwards.
        auto* self = reinterpret_cast<GameWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && m == WM_XBUTTONDOWN)
            ++self->xButtons_;
        if (self && m == WM_KEYDOWN)
            ++self->keys_;
        return DefWindowProcW(w, m, wp, lp);
    }
    void Run()
    {
        threadId_ = GetCurrentThreadId();
        WNDCLASSW c = {};
        c.lpfnWndProc = Proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"AurivexTestGame";
        RegisterClassW(&c);
        window_ =
            CreateWindowExW(0, c.lpszClassName, L"A game", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, c.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetForegroundWindow(window_);
        SetFocus(window_);
        // Set last: once the constructor sees it, window_ and threadId_ are written and can be
        // read from the test's thread.
        ready_ = true;
        MSG msg;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(window_);
    }
    std::thread thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    std::atomic<bool> ready_{false};
    std::atomic<int> xButtons_{0}, keys_{0};
};

// Down and up are sent 30 ms apart, so that a program which polls the button can see it held.
inline void SendButton(DWORD down, DWORD up, DWORD data)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = down;
    in[1].mi.dwFlags = up;
    in[0].mi.mouseData = in[1].mi.mouseData = data;
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(30);
    SendInput(1, &in[1], sizeof(INPUT));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Leaves only this function: the failure is recorded, but the calling test goes on.
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

// Overlapping matches count, as the search moves on by one character: "aa" is found twice in
// "aaa".
inline size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The programs read the prefix's configuration (TestFeed through Aurx) and
// an APPDATA of the test's own, with its Keys.ini and profiles.
struct KeysInPrograms : ::testing::Test {
    void SetUp() override
    {
        wt::DeleteConfig();
        wt::ConfigureBuiltDriver("TestFeed.dll");
        wt::SetString(kLibrary, wt::BinPath("Aurx.dll"));
        // A folder for each test by its name, so one test's Keys.ini never reaches another.
        // Keys.ini from an earlier run is deleted below.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        appData_ = wt::BinDir() + "appdata_keys_" + name;
        CreateDirectoryA(appData_.c_str(), nullptr);
        CreateDirectoryA((appData_ + "\\Aurivex").c_str(), nullptr);
        CreateDirectoryA((appData_ + "\\Aurivex\\Profiles").c_str(), nullptr);
        DeleteFileA(KeysFile().c_str());
        feed_.Set(Pose(0, 0, 0));
        wchar_t before[MAX_PATH] = L"";
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", before, MAX_PATH);
        // n is 0 when the variable is unset and at least MAX_PATH when it does not fit; both leave
        // an empty string, which Start takes as unset.
        appDataBefore_ = n > 0 && n < MAX_PATH ? before : L"";
    }
    void TearDown() override { wt::DeleteConfig(); }

    std::string KeysFile() const { return appData_ + "\\Aurivex\\Keys.ini"; }
    std::string ProfileFile(const std::string& name) const { return appData_ + "\\Aurivex\\Profiles\\" + name; }
    std::unique_ptr<wt::Child> Start(const std::string& program, const std::string& arguments,
                                     std::vector<std::wstring> env = {})
    {
        // A child takes APPDATA from this process's environment, which a
        // variable of extraEnv does not override.
        SetEnvironmentVariableW(L"APPDATA", wt::WideFromAnsi(appData_).c_str());
        const std::wstring line = L"\"" + wt::WideFromAnsi(wt::BinPath(program)) + L"\" " + wt::WideFromAnsi(arguments);
        auto child = std::make_unique<wt::Child>(line, env, wt::ErrorStream::Separate, wt::InputStream::Piped);
        EXPECT_TRUE(child->started()) << program;
        // The child has its copy of the environment by now, so this process gets its own value
        // back; nullptr removes the variable.
        SetEnvironmentVariableW(L"APPDATA", appDataBefore_.empty() ? nullptr : appDataBefore_.c_str());
        return child;
    }
    // Returns once the publisher says it is publishing, or after 20 s with a failure recorded; the
    // child is returned in both cases.
    std::unique_ptr<wt::Child> Publisher(std::vector<std::wstring> env = {})
    {
        auto p = Start("Aurxconf.exe", "freetrack --rate 200", std::move(env));
        EXPECT_TRUE(p->WaitForOutput("Publishing the HMD", 20000)) << p->Output() << p->ErrorOutput();
        return p;
    }

    std::string appData_;
    std::wstring appDataBefore_;
    // As a member it outlives the programs a test body holds, so the pose stays mapped while they
    // run.
    Feed feed_;
};

}  // namespace aurx::keys::test
