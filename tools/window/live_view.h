// The live view's picture of one device, as a list of drawing primitives.
//
// Portable: the window's GDI binding paints the list, the native tests read
// it. Nothing here knows about windows, fonts or devices; a frame of device
// state and the recent angles go in, shapes in pixels come out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace aurx::window {

struct Point {
    float x, y;
};

struct Box {
    float left, top, right, bottom;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

struct Color {
    uint8_t r, g, b;
    bool IsGrey() const { return r == g && g == b; }
};

enum class Shape : uint8_t {
    Line,
    Rect,
    FilledRect,
    Circle,
    FilledCircle,
    Polyline,
    FilledPolygon,
    Text
};
enum class Align : uint8_t {
    Left,
    Centre,
    Right
};

// What a primitive depicts, so tests and the screenshot script can find it.
enum class Role : uint8_t {
    None,
    Panel,  // the device's background
    Title,
    DialNeedle,  // from the dial's centre (a) to its tip (b); shows Pitch
    Horizon,     // the horizon line across the attitude ball, a to b; Roll and Yaw
    NotPresent,  // the words on a device that answered "absent"
    Position,
    Button,   // one of the six button lamps; text holds its bit value
    Trigger,  // the filled part of the trigger bar
    AxesPad,  // the thumb axes' square
    AxesDot,  // the thumb axes' dot, a is its centre
    PlotYaw,
    PlotPitch,
    PlotRoll,
};

// One shape. Lines: a to b. Rects: corners a and b. Circles: centre a,
// radius b.x. Polylines and polygons: points[first, first + count) of the
// scene. Text: anchor a (top edge, aligned by align), size is the font's
// pixel height.
struct Primitive {
    Shape shape;
    Role role;
    Color color;
    float size;  // pen width, or font height for text
    Point a, b;
    uint32_t first, count;
    Align align;
    bool bold;
    std::string text;
};

struct Scene {
    std::vector<Primitive> items;
    std::vector<Point> points;
    void Clear()
    {
        items.clear();
        points.clear();
    }
};

// One reading of a device, as the window got it from Aurx.
struct DeviceFrame {
    const char* name;   // "HMD", "Controller 1", ...
    bool isController;  // draws buttons, trigger and axes
    int32_t result;     // 0 present; anything else draws the grey state
    double x, y, z;
    double yaw, pitch, roll;
    uint16_t buttons;
    float trigger, axisX, axisY;
};

// The last seconds of one device's angles, for the scrolling plot. A fixed
// ring: adding a sample never allocates.
class AngleHistory {
public:
    static constexpr double kSpanSeconds = 10.0;
    static constexpr size_t kCapacity = 1024;  // 10 s at 60 frames a second, with room

    struct Sample {
        double t;  // seconds, any steady clock
        float yaw, pitch, roll;
        bool present;
    };

    void Add(const Sample& s);
    void Clear() { count_ = 0; }
    size_t Size() const { return count_; }
    // Oldest first; i < Size().
    const Sample& At(size_t i) const { return ring_[(start_ + i) % kCapacity]; }

private:
    Sample ring_[kCapacity];
    size_t start_ = 0, count_ = 0;
};

// Colours of the three angles in the plot and their labels.
constexpr Color kYawColor = {0x1f, 0x6f, 0xd0};
constexpr Color kPitchColor = {0xe0, 0x7b, 0x10};
constexpr Color kRollColor = {0x2e, 0x9d, 0x4a};

// Draws one device into area. scale is the window's DPI / 96, for pen widths
// and text; now is the time of the latest sample, on the history's clock.
void DrawDevice(const DeviceFrame& frame, const AngleHistory& history, double now, const Box& area, float scale,
                Scene& scene);

// Where the three devices (HMD, controller 1, controller 2) go in the view:
// the present ones share its width side by side, each absent one is a line
// along the bottom (along the top when none is present), so a head tracker
// alone gets the whole view.
struct DeviceSlot {
    Box box;
    bool line;  // absent: drawn by DrawAbsentDevice
};
void PlaceDevices(const bool present[3], const Box& area, float scale, DeviceSlot slots[3]);
// The one line of a device that answered "absent".
void DrawAbsentDevice(const char* name, const Box& line, float scale, Scene& scene);

// Whether two scenes paint the same pixels: the same shapes, colours and
// words at the same whole-pixel places. A frame that would paint what the
// screen shows already is not painted.
bool SameDrawing(const Scene& a, const Scene& b);

// What the view shows of one device, in words: the window's text of the
// view, for screen readers and for whoever asks the window.
std::string DescribeReading(const DeviceFrame& frame);

// The direction of the heading dial's needle for the turn angle (Pitch, the
// one that moves Cursorlook's pointer sideways, growing to the left): degrees
// clockwise from straight up, in [0, 360), so a right turn points right.
double NeedleBearing(double turn);

}  // namespace aurx::window
