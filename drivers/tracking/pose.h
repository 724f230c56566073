// Orbsense's conversions from the service's samples to the shared records:
// quaternion to angles, re-basing, position scale, buttons, axes, trigger.
// Portable; no state.
#pragma once
#include <stdint.h>

namespace orbsense {

struct EulerAngles {
    double Yaw, Pitch, Roll;  // degrees
};

// (w, x, y, z), not normalised. Yaw and roll in [-180, 180], pitch in [-90, 90].
EulerAngles QuaternionToEuler(double w, double x, double y, double z);

// angle - base in single precision, brought once towards [-180, 180].
double WrapAngle(double angle, double base);

// The service's centimetres to metres, in single precision.
double ScalePosition(float centimetres);

// A controller's inputs as the read exports report them.
// Padding-free, so a sample compares bytewise.
struct ControllerInput {
    uint32_t Buttons;  // the bits of ControllerData::Buttons
    float Trigger, AxisX, AxisY;
};

// Byte offsets in the client library's controller state record.
enum StateOffset {
    kStateAxisLeft = 860,
    kStateAxisUp = 864,
    kStateAxisDown = 868,
    kStateAxisRight = 872,
    kStateButtonA = 876,  // bit 16 on the first controller, 1 on the second
    kStateButtonB = 880,  // bit 1 on the first controller, 16 on the second
    kStateButton32 = 884,
    kStateButton2 = 888,
    kStateTrigger = 900,  // one byte
    kStateRecordEnd = 901
};

// The inputs of controller 1 or 2 from its state record (at least
// kStateRecordEnd bytes); all zero for a null record.
ControllerInput ReadControllerInput(const unsigned char* state, int controller);

}  // namespace orbsense
