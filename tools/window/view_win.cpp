#include "view_win.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "child_win.h"
#include "aurx_client_win.h"
#include "steady_clock.h"
#include "window_ids.h"

namespace aurx::window {

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 16;
// A view that has not changed for half a second reads half as often, so a
// still head costs little; the first move is shown within two frames.
constexpr int kStillFrames = 30;
// The timer serves only while a modal loop (a menu, a move) holds the
// message loop; the loop's own clock keeps the frames otherwise.
constexpr UINT kModalFrameMs = 40;
// While the view is hidden, how often it looks for a centre request.
constexpr UINT_PTR kCentreTimer = 2;
constexpr UINT kCentreMs = 100;

const char* const kDeviceNames[3] = {"HMD", "Controller 1", "Controller 2"};

COLORREF Ref(Color c)
{
    return RGB(c.r, c.g, c.b);
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3; a bare cast would cut both
// towards zero.
int Round(float v)
{
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}

}  // namespace

// The class has no background brush because Paint covers the whole client area itself.
bool LiveView::Register(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)) /* the arrow */;
    wc.lpszClassName = kViewClass;
    return RegisterClassExW(&wc) != 0;
}

HWND LiveView::Create(HWND parent, int id)
{
    // Without the block the view centres only by its own buttons.
    centre_.Open();
    hwnd_ = CreateWindowExW(0, kViewClass, L"Live view", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
    return hwnd_;
}

double LiveView::Now() const
{
    return aurx::win32::SteadySeconds();
}

bool LiveView::Load(const std::wstring& path)
{
    Unload();
    aurx::client::AurxClient aurx = aurx::client::LoadAurxAt(path);
    // The view reads the devices; centring it needs only where Aurx has it.
    if (!aurx.module || !aurx.functions.getHMD || !aurx.functions.getControllers)
        return false;
    getHMD_ = aurx.functions.getHMD;
    getControllers_ = aurx.functions.getControllers;
    setCentering_ = aurx.functions.setCentering;
    module_ = std::move(aurx.module);
    ReadNow();
    return true;
}

void LiveView::Unload()
{
    module_.Reset();
    getHMD_ = nullptr;
    getControllers_ = nullptr;
    setCentering_ = nullptr;
    hmdResult_ = controllersResult_ = AURX_NO_DEVICE;
    hmd_ = {};
    first_ = second_ = {};
    for (AngleHistory& h : history_)
        h.Clear();
    shown_ = false;
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

void LiveView::SetActive(bool active)
{
    if (active == active_ || !hwnd_)
        return;
    active_ = active;
    if (active) {
        KillTimer(hwnd_, kCentreTimer);
        SetTimer(hwnd_, kFrameTimer, kModalFrameMs, nullptr);
        InvalidateRect(hwnd_, nullptr, FALSE);
    } else {
        KillTimer(hwnd_, kFrameTimer);
        // Hidden, it reads nothing, but a centre request is answered at
        // the pose it came at, as the other programs answer it.
        SetTimer(hwnd_, kCentreTimer, kCentreMs, nullptr);
    }
}

bool LiveView::Recentre(int32_t device)
{
    return setCentering_ && setCentering_(device) == AURX_OK;
}

void LiveView::SetScale(float scale)
{
    scale_ = scale;
    DropCaches();
    shown_ = false;
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

void LiveView::ReadNow()
{
    if (!getHMD_)
        return;
    hmdResult_ = getHMD_(&hmd_);
    FollowCentre(false);
    controllersResult_ = getControllers_(&first_, &second_);
    const double t = Now();
    readAt_ = t;
    history_[0].Add({t, static_cast<float>(hmd_.Yaw), static_cast<float>(hmd_.Pitch), static_cast<float>(hmd_.Roll),
                     hmdResult_ == AURX_OK});
    const ControllerData* c[2] = {&first_, &second_};
    for (int i = 0; i < 2; ++i)
        history_[i + 1].Add({t, static_cast<float>(c[i]->Yaw), static_cast<float>(c[i]->Pitch),
                             static_cast<float>(c[i]->Roll), controllersResult_ == AURX_OK});
}

void LiveView::FollowCentre(bool read)
{
    if (!centre_.Pending() || !getHMD_ || !setCentering_)
        return;
    if (read)
        getHMD_(&hmd_);
    if (setCentering_(0) == AURX_OK)
        hmdResult_ = getHMD_(&hmd_);
}

DWORD LiveView::UntilNextFrame() const
{
    const double wait = nextFrame_ - Now();
    // Milliseconds rounded up, so that a wait of this length does not end before the frame is due:
    // 0.0105 s gives 10 + 1 = 11. A frame already due gives 0.
    return wait <= 0 ? 0 : static_cast<DWORD>(wait * 1000.0) + 1;
}

void LiveView::FrameIfDue()
{
    if (!active_ || !hwnd_)
        return;
    const double now = Now();
    if (now < nextFrame_)
        return;
    // Paced from the schedule, not from now, so the rate does not drift;
    // after a stall it starts afresh instead of catching up.
    const double interval = (stillFrames_ >= kStillFrames ? 2 : 1) * kFrameMs / 1000.0;
    nextFrame_ = now - nextFrame_ > 0.25 ? now + interval : nextFrame_ + interval;
    ReadNow();
    // The window's DC only for a frame that paints: getting one is not
    // free (under Wine least of all).
    stillFrames_ = Paint(nullptr, false) ? 0 : std::min(stillFrames_ + 1, kStillFrames);
}

// The cache owns the returned font, so callers must not delete it or keep it past a later call or
// DropCaches. The height is passed negated, which makes GDI match the character height rather than
// the cell height.
HFONT LiveView::Font(int height, bool bold)
{
    for (int i = 0; i < fontCount_; ++i)
        if (fonts_[i].height == height && fonts_[i].bold == bold)
            return fonts_[i].font.Get();
    HFONT f =
        CreateFontW(-height, 0, 0, 0, bold ? FW_SEMIBOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    // When all 16 places are taken, the last entry moves over the first, whose font is released,
    // and the new font takes the freed last place.
    if (fontCount_ == 16)
        fonts_[0] = std::move(fonts_[--fontCount_]);
    fonts_[fontCount_++] = {height, bold, aurx::win32::UniqueFont(f)};
    return f;
}

HGDIOBJ LiveView::Cached(std::vector<CachedObject>& cache, COLORREF color, bool brush)
{
    for (const CachedObject& c : cache)
        if (c.color == color)
            return c.object.Get();
    // The view uses a score of colours; a bound keeps a stray one from
    // growing it.
    if (cache.size() >= 64)
        cache.clear();
    cache.push_back({color, aurx::win32::UniqueGdiObject(brush ? static_cast<HGDIOBJ>(CreateSolidBrush(color))
                                                               : static_cast<HGDIOBJ>(CreatePen(PS_SOLID, 1, color)))});
    return cache.back().object.Get();
}

void LiveView::DropCaches()
{
    pens_.clear();
    brushes_.clear();
    for (int i = 0; i < fontCount_; ++i)
        fonts_[i].font.Reset();
    fontCount_ = 0;
}

void LiveView::Render(HDC dc, const Scene& scene)
{
    std::vector<POINT> pts;
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldFont = SelectObject(dc, Font(12, false));
    for (const Primitive& p : scene.items) {
        const COLORREF color = Ref(p.color);
        // Deselected below before its owner deletes it.
        aurx::win32::UniqueGdiObject pen;
        HBRUSH fill = nullptr;
        const bool stroked =
            p.shape == Shape::Line || p.shape == Shape::Rect || p.shape == Shape::Circle || p.shape == Shape::Polyline;
        if (stroked) {
            LOGBRUSH lb = {BS_SOLID, color, 0};
            const DWORD width = static_cast<DWORD>(Round(p.size < 1 ? 1 : p.size));
            // Wide pens are drawn in software shape by shape, which cost
            // most of a frame: a wide line, ring or trace is drawn as
            // one-pixel ones side by side, which take the fast path.
            if (p.shape == Shape::Rect && width > 1) {
                pen.Reset(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER, width, &lb, 0, nullptr));
                SelectObject(dc, pen.Get());
            } else {
                SelectObject(dc, Cached(pens_, color, false));
            }
            SelectObject(dc, GetStockObject(NULL_BRUSH));
        } else if (p.shape != Shape::Text) {
            fill = static_cast<HBRUSH>(Cached(brushes_, color, true));
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, fill);
        }
        switch (p.shape) {
        case Shape::Line: {
            const int lines = Round(p.size < 1 ? 1 : p.size);
            // Side by side across the line's run: steep lines apart in x.
            const bool steep = std::fabs(p.b.y - p.a.y) > std::fabs(p.b.x - p.a.x);
            for (int k = 0; k < lines; ++k) {
                const float off = static_cast<float>(k) - (lines - 1) / 2.0f;
                const float ox = steep ? off : 0, oy = steep ? 0 : off;
                MoveToEx(dc, Round(p.a.x + ox), Round(p.a.y + oy), nullptr);
                LineTo(dc, Round(p.b.x + ox), Round(p.b.y + oy));
            }
            break;
        }
        case Shape::Rect:
            Rectangle(dc, Round(p.a.x), Round(p.a.y), Round(p.b.x), Round(p.b.y));
            break;
        case Shape::FilledRect: {
            RECT r = {Round(p.a.x), Round(p.a.y), Round(p.b.x), Round(p.b.y)};
            FillRect(dc, &r, fill);
            break;
        }
        case Shape::FilledCircle: {
            const float r = p.b.x;
            Ellipse(dc, Round(p.a.x - r), Round(p.a.y - r), Round(p.a.x + r) + 1, Round(p.a.y + r) + 1);
            break;
        }
        case Shape::Circle: {
            // A ring of one-pixel circles, as wide as the pen.
            const int rings = Round(p.size < 1 ? 1 : p.size);
            for (int k = 0; k < rings; ++k) {
                const float r = p.b.x - rings / 2.0f + 0.5f + static_cast<float>(k);
                Ellipse(dc, Round(p.a.x - r), Round(p.a.y - r), Round(p.a.x + r), Round(p.a.y + r));
            }
            break;
        }
        case Shape::Polyline:
        case Shape::FilledPolygon:
            pts.resize(p.count);
            for (uint32_t i = 0; i < p.count; ++i)
                pts[i] = {Round(scene.points[p.first + i].x), Round(scene.points[p.first + i].y)};
            if (p.shape == Shape::FilledPolygon) {
                Polygon(dc, pts.data(), static_cast<int>(pts.size()));
                break;
            }
            for (int line = Round(p.size < 1 ? 1 : p.size); line > 0; --line) {
                Polyline(dc, pts.data(), static_cast<int>(pts.size()));
                for (POINT& q : pts)
                    ++q.y;
            }
            break;
        case Shape::Text: {
            SelectObject(dc, Font(Round(p.size), p.bold));
            SetTextColor(dc, color);
            SetTextAlign(dc, TA_TOP | TA_NOUPDATECP |
                                 (p.align == Align::Centre  ? TA_CENTER
                                  : p.align == Align::Right ? TA_RIGHT
                                                            : TA_LEFT));
            const std::wstring text = WideFromUtf8(p.text);
            TextOutW(dc, Round(p.a.x), Round(p.a.y), text.c_str(), static_cast<int>(text.size()));
            break;
        }
        }
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void LiveView::Compose(int w, int h, Scene scenes[3], RECT boxes[3]) const
{
    const bool present[3] = {hmdResult_ == AURX_OK, controllersResult_ == AURX_OK, controllersResult_ == AURX_OK};
    DeviceSlot slots[3];
    PlaceDevices(present, {0, 0, static_cast<float>(w), static_cast<float>(h)}, scale_, slots);
    for (int i = 0; i < 3; ++i) {
        scenes[i].Clear();
        const Box& b = slots[i].box;
        // Pens reach a pixel or two past a shape's edge.
        boxes[i] = {std::max(0, Round(b.left) - 2), std::max(0, Round(b.top) - 2), std::min(w, Round(b.right) + 3),
                    std::min(h, Round(b.bottom) + 3)};
        if (slots[i].line)
            DrawAbsentDevice(kDeviceNames[i], b, scale_, scenes[i]);
        else
            DrawDevice(Frame(i), history_[i], readAt_, b, scale_, scenes[i]);
    }
}

bool LiveView::Paint(HDC target, bool force)
{
    RECT client;
    GetClientRect(hwnd_, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0)
        return false;
    // Only what changed is painted, device by device: a still head costs a
    // comparison, and a moving one repaints its own part of the view.
    RECT boxes[3];
    Compose(w, h, next_, boxes);
    // Another arrangement (a device came or went) paints all of it anew.
    const bool placed = std::equal(boxes, boxes + 3, boxes_, [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    });
    std::copy(boxes, boxes + 3, boxes_);
    if (!placed)
        shown_ = false;
    const bool sized = back_ && w == back_.Width() && h == back_.Height();
    bool changed[3] = {}, any = false;
    for (int i = 0; i < 3; ++i)
        any |= changed[i] = !sized || !shown_ || !SameDrawing(next_[i], scenes_[i]);
    if (!any && !force)
        return false;
    HDC own = target ? nullptr : GetDC(hwnd_);
    HDC dc = target ? target : own;
    const bool whole = force || !sized || !shown_;
    if (any && (sized || back_.Create(dc, w, h))) {
        if (!sized || !shown_)
            FillRect(back_.Get(), &client, GetSysColorBrush(COLOR_BTNFACE));
        for (int i = 0; i < 3; ++i) {
            if (!changed[i])
                continue;
            std::swap(scenes_[i], next_[i]);
            FillRect(back_.Get(), &boxes[i], GetSysColorBrush(COLOR_BTNFACE));
            // Each device inside its own part, so it never paints over another's.
            const int saved = SaveDC(back_.Get());
            IntersectClipRect(back_.Get(), boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom);
            Render(back_.Get(), scenes_[i]);
            RestoreDC(back_.Get(), saved);
            if (!whole)
                BitBlt(dc, boxes[i].left, boxes[i].top, boxes[i].right - boxes[i].left, boxes[i].bottom - boxes[i].top,
                       back_.Get(), boxes[i].left, boxes[i].top, SRCCOPY);
        }
        shown_ = true;
    }
    if (back_ && shown_ && whole)
        BitBlt(dc, 0, 0, w, h, back_.Get(), 0, 0, SRCCOPY);
    if (own)
        ReleaseDC(hwnd_, own);
    return any;
}

namespace {

// The six values every record starts with.
template <class Record>
void CopyPose(const Record& r, DeviceFrame& f)
{
    f.x = r.X;
    f.y = r.Y;
    f.z = r.Z;
    f.yaw = r.Yaw;
    f.pitch = r.Pitch;
    f.roll = r.Roll;
}

}  // namespace

DeviceFrame LiveView::Frame(int device) const
{
    DeviceFrame f{};
    f.name = kDeviceNames[device];
    if (device == 0) {
        f.result = hmdResult_;
        CopyPose(hmd_, f);
        return f;
    }
    const ControllerData& d = device == 1 ? first_ : second_;
    f.isController = true;
    f.result = controllersResult_;
    CopyPose(d, f);
    f.buttons = d.Buttons;
    f.trigger = d.Trigger;
    f.axisX = d.AxisX;
    f.axisY = d.AxisY;
    return f;
}

std::string LiveView::Describe() const
{
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += (i ? "; " : "") + DescribeReading(Frame(i));
    return text;
}

LRESULT CALLBACK LiveView::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* self = reinterpret_cast<LiveView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        break;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self)
            self->Paint(dc, true);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (self && wp == kFrameTimer)
            self->FrameIfDue();
        if (self && wp == kCentreTimer)
            self->FollowCentre(true);
        return 0;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT:
        if (self) {
            const std::wstring text = WideFromUtf8(self->Describe());
            if (msg == WM_GETTEXTLENGTH)
                return static_cast<LRESULT>(text.size());
            const size_t room = static_cast<size_t>(wp);
            if (room == 0 || !lp)
                return 0;
            const size_t n = std::min(room - 1, text.size());
            std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), reinterpret_cast<wchar_t*>(lp));
            reinterpret_cast<wchar_t*>(lp)[n] = 0;
            return static_cast<LRESULT>(n);
        }
        break;
    case WM_DESTROY:
        if (self) {
            KillTimer(hwnd, kFrameTimer);
            KillTimer(hwnd, kCentreTimer);
            self->DropCaches();
            self->back_.Reset();
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace aurx::window
