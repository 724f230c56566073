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
#include "aurx_client_win.h"
#include "autostart_win.h"
#include "centre_request_win.h"
#include "child_win.h"
#include "cursorlook_control.h"
#include "cursorlook_child_win.h"
#include "driver_part_win.h"
#include "drivers_win.h"
#include "keys_page_win.h"
#include "owners.h"
#include "proc_address.h"
#include "profile_win.h"
#include "publish_win.h"
#include "tray_win.h"
#include "view_win.h"
#include "window_ids.h"
#include "words.h"

using namespace aurx::window;

namespace {

// ---- layout -----------------------------------------------------------------------

// The left column's pages; the live view and the status row are always shown.
enum Page : int {
    // These values do three jobs: index into kPageNames, position of the tab, and offset from
    // kIdPageDriver in OnCommand. A page added or moved here has to be added or moved the same way
    // in all three. kPageCount is no page, only the bound; kAllPages is negative, so ShowPage
    // turns it away.
    kPageDriver,
    kPageCursorlook,
    kPageGames,
    kPageProfiles,
    kPageKeys,  // keys_page_win.h
    kPageCount,
    kAllPages = -1
};

// One row for each child that CreateControls makes. ShowPage and ApplyScale walk the same rows, so
// a control listed here gets its visibility and font without further code, but its position still
// has to be given in Layout.
struct ControlInfo {
    int id;
    int page;
    const wchar_t* cls;
    const wchar_t* text;
    // Added to WS_CHILD and WS_CLIPSIBLINGS, which CreateControls sets for every row, as it does
    // WS_VISIBLE for the rows that show at the start.
    DWORD style;
};

// Rows are created in this order, and the Tab key follows the order of creation, so moving a row
// changes the keyboard path. The live view and the keys page's controls are not listed:
// CreateControls makes them after these rows.
const ControlInfo kControls[] = {
    {kIdTabs, kAllPages, WC_TABCONTROLW, L"", TCS_BUTTONS | TCS_FLATBUTTONS | TCS_FOCUSONBUTTONDOWN | WS_TABSTOP},
    {kIdDriverFolder, kPageDriver, L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX},
    {kIdDriverList, kPageDriver, L"LISTBOX", L"Drivers",
     LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdApply, kPageDriver, L"BUTTON", L"&Apply", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdRefresh, kPageDriver, L"BUTTON", L"&Refresh", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdDriverDetails, kPageDriver, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdDriverOutput, kPageDriver, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdStart, kPageCursorlook, L"BUTTON", L"&Start", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdStop, kPageCursorlook, L"BUTTON", L"S&top", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdPause, kPageCursorlook, L"BUTTON", L"&Pause", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdCursorlookState, kPageCursorlook, L"STATIC", L"", SS_LEFT | SS_NOPREFIX},
    {kIdSensXLabel, kPageCursorlook, L"STATIC", L"", SS_LEFT},
    {kIdSensX, kPageCursorlook, TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP},
    {kIdSensYLabel, kPageCursorlook, L"STATIC", L"", SS_LEFT},
    {kIdSensY, kPageCursorlook, TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP},
    {kIdRateLabel, kPageCursorlook, L"STATIC", L"Passes a second (Rate):", SS_LEFT | SS_NOPREFIX},
    {kIdRate, kPageCursorlook, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdRateLabel + 1, kPageCursorlook, L"STATIC", L"Jitter filter at rest, Hz (MinCutoff):", SS_LEFT | SS_NOPREFIX},
    {kIdMinCutoff, kPageCursorlook, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdRateLabel + 2, kPageCursorlook, L"STATIC", L"Filter speed-up with head speed (Beta):", SS_LEFT | SS_NOPREFIX},
    {kIdBeta, kPageCursorlook, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdRateLabel + 3, kPageCursorlook, L"STATIC", L"Speed estimate cutoff, Hz (DCutoff):", SS_LEFT | SS_NOPREFIX},
    {kIdDCutoff, kPageCursorlook, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdRateLabel + 4, kPageCursorlook, L"STATIC", L"Dead zone, degrees (Deadzone):", SS_LEFT | SS_NOPREFIX},
    {kIdDeadzone, kPageCursorlook, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdHotKeys, kPageCursorlook, L"STATIC",
     L"Empty boxes are off. Hot keys while Cursorlook runs: Ctrl+Alt+R makes the current head pose the centre, "
     L"Ctrl+Alt+P pauses and resumes.",
     SS_LEFT | SS_NOPREFIX},
    {kIdCursorlookOutput, kPageCursorlook, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdFreeTrack, kPageGames, L"BUTTON", L"Publish to &games (FreeTrack)", BS_AUTOCHECKBOX | WS_TABSTOP},
    {kIdFreeTrackNote, kPageGames, L"STATIC",
     L"Games that read FreeTrack get the HMD's pose while this is ticked; TrackIR games get it through "
     L"opentrack's NPClient. Ctrl+Alt+R makes the current head pose the centre.",
     SS_LEFT | SS_NOPREFIX},
    {kIdCentreEverywhere, kPageGames, L"BUTTON", L"Centre &everywhere", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdFreeTrackOutput, kPageGames, L"EDIT", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdProfileList, kPageProfiles, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {kIdProfileName, kPageProfiles, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdProfileNew, kPageProfiles, L"BUTTON", L"&New", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdProfileRename, kPageProfiles, L"BUTTON", L"Rena&me", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdProfileDelete, kPageProfiles, L"BUTTON", L"&Delete", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdAxisList, kPageProfiles, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {kIdInvert, kPageProfiles, L"BUTTON", L"&Invert this axis", BS_AUTOCHECKBOX | WS_TABSTOP},
    {kIdCurve, kPageProfiles, kCurveClass, L"Curve", WS_BORDER},
    {kIdPointsLabel, kPageProfiles, L"STATIC",
     L"Points, input output (drag them, click to add, right-click to remove):", SS_LEFT | SS_NOPREFIX},
    {kIdCurvePoints, kPageProfiles, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdProgramsLabel, kPageProfiles, L"STATIC", L"For the programs (file names, commas between):",
     SS_LEFT | SS_NOPREFIX},
    {kIdPrograms, kPageProfiles, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdGamesLabel, kPageProfiles, L"STATIC", L"For the FreeTrack game numbers:", SS_LEFT | SS_NOPREFIX},
    {kIdGames, kPageProfiles, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kIdProfileState, kPageProfiles, L"STATIC", L"", SS_LEFT | SS_NOPREFIX},
    {kIdDriverStatus, kAllPages, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS},
    {kIdStartWithWindows, kAllPages, L"BUTTON", L"Start with &Windows, in the notification area",
     BS_AUTOCHECKBOX | WS_TABSTOP},
    {kIdRecentreHmd, kAllPages, L"BUTTON", L"Re-centre &HMD", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdRecentre1, kAllPages, L"BUTTON", L"Re-centre controller &1", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdRecentre2, kAllPages, L"BUTTON", L"Re-centre controller &2", BS_PUSHBUTTON | WS_TABSTOP},
    {kIdViewNote, kAllPages, L"STATIC",
     L"Re-centring changes only this window's view: every program keeps its own centre.",
     SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS},
};

// In the order of Page; CreateControls inserts them as tabs by the same index.
const wchar_t* const kPageNames[kPageCount] = {L"Driver", L"Cursorlook", L"Games", L"Profiles", L"Keys"};
// The page on show. Only ShowPage changes it; CreateControls reads it to decide which rows start
// visible.
int g_page = kPageDriver;

// Positions in device-independent pixels (96 a inch), scaled to this
// monitor's.
void Place(int id, float x, float y, float w, float h)
{
    const float s = g_app.scale;
    // Both edges are rounded, not the width, so that neighbours sharing an edge meet in the same
    // pixel. At scale 1.25 a control at x 10, 10 wide, runs from 13 to 25, and the next one at x
    // 20 starts at 25; a width rounded by itself would be 13 and end at 26.
    const int left = static_cast<int>(x * s + 0.5f), top = static_cast<int>(y * s + 0.5f);
    const int right = static_cast<int>((x + w) * s + 0.5f), bottom = static_cast<int>((y + h) * s + 0.5f);
    // A negative size, from a row that got less than nothing, becomes zero.
    MoveWindow(Item(id), left, top, std::max(0, right - left), std::max(0, bottom - top), TRUE);
}

// A column that hands out its height top down; the flexible rows share
// what the fixed ones leave.
struct Column {
    // y is the next free position and moves down with each Row. Row does not stop at bottom: the
    // caller has to work out a height that fits before it hands it over.
    float x, y, width, bottom;
    void Row(int id, float height, float after = 6)
    {
        // With y at 44, a height of 18 and 2 after it, the control sits at 44 and the next row
        // starts at 64.
        Place(id, x, y, width, height);
        y += height + after;
    }
};

// The height a label's words need at this width, in device-independent
// pixels; one line at least.
float LabelHeight(int id, float width)
{
    HWND label = Item(id);
    wchar_t text[512] = {};
    GetWindowTextW(label, text, 512);
    // A DC fresh from GetDC has the system font, so the window's font is selected for measuring;
    // otherwise the line breaks would differ from what the label draws.
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, g_app.font.Get());
    RECT need = {0, 0, static_cast<LONG>(width * g_app.scale), 0};
    // DT_CALCRECT draws nothing: it keeps the width, breaks the words at it and moves need.bottom
    // to the height in pixels.
    DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    // The font belongs to g_app and ApplyScale may free it later, so it must not stay selected in
    // the DC.
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    // Back to device-independent pixels, with 2 to spare: 48 pixels at scale 1.5 give 34. An empty
    // label still gets 18.
    return std::max(18.0f, need.bottom / g_app.scale + 2);
}

// The smallest client area the layout is made for; below it rows would
// overlap, so the frame does not shrink further.
constexpr float kMinWidth = 760, kMinHeight = 500;

// Places the controls of every page, hidden ones too, so ShowPage only has to switch visibility.
// It reads g_app.scale and the font (through LabelHeight), so ApplyScale must have run first. All
// figures are device-independent pixels until Place scales them.
void Layout()
{
    RECT client;
    GetClientRect(g_app.hwnd, &client);
    const float s = g_app.scale;
    // A client area below the minimum is laid out as if it had the minimum size, and the window
    // cuts off what sticks out; the heights below then never start from less than 500.
    const float width = std::max(kMinWidth, client.right / s), height = std::max(kMinHeight, client.bottom / s);
    const float m = 8, row = 26;
    // The status row along the bottom.
    const float statusY = height - m - row;
    // Three tenths of the width, 300 at most: 228 at the minimum width of 760, and 300 from 1000
    // upwards.
    const float boxWidth = std::min(300.0f, width * 0.3f);
    // The three margins are left, between and right. At width 760 the status runs from 8 to 516
    // and the check box from 524 to 752.
    Place(kIdDriverStatus, m, statusY + 4, width - 3 * m - boxWidth, row - 4);
    Place(kIdStartWithWindows, width - m - boxWidth, statusY, boxWidth, row);

    // The left column: its tabs, then the page.
    const float column = std::max(300.0f, std::min(440.0f, width * 0.36f));
    // The column takes 36 percent of the width within 300 and 440: 300 at the minimum width, about
    // 403 at 1120, and 440 from about 1222 on.
    Place(kIdTabs, m, m, column, 28);
    // This message takes pixels, so the scale is applied here by hand, unlike the positions that
    // go through Place.
    SendMessageW(Item(kIdTabs), TCM_SETITEMSIZE, 0,
                 MAKELPARAM(static_cast<int>(column * s / kPageCount) - 4, static_cast<int>(26 * s)));
    // At the minimum height of 500 the status row starts at 466, so a page runs from 44 to 458 and
    // fill is 414.
    const float top = m + 28 + 8, bottom = statusY - m;
    const float fill = bottom - top;

    Column driver{m, top, column, bottom};
    driver.Row(kIdDriverFolder, 18, 2);
    // What the rows other than the list and the output take, gaps included: folder 18 + 2, the gap
    // after the list 6, buttons 28 + 6, details 78 + 6, together 144. Of a fill of 414 that leaves
    // 270, of which the list gets 162 and the output 108. A changed row height below has to be
    // changed here too.
    const float driverFixed = 18 + 2 + 6 + 28 + 6 + 78 + 6;
    const float listHeight = std::max(90.0f, (fill - driverFixed) * 0.6f);
    driver.Row(kIdDriverList, listHeight);
    Place(kIdApply, m, driver.y, 100, 28);
    Place(kIdRefresh, m + 108, driver.y, 100, 28);
    // Controls side by side go through Place, which leaves y alone, so the row's height and gap
    // are added by hand. The same holds for the other pages.
    driver.y += 28 + 6;
    driver.Row(kIdDriverDetails, 78);
    driver.Row(kIdDriverOutput, std::max(40.0f, bottom - driver.y), 0);

    Column look{m, top, column, bottom};
    Place(kIdStart, m, look.y, 82, 28);
    Place(kIdStop, m + 88, look.y, 82, 28);
    Place(kIdPause, m + 176, look.y, 82, 28);
    look.y += 28 + 6;
    look.Row(kIdCursorlookState, 34, 4);
    look.Row(kIdSensXLabel, 18, 0);
    look.Row(kIdSensX, 28, 4);
    look.Row(kIdSensYLabel, 18, 0);
    look.Row(kIdSensY, 28, 6);
    // Counts on the five label ids and the five box ids each being consecutive and in the same
    // order, from kIdRate to kIdDeadzone. The label sits 3 lower than its box so that their texts
    // line up.
    for (int i = 0; i < 5; ++i) {
        Place(kIdRateLabel + i, m, look.y + 3, column - 96, 18);
        Place(kIdRate + i, m + column - 88, look.y, 88, 24);
        look.y += 24 + 4;
    }
    look.y += 2;
    look.Row(kIdHotKeys, 48);
    // The tightest page: at the minimum height y has reached 414 of 458 here, so the output keeps
    // 44, just above its floor of 40. Another row on this page needs a larger kMinHeight.
    look.Row(kIdCursorlookOutput, std::max(40.0f, bottom - look.y), 0);

    Column profiles{m, top, column, bottom};
    // A drop-down combo box's height includes its opened list, so 240 is mostly the list; closed
    // it takes about 24, which is what y moves by.
    Place(kIdProfileList, m, profiles.y, column, 240);
    profiles.y += 24 + 6;
    // Three buttons of 70 with a gap of 6 before each take 228, so the name box has 72 left in the
    // narrowest column of 300.
    const float button = 70, nameWidth = column - 3 * (button + 6);
    Place(kIdProfileName, m, profiles.y + 2, nameWidth, 24);
    for (int i = 0; i < 3; ++i)
        Place(kIdProfileNew + i, m + nameWidth + 6 + i * (button + 6), profiles.y, button, 28);
    profiles.y += 28 + 6;
    Place(kIdAxisList, m, profiles.y, 140, 240);
    Place(kIdInvert, m + 150, profiles.y + 1, column - 150, 22);
    profiles.y += 24 + 6;
    // A label takes a second line where the column is too narrow for one.
    const int profileLabels[] = {kIdPointsLabel, kIdProgramsLabel, kIdGamesLabel};
    // Starts with the gap under the curve (6) and the state line (34); the loop adds each label's
    // height, its box of 24 and a gap of 6. With three labels of 18 the sum is 184.
    float labelHeights[3], profileFixed = 6 + 34;
    for (int i = 0; i < 3; ++i)
        profileFixed += (labelHeights[i] = LabelHeight(profileLabels[i], column)) + 24 + 6;
    // The curve takes what the rows below it leave. At the minimum height y is 138 here, so with
    // one-line labels it gets 458 - 138 - 184 = 136; a label that wraps makes it smaller by the
    // extra line.
    profiles.Row(kIdCurve, std::max(60.0f, bottom - profiles.y - profileFixed));
    for (int i = 0; i < 3; ++i) {
        const int id = profileLabels[i];
        profiles.Row(id, labelHeights[i], 0);
        profiles.Row(id == kIdPointsLabel ? kIdCurvePoints : id == kIdProgramsLabel ? kIdPrograms : kIdGames, 24);
    }
    profiles.Row(kIdProfileState, std::max(18.0f, bottom - profiles.y), 0);

    Column games{m, top, column, bottom};
    games.Row(kIdFreeTrack, 22);
    games.Row(kIdFreeTrackNote, 64);
    Place(kIdCentreEverywhere, m, games.y, 160, 28);
    games.y += 28 + 8;
    games.Row(kIdFreeTrackOutput, std::max(40.0f, bottom - games.y), 0);
    // The keys page places its own controls and is not reached through Place, so it gets the scale
    // as well.
    LayoutKeysPage(m, top, column, s);

    // The live view takes the rest, its buttons and note under it.
    const float viewLeft = m + column + 12, viewWidth = width - viewLeft - m;
    // Worked out from the bottom up: the note ends level with the page, the buttons stand 4 above
    // it, and the view gets the height that remains.
    const float noteY = bottom - 18, buttonsY = noteY - 4 - 28;
    Place(kIdView, viewLeft, m, viewWidth, buttonsY - 6 - m);
    // Three equal buttons with two gaps of 8. At the minimum width the view is 432 wide and each
    // button about 138.7.
    const float third = (viewWidth - 16) / 3;
    Place(kIdRecentreHmd, viewLeft, buttonsY, third, 28);
    Place(kIdRecentre1, viewLeft + third + 8, buttonsY, third, 28);
    Place(kIdRecentre2, viewLeft + 2 * (third + 8), buttonsY, third, 28);
    Place(kIdViewNote, viewLeft, noteY, viewWidth, 18);
}

// The one way to change pages, used by a click on a tab, by the page commands and at creation. A
// number outside the pages is ignored.
void ShowPage(int page)
{
    if (page < 0 || page >= kPageCount)
        return;
    g_page = page;
    // Needed when the change did not come from the tab control itself. TCM_SETCURSEL sends no
    // TCN_SELCHANGE, so this does not come back through OnNotify.
    SendMessageW(Item(kIdTabs), TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    for (const ControlInfo& c : kControls)
        if (c.page != kAllPages)
            ShowWindow(Item(c.id), c.page == page ? SW_SHOWNA : SW_HIDE);
    ShowKeysPage(page == kPageKeys);
    // Painted at once: a flood of input (Cursorlook moving the pointer)
    // would hold WM_PAINT back.
    RedrawWindow(g_app.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

UINT DpiOf(HWND hwnd)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up at run time because older versions of Windows lack the function, and a direct
    // import would keep the program from starting there. Being static, the lookup is done once.
    static auto fn = aurx::win32::ProcAddress<GetDpiForWindowFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    if (fn)
        return fn(hwnd);
    // Without that function the screen's DPI stands in for the window's.
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return static_cast<UINT>(dpi);
}

// Sets everything that depends on the DPI except positions: a caller follows it with Layout. The
// controls must exist by now, since the fonts are sent to them.
void ApplyScale(UINT dpi)
{
    // 96 gives 1, 144 gives 1.5.
    g_app.scale = dpi / 96.0f;
    g_app.font.Reset();
    g_app.bold.Reset();
    // Nine points in pixels: 12 at 96 DPI, 18 at 144. The minus sign asks for the height of the
    // characters instead of the line cell.
    const int height = -MulDiv(9, static_cast<int>(dpi), 72);
    g_app.font.Reset(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
    g_app.bold.Reset(CreateFontW(height, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
    for (const ControlInfo& c : kControls)
        SendMessageW(Item(c.id), WM_SETFONT, reinterpret_cast<WPARAM>(g_app.font.Get()), TRUE);
    SetKeysPageFont(g_app.font.Get());
    // After the loop, which has just given this label the normal font like the rest.
    SendMessageW(Item(kIdDriverStatus), WM_SETFONT, reinterpret_cast<WPARAM>(g_app.bold.Get()), TRUE);
    // A list of the LBS_OWNERDRAWFIXED kind asks for its item height once, as it is created, so a
    // later scale has to be set by this message: 60 pixels at 1.5.
    SendMessageW(Item(kIdDriverList), LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(40 * g_app.scale));
    g_app.view.SetScale(g_app.scale);
}

void CreateControls()
{
    for (const ControlInfo& c : kControls) {
        const DWORD visible = c.page == kAllPages || c.page == g_page ? WS_VISIBLE : 0;
        // The position and size are only placeholders until Layout runs. For a child window the
        // menu argument carries its id, by which OnCommand tells the controls apart.
        CreateWindowExW(0, c.cls, c.text, WS_CHILD | WS_CLIPSIBLINGS | visible | c.style, 0, 0, 10, 10, g_app.hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), g_app.instance, nullptr);
    }
    HWND tabs = Item(kIdTabs);
    SendMessageW(tabs, TCM_SETEXTENDEDSTYLE, 0, 0);
    for (int i = 0; i < kPageCount; ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        // The structure wants a writable pointer because it also serves for reading tabs back;
        // inserting only reads the text.
        item.pszText = const_cast<wchar_t*>(kPageNames[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    g_app.view.Create(g_app.hwnd, kIdView);
    CreateKeysPage(g_app.hwnd, g_app.instance);
    // Trackbars hold whole numbers, so the sliders work in tenths: a sensitivity of 1.5 is
    // position 15. The half added below rounds to the nearest step. g_app.sens has to be filled
    // before the window is created, which wWinMain does with ReadSensitivities.
    for (int axis = 0; axis < 2; ++axis) {
        HWND slider = Item(axis == 0 ? kIdSensX : kIdSensY);
        SendMessageW(slider, TBM_SETRANGE, TRUE,
                     MAKELPARAM(static_cast<int>(kMinSens * 10), static_cast<int>(kMaxSens * 10)));
        SendMessageW(slider, TBM_SETPAGESIZE, 0, 5);
        SendMessageW(slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(g_app.sens[axis] * 10.0f + 0.5f));
        ShowSensitivity(axis);
    }
    ShowSettings();
    ShowProfiles();
    SendMessageW(Item(kIdStartWithWindows), BM_SETCHECK, StartsWithWindows() ? BST_CHECKED : BST_UNCHECKED, 0);
    // Also brings the tab selection and the keys page into line with the rows made visible above.
    ShowPage(kPageDriver);
}

// Takes the commands of the controls, of the tray's menu and of a second start of the program,
// which posts kIdTrayShow. The keys page is asked first and ends the matter if it returns true.
void OnCommand(int id, int code)
{
    if (KeysPageCommand(id))
        return;
    switch (id) {
    // IsDialogMessageW in the message loop turns Enter into IDOK when no default button takes it.
    case IDOK: {
        // Enter in a setting's box stores that setting; anywhere else it applies the driver.
        const int focus = GetDlgCtrlID(GetFocus());
        // The range test needs the ids from kIdRate to kIdDeadzone to be consecutive, as Layout
        // does.
        if (focus >= kIdRate && focus <= kIdDeadzone)
            CommitSetting(focus);
        else if (!CommitProfileBox(focus))
            Apply();
        break;
    }
    case kIdRate:
    case kIdMinCutoff:
    case kIdBeta:
    case kIdDCutoff:
    case kIdDeadzone:
        // The box reports each typed character under the same id; waiting until the focus leaves
        // it keeps half-typed numbers from being stored.
        if (code == EN_KILLFOCUS)
            CommitSetting(id);
        break;
    case kIdCentreEverywhere: {
        const auto result = aurx::centre::RequestCentre();
        SetText(kIdFreeTrackNote,
                result == aurx::centre::RequestResult::Sent
                    ? "Centred: every Aurivex program that runs (Cursorlook, the publisher, Aurxconf send) takes "
                      "the current head pose as its centre."
                : result == aurx::centre::RequestResult::NoListener
                    ? "No Aurivex program is running to centre: start Cursorlook or publish to games first."
                    : "The centre request could not be made: restart Aurivex.");
        break;
    }
    case kIdApply:
        Apply();
        break;
    case kIdProfileList:
    case kIdProfileNew:
    case kIdProfileRename:
    case kIdProfileDelete:
    case kIdAxisList:
    case kIdInvert:
    case kIdCurvePoints:
    case kIdPrograms:
    case kIdGames:
        OnProfileCommand(id, code);
        break;
    case kIdDriverList:
        // The list sends both notifications only because of its LBS_NOTIFY style. The first click
        // of a double click already selects the driver, so Apply finds the new choice.
        if (code == LBN_DBLCLK)
            Apply();
        if (code == LBN_SELCHANGE)
            ShowDriverDetails();
        break;
    case kIdRefresh:
        RescanDrivers();
        LoadLiveView();
        break;
    case kIdRecentreHmd:
    case kIdRecentre1:
    case kIdRecentre2: {
        // 0, 1 or 2, so the three button ids must be consecutive and in the order of the names.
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
        // An automatic check box has already changed when its command arrives, so the state read
        // here is the one the user wants. The same goes for the Windows start below.
        if (SendMessageW(Item(kIdFreeTrack), BM_GETCHECK, 0, 0) == BST_CHECKED)
            StartFreeTrack();
        else
            StopFreeTrack();
        break;
    case kIdStartWithWindows:
        SetStartWithWindows(SendMessageW(Item(kIdStartWithWindows), BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    case kIdPageDriver:
    case kIdPageCursorlook:
    case kIdPageGames:
    case kIdPageProfiles:
    case kIdPageKeys:
        ShowPage(id - kIdPageDriver);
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
    // Ends the program even while Cursorlook or the publisher runs, where OnClose would only hide
    // the window.
    case kIdTrayQuit:
        // The main window ends here, not in an owner: its WM_DESTROY stops
        // the children and ends the message loop.
        DestroyWindow(g_app.hwnd);
        break;
    }
}

// ---- the main window's messages: one function per concern, MainProc routes --------

void OnCreate(HWND hwnd)
{
    // CreateWindowExW has not returned yet in wWinMain, so the handle is stored here first:
    // CreateControls needs it as the parent.
    g_app.hwnd = hwnd;
    CreateControls();
    // After the controls, since it sends them their fonts.
    ApplyScale(DpiOf(hwnd));
    AddDriverTip();
    AddTray();
}

void OnSize(HWND hwnd, WPARAM kind)
{
    // Nothing is visible, so the frames stop and the loop can sleep until a message comes; the
    // layout stays as it was.
    if (kind == SIZE_MINIMIZED) {
        g_app.view.SetActive(false);
        return;
    }
    Layout();
    // Sizes also arrive while the window is hidden, such as from wWinMain's SetWindowPos before
    // the first show; the view must not start drawing then.
    g_app.view.SetActive(IsWindowVisible(hwnd) != FALSE);
}

// Windows sends this even before WM_CREATE, so it may use nothing that OnCreate sets up, such as
// the controls.
void OnGetMinMaxInfo(MINMAXINFO* info)
{
    RECT frame = {0, 0, static_cast<LONG>(kMinWidth * g_app.scale), static_cast<LONG>(kMinHeight * g_app.scale)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    // AdjustWindowRectEx moves left and top below zero to make room for the frame, so the outer
    // size is the difference, not right and bottom alone.
    info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
}

void OnDpiChanged(HWND hwnd, UINT dpi, const RECT& suggested)
{
    // Before the window is moved: the new size sends WM_SIZE, and its Layout must already find the
    // new scale and fonts.
    ApplyScale(dpi);
    SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Repeated because no WM_SIZE comes if the suggested size equals the present one.
    Layout();
}

// Group boxes paint only their frames, so the parent fills behind them; the
// live view paints all of itself from its back buffer.
void EraseBackground(HWND hwnd, HDC dc)
{
    RECT client, view;
    GetClientRect(hwnd, &client);
    GetWindowRect(Item(kIdView), &view);
    // A RECT is two points in a row, so one call brings both corners from screen to client
    // coordinates.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&view), 2);
    // The DC is the system's, so the clipping set for the view is undone before it goes back.
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, view.left, view.top, view.right, view.bottom);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RestoreDC(dc, saved);
}

// The colours and owner-drawn items of the children; false where the
// default handling stands.
bool OnChildDrawing(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result)
{
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        // Read-only edit boxes send this message too, so the test is for the one label that is
        // coloured.
        if (reinterpret_cast<HWND>(lp) != Item(kIdDriverStatus))
            return false;
        SetTextColor(reinterpret_cast<HDC>(wp), RGB(0x10, 0x3a, 0x70));
        SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
        // The answer is the brush for the label's background. A system colour brush is shared and
        // must not be deleted.
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    case WM_MEASUREITEM:
        if (wp != kIdDriverList)
            return false;
        MeasureDriverItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
    case WM_DRAWITEM:
        if (wp != kIdDriverList)
            return false;
        DrawDriverItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
    }
    return false;
}

void OnNotify(const NMHDR& n, LPARAM lp)
{
    // The notification comes after the selection has moved, so the current selection is the page
    // to show.
    if (n.idFrom == kIdTabs && n.code == TCN_SELCHANGE)
        ShowPage(static_cast<int>(SendMessageW(Item(kIdTabs), TCM_GETCURSEL, 0, 0)));
    // The tooltip reads the text after this function has returned, so DriverTipText has to return
    // a pointer that stays valid.
    if (n.code == TTN_GETDISPINFOW)
        reinterpret_cast<NMTTDISPINFOW*>(lp)->lpszText = const_cast<wchar_t*>(DriverTipText());
}

// What the worker threads and the children's readers post back; the
// message owns what its LPARAM points to. False for any other message.
bool OnPosted(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // Each unique_ptr is a temporary that lives until its handler has returned, then frees the
    // object. So whoever posts one must allocate it with new and not touch it afterwards, and a
    // handler must not keep a reference.
    case kCheckDone:
        OnCheckDone(*std::unique_ptr<CheckDone>(reinterpret_cast<CheckDone*>(lp)));
        return true;
    case kStatusDone:
        OnStatusDone(*std::unique_ptr<StatusDone>(reinterpret_cast<StatusDone*>(lp)));
        return true;
    case kApplyDone:
        OnApplyDone(*std::unique_ptr<ApplyDone>(reinterpret_cast<ApplyDone*>(lp)));
        return true;
    case kCursorlookOutput:
        AppendCursorlook(*std::unique_ptr<std::string>(reinterpret_cast<std::string*>(lp)));
        UpdateCursorlookState();
        return true;
    case kCursorlookExited:
        // The message carries the exit code in wp and the process id in lp. An exit posted by an
        // earlier child can arrive after a new one has started: if 4100 ended while 4200 is now
        // running, the ids differ and the new child is left alone.
        if (g_app.cursorlook.Running() && static_cast<DWORD>(lp) == g_app.cursorlook.Pid()) {
            g_app.cursorlook.Exited(static_cast<DWORD>(lp));
            AppendCursorlook("Cursorlook ended (exit code " + std::to_string(static_cast<unsigned>(wp)) + ").\n");
            UpdateCursorlookState();
        }
        return true;
    case kFreeTrackOutput:
        AppendFreeTrack(*std::unique_ptr<std::string>(reinterpret_cast<std::string*>(lp)));
        return true;
    case kFreeTrackExited:
        OnFreeTrackExited(static_cast<unsigned>(wp), static_cast<DWORD>(lp));
        return true;
    }
    return false;
}

// A double click brings a button-up, the double click and another button-up, so ShowMain runs up
// to three times in a row and must bear that.
void OnTrayIcon(UINT event)
{
    switch (event) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        ShowMain();
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        ShowTrayMenu();
        break;
    }
}

// Hides only if the tray icon is really there; without it a hidden window would have no icon to
// bring it back, so closing then ends the program.
void OnClose(HWND hwnd)
{
    // While Cursorlook or the publisher runs the window goes to the tray;
    // quitting is in the tray's menu.
    if ((g_app.cursorlook.Running() || g_app.freetrack.Running()) && g_app.trayAdded) {
        HideMain();
        return;
    }
    // Otherwise closing ends the window, as DefWindowProc would; no owner
    // holds the main window, since WM_DESTROY is where the program ends.
    DestroyWindow(hwnd);
}

void OnDestroy()
{
    // The view is stopped first, then the children, then the icon goes; the quit message comes
    // last and ends the loop in wWinMain.
    g_app.view.SetActive(false);
    // Cursorlook is given its own stop command to end by; the publisher's Stop takes none.
    g_app.cursorlook.Stop(aurx::cursorlook::CommandLine(aurx::cursorlook::ControlCommand::Stop));
    g_app.freetrack.Stop();
    RemoveTray();
    PostQuitMessage(0);
}

// Drawing and posted results are tried first and say by false that the message is not theirs; the
// switch and the taskbar test follow, and the default handling gets the rest.
LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    if (OnChildDrawing(msg, wp, lp, result))
        return result;
    if (OnPosted(msg, wp, lp))
        return 0;
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(hwnd, wp);
        return 0;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lp));
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(hwnd, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
    case WM_ERASEBKGND:
        EraseBackground(hwnd, reinterpret_cast<HDC>(wp));
        // Non-zero says the background is done, so the system does not fill it again over the
        // view.
        return 1;
    case WM_NOTIFY:
        OnNotify(*reinterpret_cast<const NMHDR*>(lp), lp);
        return 0;
    case WM_HSCROLL:
        // Trackbars send their handle here; it is null for a scroll bar of the window itself.
        if (lp)
            OnSlider(reinterpret_cast<HWND>(lp), LOWORD(wp));
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wp), HIWORD(wp));
        return 0;
    case kRunningQuery:
        // One bit for each fact, joined in one number, so another process can ask with a single
        // sent message what is on show and what runs.
        return (IsWindowVisible(hwnd) ? kRunningShown : 0u) | (g_app.cursorlook.Running() ? kRunningCursorlook : 0u) |
               (g_app.freetrack.Running() ? kRunningPublisher : 0u);
    case kTrayMessage:
        OnTrayIcon(LOWORD(lp));
        return 0;
    case WM_CLOSE:
        OnClose(hwnd);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    }
    // The number is registered at run time, so it cannot be a case label. Zero would mean that
    // registration failed, and must not match message 0.
    if (msg == g_app.taskbarCreated && msg != 0) {
        // Explorer restarted: the icon must be added again.
        g_app.trayAdded = false;
        AddTray();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// /probe: loads Aurx as the live view does, reads each device once, and
// unloads it again; the exit code says how far it got.
int Probe()
{
    aurx::client::AurxClient aurx = aurx::client::LoadAurxAt(AurxPath());
    const auto hmd = aurx.functions.getHMD;
    const auto controllers = aurx.functions.getControllers;
    // A module that loads but lacks one of the two functions counts as no Aurx.
    if (!aurx.module || !hmd || !controllers)
        return static_cast<int>(kProbeNoAurx);
    HMDData h = {};
    ControllerData first = {}, second = {};
    // The two lowest bits are added to the base code: an HMD that answers adds 1, the controllers
    // add 2, both together 3.
    DWORD code = kProbeLoaded;
    if (hmd(&h) == AURX_OK)
        code |= 1;
    if (controllers(&first, &second) == AURX_OK)
        code |= 2;
    // The two function pointers point into the module and are not to be called after this.
    aurx.module.Reset();  // the window frees it too when the driver changes
    return static_cast<int>(code);
}

// Compares whole arguments without regard to case and skips the first one, the program's own path.
// If the command line cannot be split, no switch counts as given.
bool HasSwitch(const wchar_t* name)
{
    int argc = 0;
    const aurx::win32::UniqueLocal<wchar_t**> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    bool found = false;
    for (int i = 1; argv && i < argc; ++i)
        if (lstrcmpiW(argv.Get()[i], name) == 0)
            found = true;
    return found;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // Ahead of the search for a running window, so a probe works while one is open and never shows
    // anything.
    if (HasSwitch(L"/probe"))
        return Probe();
    const bool tray = HasSwitch(L"/tray") || HasSwitch(L"-tray");
    // One window per user session: a second start shows the first.
    if (HWND other = FindWindowW(kMainClass, nullptr)) {
        // A second start meant for the tray leaves the first window as it is. Posting instead of
        // sending means this process does not wait for the other.
        if (!tray)
            PostMessageW(other, WM_COMMAND, kIdTrayShow, 0);
        return 0;
    }
    // What CreateControls uses has to stand before the window is created, because WM_CREATE runs
    // inside CreateWindowExW: the instance, the tab and trackbar classes, and the sensitivities.
    g_app.instance = instance;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES};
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
    // The view and the curve are children made during WM_CREATE, so their classes are registered
    // before the main window.
    if (!RegisterClassExW(&wc) || !LiveView::Register(instance) || !RegisterCurveClass(instance))
        return 1;
    // Created without WS_VISIBLE, so a start in the tray never flashes it. The 1120 by 720 are raw
    // pixels, since the scale is known only once OnCreate has asked for the DPI; the size is put
    // right below.
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, 1120, 720, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    // The size in this monitor's pixels, within its work area, so that a
    // laptop's screen shows all of it.
    RECT want = {0, 0, static_cast<LONG>(1120 * g_app.scale), static_cast<LONG>(720 * g_app.scale)};
    AdjustWindowRectEx(&want, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    int w = want.right - want.left, h = want.bottom - want.top;
    // At scale 1.5 the wanted client area is 1680 by 1080, which a smaller work area cuts to its
    // own size. The work area's left and top are added because a second monitor does not start at
    // 0, 0.
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        w = std::min<int>(w, work.right - work.left);
        h = std::min<int>(h, work.bottom - work.top);
        SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - w) / 2,
                     work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER);
    } else {
        SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    }
    // Called directly because an unchanged size would have sent no WM_SIZE.
    Layout();
    RescanDrivers();
    LoadLiveView();
    if (!tray) {
        // Without /tray the window has to appear, even if the starting program asked for it to be
        // hidden.
        ShowWindow(hwnd, show == SW_HIDE ? SW_SHOWNORMAL : show);
        UpdateWindow(hwnd);
        g_app.view.SetActive(true);
    }
    // Started again as it ran (the installer closed it to replace its files).
    if (HasSwitch(L"/cursorlook"))
        StartCursorlook();
    if (HasSwitch(L"/publish"))
        StartFreeTrack();
    UpdateCursorlookState();

    // The live view's frames come from this loop's clock, between batches
    // of messages, so they keep coming however busy the queue is.
    MSG msg = {};
    // Each pass sleeps until a message or the next frame, draws, does the regular checks, then
    // handles messages. The inner loop takes up to eight even when a frame is late, so neither
    // side starves the other; beyond eight it goes on only until a frame is due, or until the
    // queue is empty if the view is off. The flag is needed because break leaves only the inner
    // loop.
    for (bool quit = false; !quit;) {
        const DWORD wait = g_app.view.Active() ? g_app.view.UntilNextFrame() : INFINITE;
        // The inner loop can leave messages in the queue when a frame falls due.
        // MWMO_INPUTAVAILABLE makes the wait return for those too; without it the wait would count
        // only new input and sleep on them.
        if (wait > 0)
            MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        g_app.view.FrameIfDue();
        // These three run once for each pass. While the view is off the wait has no limit, so they
        // run only when a message wakes the loop.
        RefreshStatus();
        FollowPose();
        FollowProfileFolder();
        // Messages until the next frame is due (a few at least), then the frame.
        for (int n = 0; (n < 8 || g_app.view.UntilNextFrame() > 0 || !g_app.view.Active()) &&
                        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
             ++n) {
            // PeekMessageW hands WM_QUIT out like any other message, unlike GetMessageW, whose
            // return value shows it.
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            // Gives the window a dialog's keys: Tab, arrows, Enter and the underlined letters. A
            // message it has handled must not be dispatched a second time.
            if (IsDialogMessageW(hwnd, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Both loops end before another message is read, so msg still holds WM_QUIT with the code
    // given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}
