#include "mouse_move.h"

#include <cmath>
#include <cstdlib>

namespace cursorlook {

namespace {

int32_t Saturate(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

bool ScaleAxis(double angle, double sensitivity, int32_t* scaled)
{
    double v = angle * sensitivity * 2;
    if (!(std::fabs(v) < 4e18)) {  // NaN, infinite, or far beyond 32 bits
        if (!std::isfinite(v))
            return false;
        *scaled = v > 0 ? INT32_MAX : INT32_MIN;
        return true;
    }
    // Half away from zero through the truncating conversion, which is exact
    // here and far cheaper than the C library's round.
    int64_t whole = static_cast<int64_t>(v);
    double fraction = v - static_cast<double>(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    *scaled = Saturate(whole);
    return true;
}

int32_t AxisStep(int32_t now, int32_t last)
{
    int64_t sum = int64_t{now} + last;
    int64_t difference = int64_t{now} - last;
    int64_t step = std::llabs(sum) < std::llabs(difference) ? sum : difference;
    return Saturate(step);
}

MouseStep NextStep(MouseAxes& axes, double x, double y)
{
    MouseStep step = {0, 0};
    int32_t h, v;
    if (ScaleAxis(x, axes.sensX, &h)) {
        step.dx = AxisStep(h, axes.lastX);
        axes.lastX = h;
    }
    if (ScaleAxis(y, axes.sensY, &v)) {
        step.dy = AxisStep(v, axes.lastY);
        axes.lastY = v;
    }
    return step;
}

}  // namespace cursorlook
