#include "curve.h"

#include <cmath>

namespace aurx::pipeline {

bool operator==(const CurvePoints& a, const CurvePoints& b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (!(a.points[i] == b.points[i]))
            return false;
    return true;
}

CurveCheck CheckCurve(const CurvePoint* points, int count)
{
    if (count > kMaxCurvePoints)
        return {CurveProblem::TooManyPoints, kMaxCurvePoints};
    double lastIn = 0, lastOut = 0;
    for (int i = 0; i < count; ++i) {
        const CurvePoint& p = points[i];
        if (!std::isfinite(p.in) || !std::isfinite(p.out))
            return {CurveProblem::NotFinite, i};
        if (p.in == 0 && p.out != 0)
            return {CurveProblem::NotThroughOrigin, i};
        if (!(p.in > lastIn))
            return {CurveProblem::InputsNotIncreasing, i};
        if (!(p.out >= lastOut))
            return {CurveProblem::OutputsDecreasing, i};
        lastIn = p.in;
        lastOut = p.out;
    }
    return {};
}

ResponseCurve::ResponseCurve(const CurvePoints& points)
{
    if (points.count == 0 || CheckCurve(points.points, points.count).problem != CurveProblem::None)
        return;
    int n = points.count + 1;
    x_[0] = y_[0] = 0;
    for (int i = 1; i < n; ++i) {
        x_[i] = points.points[i - 1].in;
        y_[i] = points.points[i - 1].out;
    }
    // Fritsch-Carlson: secants, their mean as the tangent at each inner knot
    // (0 where the curve is flat on either side), one-sided at the ends,
    // then each segment's pair of tangents pulled into the circle of radius
    // 3 (in units of its secant), which keeps the segment monotone.
    double secant[kMaxCurvePoints] = {};
    for (int k = 0; k + 1 < n; ++k)
        secant[k] = (y_[k + 1] - y_[k]) / (x_[k + 1] - x_[k]);
    slope_[0] = secant[0];
    slope_[n - 1] = secant[n - 2];
    for (int k = 1; k + 1 < n; ++k)
        slope_[k] = secant[k - 1] > 0 && secant[k] > 0 ? (secant[k - 1] + secant[k]) / 2 : 0;
    for (int k = 0; k + 1 < n; ++k) {
        if (secant[k] == 0) {
            slope_[k] = slope_[k + 1] = 0;
            continue;
        }
        double a = slope_[k] / secant[k], b = slope_[k + 1] / secant[k];
        double radius = a * a + b * b;
        if (radius > 9) {
            double tau = 3 / std::sqrt(radius);
            slope_[k] = tau * a * secant[k];
            slope_[k + 1] = tau * b * secant[k];
        }
    }
    knots_ = n;
}

double ResponseCurve::Magnitude(double m) const
{
    if (knots_ == 0)
        return m;
    int last = knots_ - 1;
    if (m >= x_[last])
        return y_[last];
    // The segment [x_[k], x_[k + 1]) holding m.
    int lo = 0, hi = last;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (x_[mid] <= m)
            lo = mid;
        else
            hi = mid;
    }
    double h = x_[hi] - x_[lo], t = (m - x_[lo]) / h, u = 1 - t;
    double y = (1 + 2 * t) * u * u * y_[lo] + t * u * u * h * slope_[lo] + t * t * (3 - 2 * t) * y_[hi] -
               t * t * u * h * slope_[hi];
    // Exactly monotone between the knots, so rounding must not leave them.
    if (y < y_[lo])
        return y_[lo];
    return y > y_[hi] ? y_[hi] : y;
}

double ResponseCurve::Apply(double value) const
{
    if (knots_ == 0 || std::isnan(value))
        return value;
    return std::copysign(Magnitude(std::fabs(value)), value);
}

}  // namespace aurx::pipeline
