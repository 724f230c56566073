/*
 * Keeps the main window's icon in the notification area, moves the window in and out of sight and
 * runs the icon's popup menu. All of it works on the shared g_app, whose trayAdded flag records
 * whether the shell accepted the icon. Icon events reach the main window as kTrayMessage and menu
 * choices as WM_COMMAND. Showing or hiding the window also switches the live view's frames on or
 * off.
 */
#include "tray_win.h"

#include <windows.h>
#include <shellapi.h>

#include "app_win.h"
#include "owners.h"
#include "window_ids.h"

namespace aurx::window {

void AddTray()
{
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof nid;
    nid.hWnd = g_app.hwnd;
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = static_cast<HICON>(LoadImageW(g_app.instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    lstrcpynW(nid.szTip, L"Aurivex", ARRAYSIZE(nid.szTip));
    g_app.trayAdded = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
}

void RemoveTray()
{
    // Makes a second call, or one after a failed add, do nothing.
    if (!g_app.trayAdded)
        return;
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof nid;
    // The window and the id together identify the icon, so both must match AddTray.
    nid.hWnd = g_app.hwnd;
    nid.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    g_app.trayAdded = false;
}

void ShowMain()
{
    // SW_SHOW would leave a minimised window minimised.
    ShowWindow(g_app.hwnd, IsIconic(g_app.hwnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(g_app.hwnd);
    g_app.view.SetActive(true);
}

void HideMain()
{
    ShowWindow(g_app.hwnd, SW_HIDE);
    g_app.view.SetActive(false);
}

void ShowTrayMenu()
{
    const aurx::win32::UniqueMenu owned(CreatePopupMenu());
    HMENU menu = owned.Get();
    AppendMenuW(menu, MF_STRING, kIdTrayShow, L"&Open Aurivex");
    AppendMenuW(menu, MF_STRING, kIdTrayCursorlook,
                g_app.cursorlook.Running() ? L"S&top Cursorlook" : L"&Start Cursorlook");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kIdTrayQuit, L"&Quit");
    SetMenuDefaultItem(menu, kIdTrayShow, FALSE);
    POINT at;
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if the window is
    // in the foreground; the null message after it is the usual companion.
    SetForegroundWindow(g_app.hwnd);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, g_app.hwnd, nullptr);
    PostMessageW(g_app.hwnd, WM_NULL, 0, 0);
}

}  // namespace aurx::window
