// Aurivex: the window program. One main window with the driver choice, the
// live view of every device through Aurx, and Cursorlook's controls; a tray
// icon keeps it at hand while Cursorlook runs. This file holds the window,
// its layout and the message loop; the driver part, the children
// (Cursorlook, the FreeTrack publisher), the tray and the Run value have
// files of their own.
//
// Every call that could wait on a driver runs in a child process of the
// settings tool with a time limit (checks, status, storing the choice), so
// a driver that never returns shows its verdict and the window stays live.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_win.h"
#include "autostart_win.h"
#include "child_win.h"
#include "cursorlook_win.h"
#include "driver_part_win.h"
#include "drivers_win.h"
#include "publish_win.h"
#include "tray_win.h"
#include "view_win.h"
#include "window_ids.h"
#include "words.h"

using namespace aurivex;

namespace {

// ---- layout -----------------------------------------------------------------------

struct ControlInfo {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
};

const ControlInfo kControls[] = {
    {kIdDriverList + 2000, L"BUTTON", L"Driver", BS_GROUPBOX},
    {kIdDriverList + 1000, L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX},
    {kIdDriverList, L"LISTBOX", L"Drivers",
     LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdApply, L"BUTTON", L"&Apply", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdRefresh, L"BUTTON", L"&Refresh", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdDriverStatus, L"STATIC", L"", SS_LEFT | SS_NOPREFIX},
    {kIdDriverStatus + 1000, L"STATIC", L"", SS_LEFT},
    {kIdDriverOutput, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdStart + 2000, L"BUTTON", L"Cursorlook", BS_GROUPBOX},
    {kIdStart, L"BUTTON", L"&Start", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdStop, L"BUTTON", L"S&top", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdPause, L"BUTTON", L"&Pause", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdCursorlookState, L"STATIC", L"", SS_LEFT | SS_NOPREFIX},
    {kIdSensXLabel, L"STATIC", L"", SS_LEFT},
    {kIdSensX, TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP},
    {kIdSensYLabel, L"STATIC", L"", SS_LEFT},
    {kIdSensY, TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP},
    {kIdHotKeys, L"STATIC",
     L"Hot keys while Cursorlook runs: Ctrl+Alt+R makes the current head pose the centre, Ctrl+Alt+P pauses "
     L"and resumes.",
     SS_LEFT | SS_NOPREFIX},
    {kIdCursorlookOutput, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdFreeTrack, L"BUTTON", L"Publish to &games (FreeTrack)", BS_AUTOCHECKBOX | WS_TABSTOP},
    {kIdFreeTrackOutput, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdStartWithWindows, L"BUTTON", L"Start with &Windows, in the notification area", BS_AUTOCHECKBOX | WS_TABSTOP},
    {kIdView + 2000, L"BUTTON", L"Live view", BS_GROUPBOX},
    {kIdRecentreHmd, L"BUTTON", L"Re-centre &HMD", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdRecentre1, L"BUTTON", L"Re-centre controller &1", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdRecentre2, L"BUTTON", L"Re-centre controller &2", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdViewNote, L"STATIC", L"Re-centring changes only this window's view: every program keeps its own centre.",
     SS_LEFT | SS_NOPREFIX},
};

void Place(int id, float x, float y, float w, float h)
{
    const float s = g_app.scale;
    MoveWindow(Item(id), static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
               static_cast<int>(h * s), TRUE);
}

void Layout()
{
    RECT client;
    GetClientRect(g_app.hwnd, &client);
    const float s = g_app.scale;
    const float width = client.right / s, height = client.bottom / s;
    const float left = 12, column = 380, gap = 12;
    // Driver part.
    float y = 8;
    Place(kIdDriverList + 2000, left, y, column, 356);
    Place(kIdDriverList + 1000, left + 12, y + 22, column - 24, 18);
    Place(kIdDriverList, left + 12, y + 42, column - 24, 170);
    Place(kIdApply, left + 12, y + 220, 100, 28);
    Place(kIdRefresh, left + 120, y + 220, 100, 28);
    Place(kIdDriverStatus, left + 12, y + 256, column - 24, 34);
    Place(kIdDriverOutput, left + 12, y + 292, column - 24, 54);
    // Cursorlook part.
    y = 372;
    const float cursorHeight = std::max(420.0f, height - y - 8);
    Place(kIdStart + 2000, left, y, column, cursorHeight);
    Place(kIdStart, left + 12, y + 24, 82, 28);
    Place(kIdStop, left + 100, y + 24, 82, 28);
    Place(kIdPause, left + 188, y + 24, 82, 28);
    Place(kIdCursorlookState, left + 12, y + 58, column - 24, 32);
    Place(kIdSensXLabel, left + 12, y + 94, column - 24, 18);
    Place(kIdSensX, left + 6, y + 112, column - 12, 28);
    Place(kIdSensYLabel, left + 12, y + 144, column - 24, 18);
    Place(kIdSensY, left + 6, y + 162, column - 12, 28);
    Place(kIdHotKeys, left + 12, y + 196, column - 24, 48);
    Place(kIdStartWithWindows, left + 12, y + cursorHeight - 30, column - 24, 22);
    // Cursorlook's output takes what the publisher's box leaves.
    const float freetrackY = y + cursorHeight - 30 - 4 - 48 - 26;
    Place(kIdCursorlookOutput, left + 12, y + 246, column - 24, freetrackY - 4 - (y + 246));
    Place(kIdFreeTrack, left + 12, freetrackY, column - 24, 22);
    Place(kIdFreeTrackOutput, left + 12, freetrackY + 26, column - 24, 48);
    // Live view.
    const float viewLeft = left + column + gap, viewWidth = std::max(480.0f, width - viewLeft - 12);
    const float viewHeight = std::max(400.0f, height - 16);
    Place(kIdView + 2000, viewLeft, 8, viewWidth, viewHeight);
    const float innerLeft = viewLeft + 10, innerWidth = viewWidth - 20;
    const float buttonsY = 8 + viewHeight - 66;
    Place(kIdView, innerLeft, 30, innerWidth, buttonsY - 30 - 8);
    const float third = (innerWidth - 16) / 3;
    Place(kIdRecentreHmd, innerLeft, buttonsY, third, 28);
    Place(kIdRecentre1, innerLeft + third + 8, buttonsY, third, 28);
    Place(kIdRecentre2, innerLeft + 2 * (third + 8), buttonsY, third, 28);
    Place(kIdViewNote, innerLeft, buttonsY + 34, innerWidth, 18);
}

UINT DpiOf(HWND hwnd)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static auto fn = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (fn)
        return fn(hwnd);
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return static_cast<UINT>(dpi);
}

void ApplyScale(UINT dpi)
{
    g_app.scale = dpi / 96.0f;
    if (g_app.font)
        DeleteObject(g_app.font);
    if (g_app.bold)
        DeleteObject(g_app.bold);
    const int height = -MulDiv(9, static_cast<int>(dpi), 72);
    g_app.font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    g_app.bold = CreateFontW(height, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    for (const ControlInfo& c : kControls)
        SendMessageW(Item(c.id), WM_SETFONT, reinterpret_cast<WPARAM>(g_app.font), TRUE);
    SendMessageW(Item(kIdDriverStatus), WM_SETFONT, reinterpret_cast<WPARAM>(g_app.bold), TRUE);
    SendMessageW(Item(kIdDriverList), LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(40 * g_app.scale));
    g_app.view.SetScale(g_app.scale);
}

void CreateControls()
{
    for (const ControlInfo& c : kControls) {
        const DWORD exStyle = 0;
        CreateWindowExW(exStyle, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, 0, 10, 10, g_app.hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), g_app.instance, nullptr);
    }
    g_app.view.Create(g_app.hwnd, kIdView);
    for (int axis = 0; axis < 2; ++axis) {
        HWND slider = Item(axis == 0 ? kIdSensX : kIdSensY);
        SendMessageW(slider, TBM_SETRANGE, TRUE,
                     MAKELPARAM(static_cast<int>(kMinSens * 10), static_cast<int>(kMaxSens * 10)));
        SendMessageW(slider, TBM_SETPAGESIZE, 0, 5);
        SendMessageW(slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(g_app.sens[axis] * 10.0f + 0.5f));
        ShowSensitivity(axis);
    }
    SendMessageW(Item(kIdStartWithWindows), BM_SETCHECK, StartsWithWindows() ? BST_CHECKED : BST_UNCHECKED, 0);
}

void OnCommand(int id, int code)
{
    switch (id) {
    case kIdApply:
    case IDOK:
        Apply();
        break;
    case kIdDriverList:
        if (code == LBN_DBLCLK)
            Apply();
        break;
    case kIdRefresh:
        RescanDrivers();
        LoadLiveView();
        break;
    case kIdRecentreHmd:
    case kIdRecentre1:
    case kIdRecentre2: {
        const int device = id - kIdRecentreHmd;
        const char* const names[] = {"the HMD", "controller 1", "controller 2"};
        SetText(kIdViewNote, g_app.view.Recentre(device)
                                 ? std::string("Re-centred ") + names[device] +
                                       " for this window's view only: Cursorlook and other programs keep their own "
                                       "centre."
                                 : std::string("Nothing to re-centre: no Aurx is loaded."));
        break;
    }
    case kIdStart:
        StartCursorlook();
        break;
    case kIdStop:
        StopCursorlook();
        break;
    case kIdPause:
        TogglePause();
        break;
    case kIdFreeTrack:
        if (SendMessageW(Item(kIdFreeTrack), BM_GETCHECK, 0, 0) == BST_CHECKED)
            StartFreeTrack();
        else
            StopFreeTrack();
        break;
    case kIdStartWithWindows:
        SetStartWithWindows(SendMessageW(Item(kIdStartWithWindows), BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case kIdTrayShow:
        ShowMain();
        break;
    case kIdTrayCursorlook:
        if (g_app.cursorlook.Running())
            StopCursorlook();
        else
            StartCursorlook();
        break;
    case kIdTrayQuit:
        DestroyWindow(g_app.hwnd);
        break;
    }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        g_app.hwnd = hwnd;
        CreateControls();
        ApplyScale(DpiOf(hwnd));
        AddTray();
        return 0;
    case WM_SIZE:
        if (wp == SIZE_MINIMIZED) {
            g_app.view.SetActive(false);
        } else {
            Layout();
            g_app.view.SetActive(IsWindowVisible(hwnd) != FALSE);
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize = {static_cast<LONG>(900 * g_app.scale), static_cast<LONG>(640 * g_app.scale)};
        return 0;
    }
    case WM_DPICHANGED: {
        ApplyScale(HIWORD(wp));
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    case WM_ERASEBKGND: {
        // Group boxes paint only their frames, so the parent fills behind
        // them; the live view paints all of itself from its back buffer.
        HDC dc = reinterpret_cast<HDC>(wp);
        RECT client, view;
        GetClientRect(hwnd, &client);
        GetWindowRect(Item(kIdView), &view);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&view), 2);
        const int saved = SaveDC(dc);
        ExcludeClipRect(dc, view.left, view.top, view.right, view.bottom);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        RestoreDC(dc, saved);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lp) == Item(kIdDriverStatus)) {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, RGB(0x10, 0x3a, 0x70));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_MEASUREITEM:
        if (wp == kIdDriverList) {
            MeasureDriverItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (wp == kIdDriverList) {
            DrawDriverItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        }
        break;
    case WM_HSCROLL:
        if (lp)
            OnSlider(reinterpret_cast<HWND>(lp), LOWORD(wp));
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wp), HIWORD(wp));
        return 0;
    case kCheckDone: {
        std::unique_ptr<CheckDone> c(reinterpret_cast<CheckDone*>(lp));
        OnCheckDone(*c);
        return 0;
    }
    case kStatusDone: {
        std::unique_ptr<StatusDone> s(reinterpret_cast<StatusDone*>(lp));
        OnStatusDone(*s);
        return 0;
    }
    case kApplyDone: {
        std::unique_ptr<ApplyDone> a(reinterpret_cast<ApplyDone*>(lp));
        OnApplyDone(*a);
        return 0;
    }
    case kCursorlookOutput: {
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
        AppendCursorlook(*text);
        UpdateCursorlookState();
        return 0;
    }
    case kCursorlookExited:
        if (g_app.cursorlook.Running() && static_cast<DWORD>(lp) == g_app.cursorlook.Pid()) {
            g_app.cursorlook.Exited(static_cast<DWORD>(lp));
            AppendCursorlook("Cursorlook ended (exit code " + std::to_string(static_cast<unsigned>(wp)) + ").\n");
            UpdateCursorlookState();
        }
        return 0;
    case kFreeTrackOutput: {
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
        AppendFreeTrack(*text);
        return 0;
    }
    case kFreeTrackExited:
        OnFreeTrackExited(static_cast<unsigned>(wp), static_cast<DWORD>(lp));
        return 0;
    case kTrayMessage:
        switch (LOWORD(lp)) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            ShowMain();
            break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            ShowTrayMenu();
            break;
        }
        return 0;
    case WM_CLOSE:
        // While Cursorlook or the publisher runs the window goes to the
        // tray; quitting is in the tray's menu.
        if ((g_app.cursorlook.Running() || g_app.freetrack.Running()) && g_app.trayAdded) {
            HideMain();
            return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        g_app.view.SetActive(false);
        g_app.cursorlook.Stop();
        g_app.freetrack.Stop();
        RemoveTray();
        PostQuitMessage(0);
        return 0;
    default:
        if (msg == g_app.taskbarCreated && msg != 0) {
            // Explorer restarted: the icon must be added again.
            g_app.trayAdded = false;
            AddTray();
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// /probe: loads Aurx as the live view does, reads each device once, and
// unloads it again; the exit code says how far it got.
int Probe()
{
    HMODULE aurx = LoadLibraryW(AurxPath().c_str());
    if (!aurx)
        return static_cast<int>(kProbeNoAurx);
    using HmdFn = AurxGetHMDData;
    using ControllersFn = AurxGetControllersData;
    auto hmd = reinterpret_cast<HmdFn>(reinterpret_cast<void (*)()>(GetProcAddress(aurx, "GetHMDData")));
    auto controllers =
        reinterpret_cast<ControllersFn>(reinterpret_cast<void (*)()>(GetProcAddress(aurx, "GetControllersData")));
    if (!hmd || !controllers)
        return static_cast<int>(kProbeNoAurx);
    HMDData h = {};
    ControllerData first = {}, second = {};
    DWORD code = kProbeLoaded;
    if (hmd(&h) == AURX_OK)
        code |= 1;
    if (controllers(&first, &second) == AURX_OK)
        code |= 2;
    FreeLibrary(aurx);  // the window frees it too when the driver changes
    return static_cast<int>(code);
}

bool HasSwitch(const wchar_t* name)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool found = false;
    for (int i = 1; argv && i < argc; ++i)
        if (lstrcmpiW(argv[i], name) == 0)
            found = true;
    if (argv)
        LocalFree(argv);
    return found;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    if (HasSwitch(L"/probe"))
        return Probe();
    const bool tray = HasSwitch(L"/tray") || HasSwitch(L"-tray");
    // One window per user session: a second start shows the first.
    if (HWND other = FindWindowW(kMainClass, nullptr)) {
        if (!tray)
            PostMessageW(other, WM_COMMAND, kIdTrayShow, 0);
        return 0;
    }
    g_app.instance = instance;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    g_app.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ReadSensitivities();

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kMainClass;
    if (!RegisterClassExW(&wc) || !LiveView::Register(instance))
        return 1;
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 1200, 820, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    // The size in this monitor's pixels.
    RECT want = {0, 0, static_cast<LONG>(1200 * g_app.scale), static_cast<LONG>(800 * g_app.scale)};
    AdjustWindowRectEx(&want, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    SetWindowPos(hwnd, nullptr, 0, 0, want.right - want.left, want.bottom - want.top, SWP_NOMOVE | SWP_NOZORDER);
    Layout();
    RescanDrivers();
    LoadLiveView();
    if (!tray) {
        ShowWindow(hwnd, show == SW_HIDE ? SW_SHOWNORMAL : show);
        UpdateWindow(hwnd);
        g_app.view.SetActive(true);
    }
    UpdateCursorlookState();

    // The live view's frames come from this loop's clock, between batches
    // of messages, so they keep coming however busy the queue is.
    MSG msg = {};
    for (bool quit = false; !quit;) {
        const DWORD wait = g_app.view.Active() ? g_app.view.UntilNextFrame() : INFINITE;
        if (wait > 0)
            MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        g_app.view.FrameIfDue();
        // Messages until the next frame is due (a few at least), then the frame.
        for (int n = 0; (n < 8 || g_app.view.UntilNextFrame() > 0 || !g_app.view.Active()) &&
                        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
             ++n) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            if (IsDialogMessageW(hwnd, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (g_app.font)
        DeleteObject(g_app.font);
    if (g_app.bold)
        DeleteObject(g_app.bold);
    return static_cast<int>(msg.wParam);
}
