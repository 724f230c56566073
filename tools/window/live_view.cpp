/*
 * Turns a device reading and its recent angles into a flat list of shapes in pixels, and tells
 * whether two such lists would look alike. Drawing goes through a Painter that appends to the
 * caller's Scene without clearing it; list order is paint order, so later shapes cover earlier
 * ones. DrawDevice works from the top of its area down, each block starting where the previous one
 * ended, and the plot gets the height left over. Positions are passed in pixels, while pen widths
 * and text heights are passed unscaled and multiplied by the scale inside Painter.
 */
#include "live_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace aurx::window {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr Color kPanel = {0xfb, 0xfb, 0xfc};
constexpr Color kBorder = {0xd4, 0xd7, 0xdd};
constexpr Color kInk = {0x20, 0x24, 0x2c};
constexpr Color kFaint = {0x8a, 0x90, 0x9a};
constexpr Color kGrid = {0xe4, 0xe7, 0xec};
constexpr Color kPresent = {0x2e, 0x9d, 0x4a};
constexpr Color kSky = {0x5b, 0x9b, 0xd5};
constexpr Color kGround = {0x9c, 0x6b, 0x3f};
constexpr Color kMarker = {0xff, 0xc8, 0x2e};
constexpr Color kLampOff = {0xea, 0xea, 0xea};
constexpr Color kLampOn = {0xd0, 0x3a, 0x3a};

// Paints one device; every colour goes through Ink, so an absent device is
// drawn in greys by the same code.
class Painter {
public:
    Painter(Scene& scene, float scale, bool grey) : scene_(scene), scale_(scale), grey_(grey) {}

    Color Ink(Color c) const
    {
        // Maps luminance 0..255 to 150..250 with equal channels. The sky blue has luminance 142
        // and becomes 205, the ground brown 116 and becomes 195, so the two still differ. Colours
        // that are grey already are lightened too: 0x70 becomes 193.
        if (!grey_)
            return c;
        // Luminance, lifted towards white: the shape stays, the colour goes.
        const int l = (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
        const auto v = static_cast<uint8_t>(150 + l * 100 / 255);
        return {v, v, v};
    }

    // The reference is into a growing vector, so it is valid only until the next Add. The size is
    // taken as given; callers scale it.
    Primitive& Add(Shape shape, Role role, Color color, float size, Point a, Point b)
    {
        // Zeroes first, count, align and bold, which SameDrawing compares even for shapes that do
        // not use them.
        Primitive p{};
        p.shape = shape;
        p.role = role;
        p.color = Ink(color);
        p.size = size;
        p.a = a;
        p.b = b;
        scene_.items.push_back(std::move(p));
        return scene_.items.back();
    }
    void Line(Point a, Point b, Color c, float width, Role role = Role::None)
    {
        Add(Shape::Line, role, c, width * scale_, a, b);
    }
    void Rect(const Box& r, Color c, float width = 1.0f, Role role = Role::None)
    {
        Add(Shape::Rect, role, c, width * scale_, {r.left, r.top}, {r.right, r.bottom});
    }
    void Fill(const Box& r, Color c, Role role = Role::None)
    {
        Add(Shape::FilledRect, role, c, 0, {r.left, r.top}, {r.right, r.bottom});
    }
    void Circle(Point centre, float radius, Color c, float width = 1.0f)
    {
        // The radius travels in b.x, with b.y zero.
        Add(Shape::Circle, Role::None, c, width * scale_, centre, {radius, 0});
    }
    void Disc(Point centre, float radius, Color c, Role role = Role::None)
    {
        Add(Shape::FilledCircle, role, c, 0, centre, {radius, 0});
    }
    void Text(Point at, const std::string& text, Color c, float height, Align align = Align::Left, bool bold = false,
              Role role = Role::None)
    {
        Primitive& p = Add(Shape::Text, role, c, height * scale_, at, at);
        p.text = text;
        p.align = align;
        p.bold = bold;
    }
    // Starts a polyline or polygon; Point appends to it.
    void Begin(Shape shape, Role role, Color c, float width)
    {
        Primitive& p = Add(shape, role, c, width * scale_, {0, 0}, {0, 0});
        // The shape's points start at the current end of the shared list, so one outline must be
        // finished before the next begins.
        p.first = static_cast<uint32_t>(scene_.points.size());
    }
    void Vertex(Point p)
    {
        // Counts towards the last item in the scene, so nothing else may be added between Begin
        // and End.
        scene_.points.push_back(p);
        ++scene_.items.back().count;
    }
    // Needs at least one vertex since Begin, or it would alter another shape's point.
    void MoveLastVertex(Point p) { scene_.points.back() = p; }
    // Drops a polyline that got fewer than two points.
    void End()
    {
        Primitive& p = scene_.items.back();
        if (p.count < 2) {
            // Takes back the stray point as well, so the points list holds nothing that no item
            // refers to.
            scene_.points.resize(p.first);
            scene_.items.pop_back();
        }
    }
    float S(float v) const { return v * scale_; }

private:
    Scene& scene_;
    float scale_;
    bool grey_;
};

// The format must hold exactly one conversion for a double. Output beyond 63 characters is cut
// off.
std::string Format(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Bearings run clockwise from straight up, and y grows downwards, hence the minus. Around (100,
// 100) with radius 50, bearing 90 gives (150, 100).
Point OnCircle(Point c, float radius, double bearingDegrees)
{
    const double a = bearingDegrees * kPi / 180.0;
    return {c.x + radius * static_cast<float>(std::sin(a)), c.y - radius * static_cast<float>(std::cos(a))};
}

void DrawDial(Painter& p, Point c, float r, const DeviceFrame& f, bool present)
{
    p.Disc(c, r, {0xff, 0xff, 0xff});
    p.Circle(c, r, kBorder, 1.5f);
    for (int deg = 0; deg < 360; deg += 30) {
        // Ticks stand every 30 degrees; those at the quarters are longer and thicker.
        const float inner = deg % 90 == 0 ? r * 0.80f : r * 0.88f;
        p.Line(OnCircle(c, inner, deg), OnCircle(c, r * 0.97f, deg), kFaint, deg % 90 == 0 ? 2.0f : 1.0f);
    }
    const float labelHeight = 11.0f;
    // The turn's values where the needle stands for them: Pitch grows to
    // the left, so -90 is a right turn and sits on the right.
    const char* const labels[] = {"0", "-90", "180", "90"};
    for (int i = 0; i < 4; ++i) {
        Point at = OnCircle(c, r * 0.62f, i * 90.0);
        // Text is anchored at its top edge, so half its height is taken off to centre it on the
        // point.
        at.y -= p.S(labelHeight) / 2;
        p.Text(at, labels[i], kFaint, labelHeight, Align::Centre);
    }
    // An absent device keeps the dial's face and labels but gets no needle, as its pitch is no
    // reading.
    if (!present)
        return;
    const Point tip = OnCircle(c, r * 0.86f, NeedleBearing(f.pitch));
    p.Line(c, tip, kPitchColor, 3.0f, Role::DialNeedle);
    // Drawn after the needle to cover its blunt start at the centre.
    p.Disc(c, p.S(4.0f), kInk);
}

// The part of a polygon on the side of the line where dot(n, q) >= d.
void ClipHalfPlane(const std::vector<Point>& in, Point n, float d, std::vector<Point>& out)
{
    // Cleared before in is read, so in and out must be different vectors.
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        const Point a = in[i], b = in[(i + 1) % in.size()];
        // Signed distances from the line, scaled by the length of n; positive means the side that
        // is kept.
        const float da = n.x * a.x + n.y * a.y - d, db = n.x * b.x + n.y * b.y - d;
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            // The signs differ here, so the divisor is not zero. With da = 3 and db = -1 the
            // crossing lies at t = 0.75 from a to b. A corner exactly on the line can appear
            // twice, which does not change the filled area.
            const float t = da / (da - db);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
}

void DrawHorizon(Painter& p, Point c, float r, const DeviceFrame& f, bool present)
{
    // With no reading there is no horizon to place, so just an empty ball is drawn.
    if (!present) {
        p.Disc(c, r, {0xff, 0xff, 0xff});
        p.Circle(c, r, kBorder, 1.5f);
        return;
    }
    // The whole ball is sky first; the ground is then painted over the part below the horizon.
    p.Disc(c, r, kSky);
    // Aurivex's Roll is the nod (Cursorlook moves the pointer up while it
    // grows) and its Yaw the tilt towards a shoulder. Nodding up moves the
    // horizon down; a tilt banks it the other way.
    const double bank = -f.yaw * kPi / 180.0;
    // 90 degrees of nod moves the horizon one full radius, and more is held there. With r = 60, a
    // roll of 30 lowers it by 20 pixels.
    const float shift = static_cast<float>(std::max(-1.0, std::min(1.0, f.roll / 90.0))) * r;
    // Level gives (0, 1), ground at the bottom; a yaw of 90 gives (1, 0), ground on the right
    // half.
    const Point n = {-static_cast<float>(std::sin(bank)), static_cast<float>(std::cos(bank))};  // points to the ground
    const float d = n.x * c.x + n.y * c.y + shift;
    std::vector<Point> ball, ground;
    // One vertex every 5 degrees stands in for the circle, since clipping needs a polygon.
    constexpr int kSteps = 72;
    ball.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i)
        ball.push_back(OnCircle(c, r, i * 360.0 / kSteps));
    ClipHalfPlane(ball, n, d, ground);
    // Near a full nod little or nothing of the ball is ground, and fewer than three points make no
    // area.
    if (ground.size() >= 3) {
        p.Begin(Shape::FilledPolygon, Role::None, kGround, 0);
        for (const Point& q : ground)
            p.Vertex(q);
        p.End();
    }
    // The horizon's chord, where the line crosses the ball.
    const float off = d - (n.x * c.x + n.y * c.y);
    // Keeps the square root's argument positive and skips the chord when the line merely touches
    // the rim. With r = 50 and off = 30, half the chord is 40.
    if (std::fabs(off) < r) {
        const float half = std::sqrt(r * r - off * off);
        const Point mid = {c.x + n.x * off, c.y + n.y * off};
        const Point along = {n.y, -n.x};
        p.Line({mid.x - along.x * half, mid.y - along.y * half}, {mid.x + along.x * half, mid.y + along.y * half},
               {0xff, 0xff, 0xff}, 2.0f, Role::Horizon);
    }
    // The rim comes after sky and ground so that it covers the polygon's angular edge.
    p.Circle(c, r, kBorder, 1.5f);
    // The fixed aircraft mark.
    p.Line({c.x - r * 0.45f, c.y}, {c.x - r * 0.15f, c.y}, kMarker, 3.0f);
    p.Line({c.x + r * 0.15f, c.y}, {c.x + r * 0.45f, c.y}, kMarker, 3.0f);
    p.Disc(c, p.S(3.0f), kMarker);
}

void DrawControls(Painter& p, const Box& row, const DeviceFrame& f, bool present)
{
    // Radius and spacing are in pixels, but label stays unscaled because Text scales heights
    // itself.
    const float lamp = p.S(7.0f), gap = p.S(19.0f), label = 10.0f;
    float x = row.left + lamp;
    const float y = row.top + lamp;
    for (int bit = 0; bit < 6; ++bit) {
        // The lamps are labelled with their bit values, 1 to 32. A buttons value of 5 lights the
        // lamps 1 and 4; bits above the sixth are not shown.
        const unsigned value = 1u << bit;
        const bool down = present && (f.buttons & value) != 0;
        p.Disc({x, y}, lamp, down ? kLampOn : kLampOff, Role::Button);
        p.Circle({x, y}, lamp, kBorder);
        p.Text({x, y + lamp + p.S(1.0f)}, std::to_string(value), kFaint, label, Align::Centre, false, Role::Button);
        x += gap;
    }
    // Trigger: a bar filled from the left.
    const float barLeft = x, barRight = std::max(barLeft + p.S(20.0f), row.right - p.S(60.0f));
    // The bar starts one step after the last lamp and ends 60 units before the row's right edge,
    // leaving room for the 40 unit axes square. A minimum length of 20 wins in a narrow row.
    const Box bar = {barLeft, row.top + p.S(2.0f), barRight, row.top + p.S(12.0f)};
    p.Fill(bar, kLampOff);
    if (present) {
        // The fill is clamped to the bar, while the text below prints the value as it was read.
        const float t = std::max(0.0f, std::min(1.0f, f.trigger));
        // At zero no fill is added, so the scene then has no Trigger item to find.
        if (t > 0)
            p.Fill({bar.left, bar.top, bar.left + bar.Width() * t, bar.bottom}, kPitchColor, Role::Trigger);
    }
    p.Rect(bar, kBorder);
    p.Text({bar.left, bar.bottom + p.S(1.0f)}, present ? Format("Trigger %.2f", f.trigger) : "Trigger", kFaint, label);
    // Thumb axes: a square with the stick's dot, +Y up.
    const float side = p.S(40.0f);
    const Box pad = {row.right - side, row.top, row.right, row.top + side};
    p.Fill(pad, {0xff, 0xff, 0xff});
    p.Rect(pad, kBorder, 1.0f, Role::AxesPad);
    const Point mid = {(pad.left + pad.right) / 2, (pad.top + pad.bottom) / 2};
    p.Line({pad.left, mid.y}, {pad.right, mid.y}, kGrid, 1.0f);
    p.Line({mid.x, pad.top}, {mid.x, pad.bottom}, kGrid, 1.0f);
    if (present) {
        // Clamped so that the dot's centre cannot leave the square. A side of 40 and an axisX of
        // 0.5 put it 10 pixels right of the middle.
        const float ax = std::max(-1.0f, std::min(1.0f, f.axisX)), ay = std::max(-1.0f, std::min(1.0f, f.axisY));
        p.Disc({mid.x + ax * side / 2, mid.y - ay * side / 2}, p.S(4.0f), kYawColor, Role::AxesDot);
    }
}

float Clamp180(double v)
{
    return static_cast<float>(std::max(-180.0, std::min(180.0, v)));
}

void DrawPlot(Painter& p, const Box& box, const AngleHistory& h, double now)
{
    p.Fill(box, {0xff, 0xff, 0xff});
    // Zero degrees lies at mid height and 180 at the top edge, so 90 sits a quarter of the height
    // above the middle.
    const float midY = (box.top + box.bottom) / 2;
    for (int deg = -90; deg <= 90; deg += 90) {
        const float y = midY - deg / 180.0f * box.Height() / 2;
        p.Line({box.left, y}, {box.right, y}, deg == 0 ? kBorder : kGrid, 1.0f);
    }
    // The lines stand still while the curves slide past them. The 10 here and the "10 s" label
    // repeat AngleHistory::kSpanSeconds and must change with it.
    for (int s = 2; s < 10; s += 2) {
        const float x = box.left + box.Width() * s / 10.0f;
        p.Line({x, box.top}, {x, box.bottom}, kGrid, 1.0f);
    }
    p.Rect(box, kBorder);
    const float label = 10.0f;
    p.Text({box.left + p.S(3.0f), box.top + p.S(1.0f)}, "180", kFaint, label);
    p.Text({box.left + p.S(3.0f), box.bottom - p.S(label + 1.0f)}, "-180", kFaint, label);
    p.Text({box.right - p.S(3.0f), box.bottom - p.S(label + 1.0f)}, "10 s", kFaint, label, Align::Right);

    // Yaw, pitch, roll: the same order as in colors and in valueOf's index.
    const Role roles[] = {Role::PlotYaw, Role::PlotPitch, Role::PlotRoll};
    const Color colors[] = {kYawColor, kPitchColor, kRollColor};
    const double start = now - AngleHistory::kSpanSeconds;
    const auto valueOf = [](const AngleHistory::Sample& s, int angle) {
        return angle == 0 ? s.yaw : angle == 1 ? s.pitch : s.roll;
    };
    for (int angle = 0; angle < 3; ++angle) {
        bool open = false;
        float last = 0;
        int run = 0;  // vertices at the last vertex's height, in a row
        for (size_t i = 0; i < h.Size(); ++i) {
            const AngleHistory::Sample& s = h.At(i);
            // Samples outside the span or without a device end the current line, so an absence
            // shows as a gap instead of being bridged.
            if (s.t < start || s.t > now || !s.present) {
                if (open)
                    p.End();
                open = false;
                continue;
            }
            // Readings of 179 and then -179 differ by 358, so the line is cut there instead of
            // running down the whole plot.
            const float v = valueOf(s, angle);
            // A wrap from +180 to -180 is no movement across the plot.
            if (open && std::fabs(v - last) > 180.0f) {
                p.End();
                open = false;
            }
            // A sample taken at now lands on the right edge, one at start on the left edge.
            const float x = box.left + static_cast<float>((s.t - start) / AngleHistory::kSpanSeconds) * box.Width();
            const float y = midY - Clamp180(v) / 180.0f * box.Height() / 2;
            if (!open) {
                p.Begin(Shape::Polyline, roles[angle], colors[angle], 1.5f);
                open = true;
                run = 0;
                // A line that runs on from before the plot's span starts at
                // its left edge, so a still head draws the same line frame
                // after frame.
                if (i > 0) {
                    // After a gap inside the plot the preceding sample is either absent or not
                    // older than start, so no lead-in is added and the gap stays. The lead-in uses
                    // that sample's own height, without interpolating.
                    const AngleHistory::Sample& before = h.At(i - 1);
                    const float b = valueOf(before, angle);
                    if (before.present && before.t < start && std::fabs(b - v) <= 180.0f) {
                        p.Vertex({box.left, midY - Clamp180(b) / 180.0f * box.Height() / 2});
                        run = 1;
                        last = b;
                    }
                }
            }
            // A level stretch is one segment: its middle vertices move with
            // time but draw nothing new.
            if (run >= 2 && v == last)
                p.MoveLastVertex({x, y});
            else {
                // Reached for a new height, or for the second vertex of a level stretch, which
                // fixes its far end.
                p.Vertex({x, y});
                // For the values 5, 5, 5, 7 the run goes 1, 2, then the third sample just moves
                // the second vertex, and 7 adds a third vertex and resets the run to 1. The slope
                // to 7 therefore starts at the last level sample.
                run = run > 0 && v == last ? run + 1 : 1;
            }
            last = v;
        }
        if (open)
            p.End();
    }
}

// Halves round away from zero.
int Pixel(float v)
{
    return static_cast<int>(std::lround(v));
}

bool SamePixel(Point a, Point b)
{
    return Pixel(a.x) == Pixel(b.x) && Pixel(a.y) == Pixel(b.y);
}

}  // namespace

// Until the ring is full the sample goes after the newest; from then on it overwrites the oldest,
// and start_ moves on so that At(0) is again the oldest. Samples must come in time order for that
// to hold in time as well.
void AngleHistory::Add(const Sample& s)
{
    if (count_ < kCapacity) {
        ring_[(start_ + count_) % kCapacity] = s;
        ++count_;
    } else {
        ring_[start_] = s;
        start_ = (start_ + 1) % kCapacity;
    }
    // Samples older than the plot shows make room early.
    while (count_ > 0 && At(0).t < s.t - kSpanSeconds - 1.0) {
        // The extra second keeps a sample from just before the plot's start, which DrawPlot needs
        // to begin a line at the left edge. The loop stops at the latest at the sample just added,
        // so the history is not emptied.
        start_ = (start_ + 1) % kCapacity;
        --count_;
    }
}

void PlaceDevices(const bool present[3], const Box& area, float scale, DeviceSlot slots[3])
{
    const float gap = 8.0f * scale, lineHeight = 26.0f * scale;
    int shown = 0, absent = 0;
    for (int i = 0; i < 3; ++i)
        (present[i] ? shown : absent) += 1;
    // The lines first, from the edge inwards; the panels share what is left.
    float panelsTop = area.top, panelsBottom = area.bottom;
    // With a bottom of 400, scale 1 and two devices absent, the lines start at 400 - 52 - 8 = 340
    // and the panels end at 332. When none is absent the value goes unused.
    float lineY = shown ? area.bottom - absent * lineHeight - (absent - 1) * gap : area.top;
    if (shown && absent)
        panelsBottom = lineY - gap;
    // Guards the division when no device is present. Two panels in a width of 1000 get (1000 - 8)
    // / 2 = 496 each.
    const float panelWidth = shown ? (area.Width() - (shown - 1) * gap) / shown : 0;
    float x = area.left;
    for (int i = 0; i < 3; ++i) {
        if (present[i]) {
            slots[i] = {{x, panelsTop, x + panelWidth, panelsBottom}, false};
            x += panelWidth + gap;
        } else {
            // Slots keep the device order of the input, so the lines follow one another from the
            // top down in that order too.
            slots[i] = {{area.left, lineY, area.right, lineY + lineHeight}, true};
            lineY += lineHeight + gap;
        }
    }
}

void DrawAbsentDevice(const char* name, const Box& line, float scale, Scene& scene)
{
    // Grey throughout: the colours named below are converted by Ink, including the title's.
    Painter p(scene, scale, true);
    p.Fill(line, kPanel, Role::Panel);
    p.Rect(line, kBorder);
    const float textHeight = 12.0f;
    const float y = (line.top + line.bottom) / 2 - p.S(textHeight) / 2 - p.S(1.0f);
    p.Text({line.left + p.S(10.0f), y}, name, kInk, textHeight, Align::Left, true, Role::Title);
    p.Text({line.left + p.S(110.0f), y}, "not present", {0x70, 0x70, 0x70}, textHeight, Align::Left, false,
           Role::NotPresent);
}

// Items are compared index by index, so the same shapes in another order count as different. Role
// is left out because it changes nothing on screen.
bool SameDrawing(const Scene& a, const Scene& b)
{
    if (a.items.size() != b.items.size() || a.points.size() != b.points.size())
        return false;
    for (size_t i = 0; i < a.items.size(); ++i) {
        // Positions and sizes are compared after rounding, so a needle that moved by a fraction of
        // a pixel may not count as a change.
        const Primitive &p = a.items[i], &q = b.items[i];
        if (p.shape != q.shape || p.color.r != q.color.r || p.color.g != q.color.g || p.color.b != q.color.b ||
            Pixel(p.size) != Pixel(q.size) || !SamePixel(p.a, q.a) || !SamePixel(p.b, q.b) || p.first != q.first ||
            p.count != q.count || p.align != q.align || p.bold != q.bold || p.text != q.text)
            return false;
    }
    for (size_t i = 0; i < a.points.size(); ++i)
        if (!SamePixel(a.points[i], b.points[i]))
            return false;
    return true;
}

std::string DescribeReading(const DeviceFrame& f)
{
    // Any result but 0 means no reading, so the numbers are not looked at. The name must not be
    // null, as a string is built from it.
    if (f.result != 0)
        return std::string(f.name) + ": not present";
    // The text is UTF-8; the two escaped bytes are the degree sign.
    return std::string(f.name) + ": " + Format("turn (Pitch) %.1f\xC2\xB0", f.pitch) +
           Format(", nod (Roll) %.1f\xC2\xB0", f.roll) + Format(", tilt (Yaw) %.1f\xC2\xB0", f.yaw) +
           Format(", X %.3f", f.x) + Format(" Y %.3f", f.y) + Format(" Z %.3f m", f.z);
}

double NeedleBearing(double turn)
{
    // fmod of an infinity is not a number, and that would spread into the needle's coordinates.
    if (!std::isfinite(turn))
        return 0.0;
    // Pitch grows as the head turns left; the needle turns with the head.
    double b = std::fmod(-turn, 360.0);
    // fmod keeps the sign of its first argument: a turn of 90 gives -90 and then 270, pointing
    // left, while -450 gives 90.
    if (b < 0)
        b += 360.0;
    // Adding 360 to a tiny negative value can round to exactly 360, which lies outside the
    // promised range.
    return b >= 360.0 ? 0.0 : b;
}

void DrawDevice(const DeviceFrame& f, const AngleHistory& history, double now, const Box& area, float scale,
                Scene& scene)
{
    const bool present = f.result == 0;
    // Absence switches the whole panel to greys; the branches below then leave out what needs a
    // reading.
    Painter p(scene, scale, !present);
    p.Fill(area, kPanel, Role::Panel);
    p.Rect(area, kBorder);

    const float pad = p.S(10.0f);
    const float titleHeight = 15.0f;
    p.Text({area.left + pad, area.top + pad}, f.name, kInk, titleHeight, Align::Left, true, Role::Title);
    if (present)
        p.Text({area.right - pad, area.top + pad + p.S(2.0f)}, "present", kPresent, 12.0f, Align::Right);
    // Running top of the next block; each block adds its own height and gap.
    float top = area.top + pad + p.S(titleHeight) + pad;

    // Dial and horizon side by side, as large as the width allows.
    const float inner = area.Width() - 2 * pad;
    // The smaller of half the inner width and 36 percent of the height, but not under 20 units. An
    // area of 400 by 500 at scale 1 offers 185 and 180, so 180 is taken.
    const float diameter = std::max(p.S(20.0f), std::min((inner - pad) / 2, area.Height() * 0.36f));
    const float r = diameter / 2;
    // The centres sit at one and three quarters of the inner width. They are half that width
    // apart, which leaves half a pad between the circles when the width sets the diameter.
    const Point dial = {area.left + pad + inner / 4, top + r};
    const Point ball = {area.left + pad + inner * 3 / 4, top + r};
    DrawDial(p, dial, r, f, present);
    DrawHorizon(p, ball, r, f, present);
    top += diameter + p.S(4.0f);
    // Each angle under its instrument, by what the head does and its field
    // name, in its colour in the plot.
    const float valueHeight = 12.0f;
    p.Text({dial.x, top}, present ? Format("turn (Pitch) %.1f\xC2\xB0", f.pitch) : "turn (Pitch)", kPitchColor,
           valueHeight, Align::Centre);
    p.Text({ball.x, top}, present ? Format("nod (Roll) %.1f\xC2\xB0", f.roll) : "nod (Roll)", kRollColor, valueHeight,
           Align::Centre);
    // The tilt goes on a second line under the ball, since the horizon shows both nod and tilt.
    top += p.S(valueHeight) + p.S(2.0f);
    p.Text({ball.x, top}, present ? Format("tilt (Yaw) %.1f\xC2\xB0", f.yaw) : "tilt (Yaw)", kYawColor, valueHeight,
           Align::Centre);
    top += p.S(valueHeight) + pad;

    const std::string position =
        present ? "X " + Format("%.3f", f.x) + "   Y " + Format("%.3f", f.y) + "   Z " + Format("%.3f", f.z) + " m"
                : "X   Y   Z";
    p.Text({area.left + pad, top}, position, kInk, valueHeight, Align::Left, false, Role::Position);
    top += p.S(valueHeight) + pad;

    // Controllers spend another 40 units plus a pad here, the height of the axes square, so their
    // plot is that much shorter.
    if (f.isController) {
        const Box row = {area.left + pad, top, area.right - pad, top + p.S(40.0f)};
        DrawControls(p, row, f, present);
        top = row.bottom + pad;
    }

    const float legendHeight = 11.0f;
    const Box plot = {area.left + pad, top, area.right - pad, area.bottom - pad - p.S(legendHeight) - p.S(4.0f)};
    // In a low panel the remaining height can be small or even negative; the plot and its legend
    // are then left out together.
    if (plot.Height() > p.S(20.0f)) {
        // Also called for an absent device: samples from before it went, if still in the history,
        // scroll out in grey.
        DrawPlot(p, plot, history, now);
        // In the instruments' order: the turn, the nod, the tilt.
        const char* const names[] = {"turn (Pitch)", "nod (Roll)", "tilt (Yaw)"};
        const Color colors[] = {kPitchColor, kRollColor, kYawColor};
        const float at[] = {0.0f, 0.37f, 0.72f};  // the first name is the longest
        for (int i = 0; i < 3; ++i)
            p.Text({plot.left + at[i] * plot.Width(), plot.bottom + p.S(3.0f)}, names[i], colors[i], legendHeight,
                   Align::Left, true);
    }

    if (!present) {
        // Across the instruments, where the eye goes first, on a plate.
        const float cx = (area.left + area.right) / 2;
        // Added last so that the plate covers the instruments and the words stay readable.
        p.Fill({cx - p.S(62.0f), dial.y - p.S(15.0f), cx + p.S(62.0f), dial.y + p.S(15.0f)}, kPanel);
        p.Rect({cx - p.S(62.0f), dial.y - p.S(15.0f), cx + p.S(62.0f), dial.y + p.S(15.0f)}, kBorder);
        p.Text({(area.left + area.right) / 2, dial.y - p.S(11.0f)}, "not present", {0x70, 0x70, 0x70}, 20.0f,
               Align::Centre, true, Role::NotPresent);
    }
}

}  // namespace aurx::window
