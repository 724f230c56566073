// The arithmetic of Cursorlook's pointer movement: angles to scaled
// integers, and the step since the previous pass. Portable; the Windows
// binding hands in a sender that calls SendInput.
#pragma once
#include <cstdint>

namespace cursorlook {

struct MouseAxes {
    double sensX = 0, sensY = 0;
    int32_t lastX = 0, lastY = 0;  // scaled values of the previous pass
};

struct MouseStep {
    int32_t dx, dy;
};

// angle × sensitivity × 2, rounded half away from zero and saturated to
// 32 bits. False for a non-finite product (an angle of NaN or infinity, or
// an infinite sensitivity): that axis then does not move.
bool ScaleAxis(double angle, double sensitivity, int32_t* scaled);

// The step from last to now: the sum when it is strictly smaller in size
// than the difference (the two have opposite signs, as when an angle wraps
// between +180 and -180), else the difference. Computed in 64 bits and
// saturated, so no input overflows.
int32_t AxisStep(int32_t now, int32_t last);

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

}  // namespace cursorlook
