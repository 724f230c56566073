// The arithmetic of Cursorlook's pointer movement: angles to scaled
// integers, and the step since the previous pass. Portable; the Windows
// binding hands in a sender that calls SendInput.
#pragma once
#include <cstdint>

namespace aurx::cursorlook {

struct MouseAxes {
    double sensX = 0, sensY = 0;
    int32_t lastX = 0, lastY = 0;  // scaled values of the previous pass
    // Degrees from the lowest value an axis can take to the highest: a whole
    // turn, unless a response curve squeezes the angles before the scaling.
    double turnX = 360, turnY = 360;
    // Net whole turns each axis has wrapped through since the start: the
    // pointer has moved by the scaled value of that many turns, so however
    // often an angle wraps, the rounding of a turn never adds up.
    int64_t turnsX = 0, turnsY = 0;
};

struct MouseStep {
    int32_t dx, dy;
};

// angle × sensitivity × 2, rounded half away from zero and saturated to
// 32 bits. False for a non-finite product (an angle of NaN or infinity, or
// an infinite sensitivity): that axis then does not move.
bool ScaleAxis(double angle, double sensitivity, int32_t* scaled);

// turns whole turns of turn degrees scaled as an angle is, turns × turn ×
// sensitivity × 2 rounded half away from zero, for the sensitivity's size;
// bounded to ±4e18 so that sums of two stay within 64 bits.
int64_t ScaleTurns(int64_t turns, double turn, double sensitivity);

// The step from last to now, the scaled values of two passes: their change,
// unless that is larger in size than the scaled half turn, when the angle
// has wrapped between +180 and -180 and the step is the change less (or
// plus) the scaled whole turn it crossed, which turns counts. Computed in 64
// bits and saturated, so no input overflows.
int32_t AxisStep(int32_t now, int32_t last, double turn, double sensitivity, int64_t& turns);

// Steps both axes and remembers the new scaled values; an axis whose scaled
// value is not finite steps 0 and keeps its previous value.
MouseStep NextStep(MouseAxes& axes, double x, double y);

// One pass: x is the negated Pitch, y the negated Roll. send(dx, dy) is
// called once when either step is not 0, never otherwise.
template <class Send>
inline void MoveMouse(MouseAxes& axes, double x, double y, Send&& send)
{
    MouseStep step = NextStep(axes, x, y);
    if (step.dx != 0 || step.dy != 0)
        send(step.dx, step.dy);
}

}  // namespace aurx::cursorlook
