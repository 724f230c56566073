/*
 * Converts between curve points and pixels, and edits a curve under the rules a profile sets.
 * FrameFor fixes the ranges, ToScreen and FromScreen use them in opposite directions, and HitPoint
 * compares in pixels so the grab distance is the same at any range. MovePoint clamps a point
 * between its neighbours, whereas AddPoint refuses one that does not fit. Both rely on the points
 * being in order already.
 */
#include "curve_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "profile.h"

namespace aurx::window {

using aurx::pipeline::CurvePoint;
using aurx::pipeline::CurvePoints;

namespace {

double Round1(double v)
{
    return std::round(v * 10.0) / 10.0;
}

}  // namespace

CurveFrame FrameFor(const CurvePoints& curve, bool angle, const Box& box)
{
    double maxIn = angle ? 90 : 30, maxOut = angle ? 90 : 30;
    for (int i = 0; i < curve.count; ++i) {
        // The 5 percent keeps the outermost point off the edge. An angle input of 100 becomes 105,
        // which rounds up to 120; one of 180 becomes 189, then 210, and is cut back to 180.
        maxIn = std::max(maxIn, curve.points[i].in * 1.05);
        maxOut = std::max(maxOut, curve.points[i].out * 1.05);
    }
    // Whole grid steps (30 degrees, 10 cm), so the edges read as round numbers.
    const double step = angle ? 30 : 10;
    // The small subtraction keeps a quotient a hair above a whole number, from rounding error,
    // from adding a whole grid step.
    maxIn = std::ceil(maxIn / step - 1e-9) * step;
    maxOut = std::ceil(maxOut / step - 1e-9) * step;
    if (angle) {
        maxIn = std::min(maxIn, 180.0);
        maxOut = std::min(maxOut, 180.0);
    }
    return {box, maxIn, maxOut};
}

Point ToScreen(const CurveFrame& f, CurvePoint p)
{
    // Screen y grows downwards, so outputs are measured up from the bottom edge.
    return {f.box.left + static_cast<float>(p.in / f.maxIn) * f.box.Width(),
            f.box.bottom - static_cast<float>(p.out / f.maxOut) * f.box.Height()};
}

CurvePoint FromScreen(const CurveFrame& f, Point p)
{
    // A box without width or height would divide by zero, so it counts as one pixel.
    const double w = f.box.Width() > 0 ? f.box.Width() : 1, h = f.box.Height() > 0 ? f.box.Height() : 1;
    return {(p.x - f.box.left) / w * f.maxIn, (f.box.bottom - p.y) / h * f.maxOut};
}

int HitPoint(const CurvePoints& curve, const CurveFrame& f, Point at, float radius)
{
    int best = -1;
    float bestDistance = radius * radius;
    for (int i = 0; i < curve.count; ++i) {
        const Point p = ToScreen(f, curve.points[i]);
        const float d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
        // Starting from the squared radius makes a point exactly on the circle count; at equal
        // distance the later point wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void MovePoint(CurvePoints& curve, int index, CurvePoint to)
{
    if (index < 0 || index >= curve.count)
        return;
    // Inputs strictly rising (by 0.1 at least), outputs never falling.
    const double lowIn = index > 0 ? curve.points[index - 1].in + 0.1 : 0.1;
    const double highIn = index + 1 < curve.count ? curve.points[index + 1].in - 0.1 : 1e9;
    const double lowOut = index > 0 ? curve.points[index - 1].out : 0;
    const double highOut = index + 1 < curve.count ? curve.points[index + 1].out : 1e9;
    CurvePoint& p = curve.points[index];
    // Neighbours at 10 and 10.1 leave no room (10.1 up to 10.0), so the input stays and only the
    // output moves.
    if (lowIn <= highIn)
        p.in = std::min(highIn, std::max(lowIn, Round1(to.in)));
    p.out = std::min(highOut, std::max(lowOut, Round1(to.out)));
}

bool AddPoint(CurvePoints& curve, CurvePoint to)
{
    if (curve.count >= aurx::pipeline::kMaxCurvePoints)
        return false;
    // Rounded before the tests, so they judge what is stored: an input of 0.04 becomes 0 and is
    // refused.
    to = {Round1(to.in), Round1(to.out)};
    if (!(to.in > 0) || !(to.out >= 0))
        return false;
    int at = 0;
    while (at < curve.count && curve.points[at].in < to.in)
        ++at;
    if (at < curve.count && curve.points[at].in == to.in)
        return false;
    if ((at > 0 && to.out < curve.points[at - 1].out) || (at < curve.count && to.out > curve.points[at].out))
        return false;
    // Shifted from the end, so no point is overwritten before it is copied.
    for (int i = curve.count; i > at; --i)
        curve.points[i] = curve.points[i - 1];
    curve.points[at] = to;
    ++curve.count;
    return true;
}

std::string FormatPoints(const CurvePoints& curve)
{
    std::string text;
    for (int i = 0; i < curve.count; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%.10g %.10g", i ? ", " : "", curve.points[i].in, curve.points[i].out);
        text += buf;
    }
    return text;
}

bool ParsePoints(const std::string& text, bool angle, CurvePoints& curve, std::string* problem)
{
    aurx::pipeline::Profile profile;
    const aurx::pipeline::Axis axis = angle ? aurx::pipeline::Axis::Pitch : aurx::pipeline::Axis::X;
    // The text is put into a small profile below, where a line break or bracket could begin
    // another entry or section.
    if (text.find_first_of("\r\n[]") != std::string::npos) {
        *problem = "points are \"input output\" pairs separated by commas, such as 10 5, 30 40";
        return false;
    }
    const std::string body = std::string("[") + aurx::pipeline::AxisName(axis) + "]\nCurve = " + text + "\n";
    const aurx::pipeline::ProfileResult r = aurx::pipeline::ParseProfile(body, profile);
    if (!r.ok()) {
        *problem = aurx::pipeline::DescribeProfileError(r);
        return false;
    }
    curve = profile[axis].curve;
    return true;
}

}  // namespace aurx::window
