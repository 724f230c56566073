// Response curves: how far an output axis moves for how far the head moves.
// Portable; a built curve evaluates without allocation.
#pragma once

namespace aurx::pipeline {

struct CurvePoint {
    double in, out;  // degrees, or centimetres for X, Y and Z
};
inline bool operator==(const CurvePoint& a, const CurvePoint& b)
{
    return a.in == b.in && a.out == b.out;
}

// The points of one curve after its fixed start at (0, 0); count 0 is no
// curve, which passes every value unchanged.
const int kMaxCurvePoints = 32;
struct CurvePoints {
    int count = 0;
    CurvePoint points[kMaxCurvePoints] = {};
};
bool operator==(const CurvePoints& a, const CurvePoints& b);
inline bool operator!=(const CurvePoints& a, const CurvePoints& b)
{
    return !(a == b);
}

enum class CurveProblem {
    None,
    TooManyPoints,        // more than kMaxCurvePoints after the origin
    NotFinite,            // a coordinate that is not a finite number
    NotThroughOrigin,     // a point at input 0 whose output is not 0
    InputsNotIncreasing,  // each input must be larger than the one before (the first larger than 0)
    OutputsDecreasing,    // each output at least the one before (the first at least 0)
};
// What is wrong with these points, and at which of them (0-based).
struct CurveCheck {
    CurveProblem problem = CurveProblem::None;
    int index = 0;
};
CurveCheck CheckCurve(const CurvePoint* points, int count);

// A curve through (0, 0) and its points, interpolated by monotone cubic
// Hermite splines with Fritsch-Carlson tangents. Monotone because it never
// overshoots between points: a curve the user drags upwards never turns
// back down, so a head that turns further never makes the view turn back
// (a Catmull-Rom spline through the same points can overshoot and dip).
// It is applied to the magnitude and the sign restored; beyond the last
// point the output stays at the last point's output; leading points with
// output 0 make a dead zone.
class ResponseCurve {
public:
    ResponseCurve() = default;  // no curve: 1:1, bit for bit
    // Points that CheckCurve rejects give no curve.
    explicit ResponseCurve(const CurvePoints& points);
    bool Active() const { return knots_ > 0; }
    // f(|value|) with value's sign; NaN passes unchanged.
    double Apply(double value) const;
    // f(magnitude) for magnitude >= 0.
    double Magnitude(double magnitude) const;

private:
    int knots_ = 0;  // including the origin; 0 when no curve
    double x_[kMaxCurvePoints + 1] = {}, y_[kMaxCurvePoints + 1] = {}, slope_[kMaxCurvePoints + 1] = {};
};

// One axis: the curve for positive values and, if given, its own curve for
// negative ones (points as magnitudes), else the positive one mirrored.
class AxisCurve {
public:
    AxisCurve() = default;
    AxisCurve(const CurvePoints& positive, const CurvePoints& negative) : positive_(positive), negative_(negative) {}
    bool Active() const { return positive_.Active() || negative_.Active(); }
    double Apply(double value) const
    {
        if (negative_.Active() && value < 0)
            return -negative_.Magnitude(-value);
        return positive_.Active() ? positive_.Apply(value) : value;
    }

private:
    ResponseCurve positive_, negative_;
};

}  // namespace aurx::pipeline
