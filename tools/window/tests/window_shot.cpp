// Takes the pictures of the window for the README: finds the running
// window, fills the screen with it, switches Fake to its sweep (Ctrl+Alt+1,
// read by the window's own Aurx), lets the plots fill, and writes the whole
// window as it is on the screen, once for each page of its left column:
// PREFIX-driver.bmp, PREFIX-cursorlook.bmp, PREFIX-games.bmp,
// PREFIX-profiles.bmp.
//   window_shot PREFIX [SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "capture.h"
#include "window_ids.h"

namespace {

void Key(WORD vk, bool down)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fputs("usage: window_shot PREFIX [SECONDS]\n", stderr);
        return 2;
    }
    const int seconds = argc > 2 ? _wtoi(argv[2]) : 8;
    HWND hwnd = nullptr;
    for (int i = 0; i < 300 && !hwnd; ++i) {
        hwnd = FindWindowW(aurx::window::kMainClass, nullptr);
        if (!hwnd)
            Sleep(100);
    }
    if (!hwnd || !IsWindowVisible(hwnd)) {
        std::fputs("window_shot: the Aurivex window is not showing\n", stderr);
        return 1;
    }
    // The whole work area, as a maximised window would take it.
    RECT work = {0, 0, 1366, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top, SWP_NOZORDER);
    // Until the window has checked the driver and loaded Aurx (it says
    // "... loads: ..."); then Cursorlook runs, so its part shows what it said.
    for (int i = 0; i < 600; ++i) {
        wchar_t text[256] = {};
        GetWindowTextW(GetDlgItem(hwnd, aurx::window::kIdDriverStatus), text, 256);
        if (wcsstr(text, L" loads: "))
            break;
        Sleep(100);
    }
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(aurx::window::kIdStart, BN_CLICKED), 0);
    // The driver list's checks, for a picture with every verdict.
    for (int i = 0; i < 600; ++i) {
        HWND list = GetDlgItem(hwnd, aurx::window::kIdDriverList);
        bool checking = false;
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT item = 0; item < count && !checking; ++item) {
            wchar_t text[512] = {};
            if (SendMessageW(list, LB_GETTEXTLEN, item, 0) < 512)
                SendMessageW(list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text));
            checking = wcsstr(text, L"checking") != nullptr;
        }
        if (!checking)
            break;
        Sleep(100);
    }
    Key(VK_CONTROL, true);
    Key(VK_MENU, true);
    Key('1', true);
    Sleep(400);
    Key('1', false);
    Key(VK_MENU, false);
    Key(VK_CONTROL, false);
    // The publisher runs too, so the games page shows what it says.
    PostMessageW(GetDlgItem(hwnd, aurx::window::kIdFreeTrack), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(aurx::window::kIdFreeTrack, BN_CLICKED), 0);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const struct {
        int command;
        const wchar_t* name;
    } pages[] = {{aurx::window::kIdPageDriver, L"-driver.bmp"},
                 {aurx::window::kIdPageCursorlook, L"-cursorlook.bmp"},
                 {aurx::window::kIdPageGames, L"-games.bmp"},
                 {aurx::window::kIdPageProfiles, L"-profiles.bmp"}};
    for (const auto& page : pages) {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(page.command, BN_CLICKED), 0);
        Sleep(500);  // a frame or two of the live view
        RECT r;
        GetWindowRect(hwnd, &r);
        const aurx::window::test::Pixels p = aurx::window::test::CaptureScreen(r);
        if (!aurx::window::test::WriteBmp(p, std::wstring(argv[1]) + page.name)) {
            std::fputs("window_shot: cannot write the picture\n", stderr);
            return 1;
        }
        std::printf("window_shot: %dx%d\n", p.width, p.height);
    }
    return 0;
}
