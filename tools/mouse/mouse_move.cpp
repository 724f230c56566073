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
    double v = std::round(angle * sensitivity * 2);
    if (!std::isfinite(v))
        return false;
    // Converting a double outside the 32-bit range is undefined: clamp first.
    if (v >= 2147483648.0)
        *scaled = INT32_MAX;
    else if (v < -2147483648.0)
        *scaled = INT32_MIN;
    else
        *scaled = static_cast<int32_t>(v);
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
