// The curve editor's portable core: where a curve's points lie in the
// editor's box, which point the pointer grabs, where a dragged point may go
// (inputs rising, outputs never falling, as a profile requires), and the
// points as the text box shows and reads them. Tested natively.
#pragma once
#include <string>

#include "curve.h"
#include "live_view.h"

namespace aurx::window {

// The editor's plot: the box in pixels and the ranges it shows, input along
// x from 0 to maxIn, output up y from 0 to maxOut.
struct CurveFrame {
    Box box;
    double maxIn, maxOut;
};

// The ranges an axis's editor shows: degrees for angles (to 180), else
// centimetres, wide enough for every point of the curve.
CurveFrame FrameFor(const aurx::pipeline::CurvePoints& curve, bool angle, const Box& box);

Point ToScreen(const CurveFrame& f, aurx::pipeline::CurvePoint p);
aurx::pipeline::CurvePoint FromScreen(const CurveFrame& f, Point p);

// The point within radius pixels of at (the nearest), or -1.
int HitPoint(const aurx::pipeline::CurvePoints& curve, const CurveFrame& f, Point at, float radius);

// Moves point index towards to, kept between its neighbours so the curve
// stays one a profile can hold, with coordinates rounded to 0.1.
void MovePoint(aurx::pipeline::CurvePoints& curve, int index, aurx::pipeline::CurvePoint to);

// Adds a point at to, in input order; false when it cannot (full, or on an
// input the curve has already, or it would make the outputs fall).
bool AddPoint(aurx::pipeline::CurvePoints& curve, aurx::pipeline::CurvePoint to);

// "10 5, 30 40": the points after the fixed start, as a profile writes them.
std::string FormatPoints(const aurx::pipeline::CurvePoints& curve);
// The points typed exactly, read as a profile reads its Curve line; on a
// fault false with a sentence for the user, and curve unchanged.
bool ParsePoints(const std::string& text, bool angle, aurx::pipeline::CurvePoints& curve, std::string* problem);

}  // namespace aurx::window
