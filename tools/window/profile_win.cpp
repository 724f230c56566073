#include "profile_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_win.h"
#include "curve_edit.h"
#include "folder_watch_win.h"
#include "cursorlook_child_win.h"
#include "ini_file.h"
#include "owners.h"
#include "profile_folder_win.h"
#include "window_ids.h"

namespace aurx::window {

namespace pl = aurx::pipeline;

namespace {

// The axes in the order the picker lists them: the turn and the nod first,
// since they move Cursorlook's pointer.
const struct {
    // The row number is what g.axis and the picker's selection hold; this value is what indexes
    // the profile and the pose array in FollowPose. The two orders differ, so go through
    // CurrentAxis() to get from one to the other.
    pl::Axis axis;
    const wchar_t* name;
} kAxes[] = {
    {pl::Axis::Pitch, L"turn (Pitch)"}, {pl::Axis::Roll, L"nod (Roll)"}, {pl::Axis::Yaw, L"tilt (Yaw)"},
    {pl::Axis::X, L"X (cm)"},           {pl::Axis::Y, L"Y (cm)"},        {pl::Axis::Z, L"Z (cm)"},
};

struct Editor {
    std::vector<std::string> names;
    std::string current;  // the profile shown; empty when there is none
    pl::Profile profile;
    // The file as the page last read or wrote it: a change on disk since
    // is followed, and every change on the page is made to the file as it
    // is on disk now, never to an older copy.
    pl::Profile base;
    bool baseRead = false;
    // What the page last put into each box: text that differs is the
    // user's, not yet taken, and a change on disk does not replace it.
    std::string shownPoints, shownPrograms, shownGames;
    std::unique_ptr<pl::FolderWatch> watch;
    int axis = 0;  // index into kAxes
    // Index of the curve point under the mouse button, or -1 when no drag is going on.
    int dragging = -1;
    double live = 0;  // the axis's latest value, as the curve takes it
    // Whether a pose was present at the last FollowPose; the live dot is drawn only then.
    bool liveShown = false;
} g;

pl::Axis CurrentAxis()
{
    return kAxes[g.axis].axis;
}

// The axis as the picker names it, for the page's messages.
std::string AxisWords()
{
    return Utf8FromWide(kAxes[g.axis].name);
}

// Returns a reference into g.profile, so the mouse handlers that change points through it edit the
// profile itself.
pl::CurvePoints& Curve()
{
    return g.profile[CurrentAxis()].curve;
}

void Say(const std::string& text)
{
    SetText(kIdProfileState, text);
}

std::string Trim(const std::string& s)
{
    // Text of blanks alone gives npos for both, which is caught below before the length is
    // computed. For " ab " a is 1 and b is 2, so two characters are kept.
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string ItemText(int id)
{
    // Holds 1023 characters and the closing null; GetWindowTextW cuts longer text off there.
    wchar_t buf[1024] = {};
    GetWindowTextW(Item(id), buf, 1024);
    return Trim(Utf8FromWide(buf));
}

// Empty parts are dropped, so "a, ,b," gives "a" and "b", and empty text gives an empty list.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t at = 0;
    // With "<=" a trailing comma leads to one more pass at the very end of the text, where substr
    // is still valid and gives an empty part. The loop ends because at becomes size + 1 after the
    // last part.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string part = Trim(text.substr(at, comma - at));
        if (!part.empty())
            parts.push_back(part);
        at = comma + 1;
    }
    return parts;
}

// Painting and mouse handling both take their frame from here, so a click lands on the point that
// is drawn there. The frame depends on the current curve and axis, so it is computed anew each
// time instead of being kept.
CurveFrame FrameOf(HWND curve)
{
    RECT r;
    GetClientRect(curve, &r);
    // The room left of and below the box; the input range is written in the strip below. At scale
    // 1 the box starts 24 pixels from the left and ends 24 above the bottom.
    const float pad = 24 * g_app.scale;
    const Box box = {pad, 8 * g_app.scale, r.right - 10 * g_app.scale, r.bottom - pad};
    return FrameFor(Curve(), pl::IsAngle(CurrentAxis()), box);
}

std::string FileName()
{
    return g.current + ".ini";
}

// Makes one change to the profile as its file holds it now, saves it and
// shows the result: a change made on disk meanwhile (in an editor, by a
// second window) stays in the file beside the page's.
bool Change(const std::string& what, const std::function<void(pl::Profile&)>& edit)
{
    if (g.current.empty())
        return false;
    const pl::ProfileFolder folder;
    pl::Profile latest;
    const pl::LoadResult load = folder.Load(g.current, latest);
    if (!load.ok() && load.result != pl::StoreResult::NotFound) {
        Say(FileName() + " does not read now" +
            (load.result == pl::StoreResult::ParseFailed ? ": " + pl::DescribeProfileError(load.parse)
                                                         : std::string()) +
            "; not saved, so the file stays as it is. Fix it, then change the profile again.");
        return false;
    }
    if (!load.ok())
        latest = pl::Profile();  // gone meanwhile: made again with this change
    edit(latest);
    const pl::StoreResult r = folder.Save(g.current, latest);
    if (r != pl::StoreResult::Ok) {
        Say("The profile " + g.current + " could not be saved in " + Utf8FromWide(folder.Path()) +
            ": check that the folder is writable.");
        return false;
    }
    const bool others = !(g.base == latest) && load.ok();
    g.base = latest;
    g.baseRead = true;
    g.profile = latest;
    Say(what + " saved in " + FileName() +
        (others ? ", beside the changes made to the file elsewhere" : std::string()) +
        "; Cursorlook and the publisher apply it at once.");
    return true;
}

// Whether a box holds text the user typed and has not had taken yet.
bool Typed(int id, const std::string& shown)
{
    return ItemText(id) != Trim(shown);
}

bool AnyTyped()
{
    return Typed(kIdCurvePoints, g.shownPoints) || Typed(kIdPrograms, g.shownPrograms) || Typed(kIdGames, g.shownGames);
}

// Puts text into a box, unless keepTyped and the box holds the user's own.
void ShowBox(int id, std::string& shown, const std::string& text, bool keepTyped)
{
    if (keepTyped && Typed(id, shown))
        return;
    shown = text;
    SetText(id, text);
}

void ShowAxis(bool keepTyped = false)
{
    const pl::AxisSettings& a = g.profile[CurrentAxis()];
    SendMessageW(Item(kIdInvert), BM_SETCHECK, a.invert ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowBox(kIdCurvePoints, g.shownPoints, FormatPoints(a.curve), keepTyped);
    InvalidateRect(Item(kIdCurve), nullptr, FALSE);
}

void ShowProfile(bool keepTyped = false)
{
    std::string programs, games;
    for (const std::string& p : g.profile.programs)
        programs += (programs.empty() ? "" : ", ") + p;
    for (int32_t n : g.profile.games)
        games += (games.empty() ? "" : ", ") + std::to_string(n);
    ShowBox(kIdPrograms, g.shownPrograms, programs, keepTyped);
    ShowBox(kIdGames, g.shownGames, games, keepTyped);
    const BOOL editable = !g.current.empty();
    for (int id : {kIdProfileRename, kIdProfileDelete, kIdInvert, kIdCurvePoints, kIdPrograms, kIdGames})
        EnableWindow(Item(id), editable);
    ShowAxis(keepTyped);
}

void Select(const std::string& name)
{
    g.current = name;
    g.profile = pl::Profile();
    g.baseRead = false;
    if (!name.empty()) {
        const pl::LoadResult r = pl::ProfileFolder().Load(name, g.profile);
        g.base = g.profile;
        g.baseRead = r.ok();
        if (!r.ok())
            Say(name + ".ini does not read" +
                (r.result == pl::StoreResult::ParseFailed ? ": " + pl::DescribeProfileError(r.parse) : std::string()) +
                "; fix it, or make a new profile.");
    }
    ShowProfile();
}

void Pick(const std::string& name)
{
    // The profile the page edits is the one Cursorlook uses.
    Select(name);
    if (!SetCursorlookSetting("Profile", name))
        Say("Config.ini beside Cursorlook could not be written: check that the folder is writable.");
    else if (!name.empty())
        Say("Cursorlook uses the profile " + name + ".");
}

// Reads the folder again, rebuilds the picker and selects the given name. A name that is not in
// the folder leaves the picker without a selection and no profile shown.
void FillPicker(const std::string& select)
{
    g.names = pl::ProfileFolder().List();
    HWND list = Item(kIdProfileList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // CB_SETCURSEL with -1 clears the selection, so no match needs no case of its own.
    int chosen = -1;
    for (size_t i = 0; i < g.names.size(); ++i) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(g.names[i]).c_str()));
        // Case is ignored, as Windows file names do: "fps" finds "FPS". Select then gets the
        // spelling from the list.
        if (_stricmp(g.names[i].c_str(), select.c_str()) == 0)
            chosen = static_cast<int>(i);
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    Select(chosen >= 0 ? g.names[static_cast<size_t>(chosen)] : std::string());
}

// An empty result means the name is good; OnProfileCommand tests for that. The texts are worded to
// follow "Not a profile name: ".
std::string NameProblemText(pl::NameProblem p)
{
    switch (p) {
    case pl::NameProblem::None:
        return {};
    case pl::NameProblem::Empty:
        return "type a name for the profile first";
    case pl::NameProblem::TooLong:
        return "a name has 64 bytes at most";
    case pl::NameProblem::BadCharacter:
        return "a name cannot hold \\ / : * ? \" < > | ;";
    case pl::NameProblem::BadEnd:
        return "a name cannot start with a space or end with a dot or a space";
    case pl::NameProblem::ReservedName:
        return "Windows keeps that name for a device";
    }
    return "not a name Windows can give a file";
}

void CommitPoints()
{
    std::string problem;
    pl::CurvePoints points = Curve();
    if (!ParsePoints(ItemText(kIdCurvePoints), pl::IsAngle(CurrentAxis()), points, &problem)) {
        Say("The points were not taken: " + problem);
        return;
    }
    if (points == Curve() && !Typed(kIdCurvePoints, g.shownPoints))
        return;
    const pl::Axis axis = CurrentAxis();
    if (Change("The curve of " + AxisWords(), [&](pl::Profile& p) { p[axis].curve = points; }))
        ShowBox(kIdCurvePoints, g.shownPoints, FormatPoints(Curve()), false);
    ShowProfile(true);
}

void CommitMatches()
{
    pl::Profile next = g.profile;
    next.programs = SplitCommas(ItemText(kIdPrograms));
    next.games.clear();
    for (const std::string& n : SplitCommas(ItemText(kIdGames))) {
        char* end = nullptr;
        const long v = std::strtol(n.c_str(), &end, 10);
        if (*end != 0 || v < 1) {
            Say("Game numbers are FreeTrack's, whole numbers from 1 (" + n + " is none).");
            return;
        }
        next.games.push_back(static_cast<int32_t>(v));
    }
    // What the file could not read back is not saved.
    pl::Profile check;
    const pl::ProfileResult r = pl::ParseProfile(pl::SerializeProfile(next), check);
    if (!r.ok()) {
        Say("Not taken: " + pl::DescribeProfileError(r));
        return;
    }
    const bool typed = Typed(kIdPrograms, g.shownPrograms) || Typed(kIdGames, g.shownGames);
    if (next.programs == g.profile.programs && next.games == g.profile.games && !typed)
        return;
    if (Change("The games and programs", [&](pl::Profile& p) {
            p.programs = next.programs;
            p.games = next.games;
        })) {
        // Taken: the boxes are not the user's alone any more, and show
        // what the file holds.
        g.shownPrograms = ItemText(kIdPrograms);
        g.shownGames = ItemText(kIdGames);
    }
    ShowProfile(true);
}

// The curve as the mouse left it, into the file as it is now.
void SaveCurve()
{
    const pl::Axis axis = CurrentAxis();
    const pl::CurvePoints curve = Curve();
    g.shownPoints = FormatPoints(curve);
    SetText(kIdCurvePoints, g.shownPoints);
    Change("The curve of " + AxisWords(), [&](pl::Profile& p) { p[axis].curve = curve; });
    ShowProfile(true);
}

void PaintCurve(HWND hwnd, HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // Everything is drawn into a bitmap and copied to the window in one step, so the frequent
    // repaints during a drag or a moving pose do not flicker.
    const aurx::win32::BitmapDc back(dc, client.right, client.bottom);
    if (!back)
        return;
    HDC mem = back.Get();
    FillRect(mem, &client, GetSysColorBrush(COLOR_WINDOW));
    const CurveFrame f = FrameOf(hwnd);
    // The scale rounded to whole pixels, for pen widths and small offsets: 1.25 gives 1 and 1.5
    // gives 2.
    const int s = static_cast<int>(g_app.scale + 0.5f);
    const aurx::win32::UniqueGdiObject grid(CreatePen(PS_SOLID, 1, RGB(0xe4, 0xe7, 0xec)));
    const aurx::win32::UniqueGdiObject frame(CreatePen(PS_SOLID, 1, RGB(0xa0, 0xa4, 0xaa)));
    const aurx::win32::UniqueGdiObject curve(CreatePen(PS_SOLID, 2 * s, RGB(0x1f, 0x6f, 0xd0)));
    HGDIOBJ oldPen = SelectObject(mem, grid.Get());
    const bool angle = pl::IsAngle(CurrentAxis());
    // Grid lines every 30 degrees or 10 cm. With a range of 90 degrees they stand at 30 and 60;
    // the loops stop short of the edge, where the frame is drawn.
    const double step = angle ? 30 : 10;
    for (double v = step; v < f.maxIn; v += step) {
        const Point a = ToScreen(f, {v, 0}), b = ToScreen(f, {v, f.maxOut});
        MoveToEx(mem, static_cast<int>(a.x), static_cast<int>(a.y), nullptr);
        LineTo(mem, static_cast<int>(b.x), static_cast<int>(b.y));
    }
    for (double v = step; v < f.maxOut; v += step) {
        const Point a = ToScreen(f, {0, v}), b = ToScreen(f, {f.maxIn, v});
        MoveToEx(mem, static_cast<int>(a.x), static_cast<int>(a.y), nullptr);
        LineTo(mem, static_cast<int>(b.x), static_cast<int>(b.y));
    }
    // 1:1, for comparison.
    const double diagonal = std::min(f.maxIn, f.maxOut);
    const Point d0 = ToScreen(f, {0, 0}), d1 = ToScreen(f, {diagonal, diagonal});
    MoveToEx(mem, static_cast<int>(d0.x), static_cast<int>(d0.y), nullptr);
    LineTo(mem, static_cast<int>(d1.x), static_cast<int>(d1.y));
    SelectObject(mem, frame.Get());
    // Rectangle fills with the current brush; the null brush leaves the grid visible.
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(NULL_BRUSH));
    // GDI leaves out the right and bottom edge of a rectangle, hence the 1 added to each.
    Rectangle(mem, static_cast<int>(f.box.left), static_cast<int>(f.box.top), static_cast<int>(f.box.right) + 1,
              static_cast<int>(f.box.bottom) + 1);
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(mem, g_app.font.Get());
    SetTextColor(mem, RGB(0x8a, 0x90, 0x9a));
    const std::wstring unit = angle ? L"\x00B0" : L" cm";
    const std::wstring in = std::to_wstring(static_cast<int>(f.maxIn)) + unit + L" in";
    const std::wstring out = std::to_wstring(static_cast<int>(f.maxOut)) + unit + L" out";
    SetTextAlign(mem, TA_RIGHT | TA_TOP);
    TextOutW(mem, static_cast<int>(f.box.right), static_cast<int>(f.box.bottom) + 4 * s, in.c_str(),
             static_cast<int>(in.size()));
    SetTextAlign(mem, TA_LEFT | TA_TOP);
    TextOutW(mem, static_cast<int>(f.box.left) + 4 * s, static_cast<int>(f.box.top) + 2 * s, out.c_str(),
             static_cast<int>(out.size()));

    // The curve as the pipeline applies it.
    const pl::ResponseCurve response(Curve());
    SelectObject(mem, curve.Get());
    std::vector<POINT> line;
    // 121 samples across the input range: with 90 degrees, i = 40 is the response at 30. Output
    // above the range is held at the top edge, so the line stays in the box.
    for (int i = 0; i <= 120; ++i) {
        const double x = f.maxIn * i / 120.0;
        const Point p = ToScreen(f, {x, std::min(f.maxOut, response.Magnitude(x))});
        line.push_back({static_cast<LONG>(p.x), static_cast<LONG>(p.y)});
    }
    Polyline(mem, line.data(), static_cast<int>(line.size()));
    const aurx::win32::UniqueGdiObject pointBrush(CreateSolidBrush(RGB(0xff, 0xff, 0xff)));
    SelectObject(mem, pointBrush.Get());
    const int r = 5 * s;
    for (int i = 0; i < Curve().count; ++i) {
        const Point p = ToScreen(f, Curve().points[i]);
        Ellipse(mem, static_cast<int>(p.x) - r, static_cast<int>(p.y) - r, static_cast<int>(p.x) + r + 1,
                static_cast<int>(p.y) + r + 1);
    }
    // The live pose: where the head is on the curve now.
    if (g.liveShown) {
        // The curve works on magnitudes, so -20 and 20 show at the same place. A pose beyond the
        // range sits at the right edge.
        const double x = std::min(f.maxIn, std::fabs(g.live));
        const Point p = ToScreen(f, {x, std::min(f.maxOut, response.Magnitude(x))});
        const aurx::win32::UniqueGdiObject dot(CreateSolidBrush(RGB(0xe0, 0x7b, 0x10)));
        SelectObject(mem, GetStockObject(NULL_PEN));
        SelectObject(mem, dot.Get());
        Ellipse(mem, static_cast<int>(p.x) - r, static_cast<int>(p.y) - r, static_cast<int>(p.x) + r + 1,
                static_cast<int>(p.y) + r + 1);
        // Takes the dot brush out of the DC before it is destroyed at the end of this block, since
        // GDI does not delete an object that is still selected.
        SelectObject(mem, GetStockObject(NULL_BRUSH));
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    // The DC's own objects back before the pens and brushes are deleted.
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldPen);
}

LRESULT CALLBACK CurveProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    const Point at = {static_cast<float>(GET_X_LPARAM(lp)), static_cast<float>(GET_Y_LPARAM(lp))};
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintCurve(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (g.current.empty())
            return 0;
        const CurveFrame f = FrameOf(hwnd);
        g.dragging = HitPoint(Curve(), f, at, 8 * g_app.scale);
        if (g.dragging < 0 && AddPoint(Curve(), FromScreen(f, at)))
            g.dragging = HitPoint(Curve(), f, at, 8 * g_app.scale);
        if (g.dragging >= 0)
            SetCapture(hwnd);
        ShowAxis();
        return 0;
    }
    case WM_MOUSEMOVE:
        if (g.dragging >= 0) {
            MovePoint(Curve(), g.dragging, FromScreen(FrameOf(hwnd), at));
            g.shownPoints = FormatPoints(Curve());
            SetText(kIdCurvePoints, g.shownPoints);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (g.dragging >= 0) {
            MovePoint(Curve(), g.dragging, FromScreen(FrameOf(hwnd), at));
            g.dragging = -1;
            ReleaseCapture();
            SaveCurve();
        }
        return 0;
    case WM_RBUTTONUP: {
        const int hit = HitPoint(Curve(), FrameOf(hwnd), at, 8 * g_app.scale);
        if (hit >= 0) {
            pl::CurvePoints& c = Curve();
            for (int i = hit; i + 1 < c.count; ++i)
                c.points[i] = c.points[i + 1];
            --c.count;
            SaveCurve();
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        g.dragging = -1;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

// The style has no CS_DBLCLKS, so a quick second click arrives as another WM_LBUTTONDOWN and is
// handled like the first.
bool RegisterCurveClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CurveProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32515));  // the cross
    wc.lpszClassName = kCurveClass;
    return RegisterClassExW(&wc) != 0;
}

// Can be called each time the page is shown: the profiles are read again, while the axis list is
// filled just once and keeps its selection.
void ShowProfiles()
{
    HWND axes = Item(kIdAxisList);
    if (SendMessageW(axes, CB_GETCOUNT, 0, 0) == 0) {
        for (const auto& a : kAxes)
            SendMessageW(axes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a.name));
        // Row 0 agrees with the starting value of g.axis.
        SendMessageW(axes, CB_SETCURSEL, 0, 0);
    }
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    ini::IniFile ini("Config.ini", exe);
    // Selects the profile named in the setting without writing the setting back, as Pick would.
    FillPicker(Trim(ini.GetString("Main", "Profile", "")));
    // Said after FillPicker, which fills g.names.
    if (g.names.empty())
        Say("No profile yet: type a name and press New. Without one every axis is 1:1.");
}

void OnProfileCommand(int id, int code)
{
    switch (id) {
    case kIdProfileList:
        if (code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(Item(kIdProfileList), CB_GETCURSEL, 0, 0);
            if (i >= 0 && static_cast<size_t>(i) < g.names.size())
                Pick(g.names[static_cast<size_t>(i)]);
        }
        break;
    case kIdAxisList:
        if (code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(Item(kIdAxisList), CB_GETCURSEL, 0, 0);
            g.axis = i >= 0 && i < 6 ? static_cast<int>(i) : 0;
            ShowAxis();
        }
        break;
    case kIdProfileNew:
    case kIdProfileRename: {
        const std::string name = ItemText(kIdProfileName);
        const std::string problem = NameProblemText(pl::CheckProfileName(name));
        if (!problem.empty()) {
            Say("Not a profile name: " + problem + ".");
            break;
        }
        const pl::ProfileFolder folder;
        const bool taken = std::any_of(g.names.begin(), g.names.end(),
                                       [&](const std::string& n) { return _stricmp(n.c_str(), name.c_str()) == 0; });
        if (taken) {
            Say("A profile named " + name + " exists already.");
            break;
        }
        const pl::StoreResult r =
            id == kIdProfileNew ? folder.Save(name, pl::NewProfile()) : folder.Rename(g.current, name);
        if (r != pl::StoreResult::Ok) {
            Say("The profile could not be " + std::string(id == kIdProfileNew ? "made" : "renamed") + " in " +
                Utf8FromWide(folder.Path()) + ".");
            break;
        }
        FillPicker(name);
        Pick(name);
        SetText(kIdProfileName, "");
        break;
    }
    case kIdProfileDelete: {
        if (g.current.empty())
            break;
        const std::wstring question = L"Delete the profile " + WideFromUtf8(g.current) + L" and its file?";
        if (MessageBoxW(g_app.hwnd, question.c_str(), L"Aurivex", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            break;
        const std::string gone = g.current;
        if (pl::ProfileFolder().Remove(gone) != pl::StoreResult::Ok) {
            Say("The profile " + gone + " could not be deleted.");
            break;
        }
        FillPicker("");
        Pick("");
        Say("The profile " + gone + " is deleted; Cursorlook uses no profile now (every axis 1:1).");
        break;
    }
    case kIdInvert:
        if (code == BN_CLICKED && !g.current.empty()) {
            const bool invert = SendMessageW(Item(kIdInvert), BM_GETCHECK, 0, 0) == BST_CHECKED;
            const pl::Axis axis = CurrentAxis();
            Change("Invert of " + AxisWords(), [&](pl::Profile& p) { p[axis].invert = invert; });
            ShowProfile(true);
        }
        break;
    case kIdCurvePoints:
        if (code == EN_KILLFOCUS)
            CommitPoints();
        break;
    case kIdPrograms:
    case kIdGames:
        if (code == EN_KILLFOCUS)
            CommitMatches();
        break;
    }
}

// Meant to be called repeatedly: it takes the latest pose and repaints the curve when the dot
// would change.
void FollowPose()
{
    HWND curve = Item(kIdCurve);
    if (!IsWindowVisible(curve))
        return;
    const HMDData& h = g_app.view.Hmd();
    const bool present = g_app.view.HmdResult() == 0;
    // Indexed by the numeric value of pl::Axis, so this order has to match that enum and not
    // kAxes. Positions are multiplied by 100 to give centimetres: 0.12 becomes 12.
    const double values[6] = {h.X * 100, h.Y * 100, h.Z * 100, h.Yaw, h.Pitch, h.Roll};
    const double v = values[static_cast<int>(CurrentAxis())];
    // Skips the repaint when the value is unchanged, or when there was no pose before and there is
    // none now, since no dot is drawn then.
    if (present == g.liveShown && (!present || v == g.live))
        return;
    g.live = v;
    g.liveShown = present;
    InvalidateRect(curve, nullptr, FALSE);
}

void FollowProfileFolder()
{
    const double now = static_cast<double>(GetTickCount64()) / 1000.0;
    if (!g.watch)
        g.watch.reset(new pl::FolderWatch(pl::ProfileFolder().Path()));
    // A drag in progress is the user's input too: the file is read after it.
    if (!g.watch->Due(now) || g.dragging >= 0)
        return;
    const pl::ProfileFolder folder;
    // Profiles made, renamed or deleted elsewhere come and go in the picker.
    const std::vector<std::string> names = folder.List();
    if (names != g.names) {
        const std::string kept = g.current;
        g.names = names;
        HWND list = Item(kIdProfileList);
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        int chosen = -1;
        for (size_t i = 0; i < names.size(); ++i) {
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(names[i]).c_str()));
            if (_stricmp(names[i].c_str(), kept.c_str()) == 0)
                chosen = static_cast<int>(i);
        }
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        if (chosen < 0 && !kept.empty()) {
            Select("");
            Say("The profile " + kept + " was deleted or renamed elsewhere.");
            g.watch->Read(now, true);
            return;
        }
    }
    if (g.current.empty()) {
        g.watch->Read(now, true);
        return;
    }
    pl::Profile disk;
    const pl::LoadResult r = folder.Load(g.current, disk);
    if (!r.ok()) {
        // Half written, or locked by the editor: read again shortly.
        g.watch->Read(now, false);
        return;
    }
    g.watch->Read(now, true);
    if (g.baseRead && disk == g.base)
        return;
    g.base = disk;
    g.baseRead = true;
    g.profile = disk;
    const bool typed = AnyTyped();
    ShowProfile(true);
    Say(typed ? FileName() +
                    " was changed elsewhere and is shown as it is now, except what you typed here: that is "
                    "not saved yet; Enter saves it into the file as it is now."
              : FileName() + " was changed elsewhere; the page shows it as it is now.");
}

// Enter in the points box or the match boxes takes what was typed.
bool CommitProfileBox(int focus)
{
    if (focus == kIdCurvePoints)
        CommitPoints();
    else if (focus == kIdPrograms || focus == kIdGames)
        CommitMatches();
    else
        return false;
    return true;
}

}  // namespace aurx::window
