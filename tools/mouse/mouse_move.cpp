#include "mouse_move.h"

#include <cmath>

namespace aurx::cursorlook {

namespace {

// Beyond this a double no longer fits 64 bits once two are added.
const double kBound = 4e18;

int32_t Saturate(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Half away from zero for |v| < kBound, through the truncating conversion,
// which is exact here and far cheaper than the C library's round.
int64_t Round(double v)
{
    int64_t whole = static_cast<int64_t>(v);
    double fraction = v - static_cast<double>(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    return whole;
}

int64_t Bounded(double v)
{
    if (!(std::fabs(v) < kBound))
        return v > 0 ? static_cast<int64_t>(kBound) : -static_cast<int64_t>(kBound);
    return Round(v);
}

// The scaled half turn, 180 × sensitivity × 2 rounded, for its size.
int64_t HalfTurn(double turn, double sensitivity)
{
    return Bounded(turn / 2 * std::fabs(sensitivity) * 2);
}

}  // namespace

bool ScaleAxis(double angle, double sensitivity, int32_t* scaled)
{
    double v = angle * sensitivity * 2;
    if (!(std::fabs(v) < kBound)) {  // NaN, infinite, or far beyond 32 bits
        if (!std::isfinite(v))
            return false;
        *scaled = v > 0 ? INT32_MAX : INT32_MIN;
        return true;
    }
    *scaled = Saturate(Round(v));
    return true;
}

int64_t ScaleTurns(int64_t turns, double turn, double sensitivity)
{
    // In the order ScaleAxis multiplies, so that one turn is exactly the
    // scaled 360 degrees.
    return Bounded(static_cast<double>(turns) * turn * std::fabs(sensitivity) * 2);
}

int32_t AxisStep(int32_t now, int32_t last, double turn, double sensitivity, int64_t& turns)
{
    int64_t change = int64_t{now} - last;
    int64_t half = HalfTurn(turn, sensitivity);
    // Each turn moves by its own share of the scaled turns, so n turns in
    // all move by exactly the scaled n turns.
    if (change > half) {
        change -= ScaleTurns(turns, turn, sensitivity) - ScaleTurns(turns - 1, turn, sensitivity);
        --turns;
    } else if (change < -half) {
        change += ScaleTurns(turns + 1, turn, sensitivity) - ScaleTurns(turns, turn, sensitivity);
        ++turns;
    }
    return Saturate(change);
}

MouseStep NextStep(MouseAxes& axes, double x, double y)
{
    MouseStep step = {0, 0};
    int32_t h, v;
    if (ScaleAxis(x, axes.sensX, &h)) {
        step.dx = AxisStep(h, axes.lastX, axes.turnX, axes.sensX, axes.turnsX);
        axes.lastX = h;
    }
    if (ScaleAxis(y, axes.sensY, &v)) {
        step.dy = AxisStep(v, axes.lastY, axes.turnY, axes.sensY, axes.turnsY);
        axes.lastY = v;
    }
    return step;
}

}  // namespace aurx::cursorlook
