#include "view_win.h"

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

COLORREF Ref(Color c)
{
    return RGB(c.r, c.g, c.b);
}

int Round(float v)
{
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}

}  // namespace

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
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

void LiveView::SetActive(bool active)
{
    if (active == active_ || !hwnd_)
        return;
    active_ = active;
    if (active) {
        SetTimer(hwnd_, kFrameTimer, kFrameMs, nullptr);
        InvalidateRect(hwnd_, nullptr, FALSE);
    } else {
        KillTimer(hwnd_, kFrameTimer);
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
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
}

void LiveView::ReadNow()
{
    if (!getHMD_)
        return;
    hmdResult_ = getHMD_(&hmd_);
    controllersResult_ = getControllers_(&first_, &second_);
    const double t = Now();
    history_[0].Add({t, static_cast<float>(hmd_.Yaw), static_cast<float>(hmd_.Pitch), static_cast<float>(hmd_.Roll),
                     hmdResult_ == AURX_OK});
    const ControllerData* c[2] = {&first_, &second_};
    for (int i = 0; i < 2; ++i)
        history_[i + 1].Add({t, static_cast<float>(c[i]->Yaw), static_cast<float>(c[i]->Pitch),
                             static_cast<float>(c[i]->Roll), controllersResult_ == AURX_OK});
}

DWORD LiveView::UntilNextFrame() const
{
    const double wait = nextFrame_ - Now();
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
    nextFrame_ = now - nextFrame_ > 0.25 ? now + kFrameMs / 1000.0 : nextFrame_ + kFrameMs / 1000.0;
    ReadNow();
    HDC dc = GetDC(hwnd_);
    Paint(dc);
    ReleaseDC(hwnd_, dc);
}

HFONT LiveView::Font(int height, bool bold)
{
    for (int i = 0; i < fontCount_; ++i)
        if (fonts_[i].height == height && fonts_[i].bold == bold)
            return fonts_[i].font.Get();
    HFONT f =
        CreateFontW(-height, 0, 0, 0, bold ? FW_SEMIBOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    if (fontCount_ == 16)
        fonts_[0] = std::move(fonts_[--fontCount_]);
    fonts_[fontCount_++] = {height, bold, aurx::win32::UniqueFont(f)};
    return f;
}

void LiveView::DropCaches()
{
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
        // Deselected below before their owners delete them.
        aurx::win32::UniqueGdiObject pen, brush;
        const bool stroked =
            p.shape == Shape::Line || p.shape == Shape::Rect || p.shape == Shape::Circle || p.shape == Shape::Polyline;
        if (stroked) {
            LOGBRUSH lb = {BS_SOLID, color, 0};
            const DWORD width = static_cast<DWORD>(Round(p.size < 1 ? 1 : p.size));
            pen.Reset(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, width, &lb, 0, nullptr));
            SelectObject(dc, pen.Get());
            SelectObject(dc, GetStockObject(NULL_BRUSH));
        } else if (p.shape != Shape::Text) {
            brush.Reset(CreateSolidBrush(color));
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, brush.Get());
        }
        switch (p.shape) {
        case Shape::Line:
            MoveToEx(dc, Round(p.a.x), Round(p.a.y), nullptr);
            LineTo(dc, Round(p.b.x), Round(p.b.y));
            break;
        case Shape::Rect:
            Rectangle(dc, Round(p.a.x), Round(p.a.y), Round(p.b.x), Round(p.b.y));
            break;
        case Shape::FilledRect: {
            RECT r = {Round(p.a.x), Round(p.a.y), Round(p.b.x), Round(p.b.y)};
            FillRect(dc, &r, static_cast<HBRUSH>(brush.Get()));
            break;
        }
        case Shape::Circle:
        case Shape::FilledCircle: {
            const float r = p.b.x;
            Ellipse(dc, Round(p.a.x - r), Round(p.a.y - r), Round(p.a.x + r) + (brush ? 1 : 0),
                    Round(p.a.y + r) + (brush ? 1 : 0));
            break;
        }
        case Shape::Polyline:
        case Shape::FilledPolygon:
            pts.resize(p.count);
            for (uint32_t i = 0; i < p.count; ++i)
                pts[i] = {Round(scene.points[p.first + i].x), Round(scene.points[p.first + i].y)};
            if (p.shape == Shape::Polyline)
                Polyline(dc, pts.data(), static_cast<int>(pts.size()));
            else
                Polygon(dc, pts.data(), static_cast<int>(pts.size()));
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
        if (pen)
            SelectObject(dc, GetStockObject(NULL_PEN));
        if (brush)
            SelectObject(dc, GetStockObject(NULL_BRUSH));
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void LiveView::Paint(HDC target)
{
    RECT client;
    GetClientRect(hwnd_, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0)
        return;
    if ((!back_ || w != back_.Width() || h != back_.Height()) && !back_.Create(target, w, h))
        return;
    FillRect(back_.Get(), &client, GetSysColorBrush(COLOR_BTNFACE));
    static const char* const kNames[3] = {"HMD", "Controller 1", "Controller 2"};
    const double now = Now();
    const ControllerData* c[2] = {&first_, &second_};
    const bool present[3] = {hmdResult_ == AURX_OK, controllersResult_ == AURX_OK, controllersResult_ == AURX_OK};
    DeviceSlot slots[3];
    PlaceDevices(present, {0, 0, static_cast<float>(w), static_cast<float>(h)}, scale_, slots);
    for (int i = 0; i < 3; ++i) {
        scene_.Clear();
        if (slots[i].line) {
            DrawAbsentDevice(kNames[i], slots[i].box, scale_, scene_);
            Render(back_.Get(), scene_);
            continue;
        }
        DeviceFrame f{};
        f.name = kNames[i];
        if (i == 0) {
            f.result = hmdResult_;
            f.x = hmd_.X;
            f.y = hmd_.Y;
            f.z = hmd_.Z;
            f.yaw = hmd_.Yaw;
            f.pitch = hmd_.Pitch;
            f.roll = hmd_.Roll;
        } else {
            const ControllerData& d = *c[i - 1];
            f.isController = true;
            f.result = controllersResult_;
            f.x = d.X;
            f.y = d.Y;
            f.z = d.Z;
            f.yaw = d.Yaw;
            f.pitch = d.Pitch;
            f.roll = d.Roll;
            f.buttons = d.Buttons;
            f.trigger = d.Trigger;
            f.axisX = d.AxisX;
            f.axisY = d.AxisY;
        }
        DrawDevice(f, history_[i], now, slots[i].box, scale_, scene_);
        Render(back_.Get(), scene_);
    }
    BitBlt(target, 0, 0, w, h, back_.Get(), 0, 0, SRCCOPY);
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
            self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (self && wp == kFrameTimer)
            self->FrameIfDue();
        return 0;
    case WM_DESTROY:
        if (self) {
            KillTimer(hwnd, kFrameTimer);
            self->DropCaches();
            self->back_.Reset();
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace aurx::window
