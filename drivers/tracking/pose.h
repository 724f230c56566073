// Orbsense's conversions from the service's samples to the shared records:
// quaternion to angles, re-basing, position scale, buttons, axes, trigger.
// Portable; no state.
//
// A sample is converted once, on the polling thread (ConvertPose), and
// re-based there or by the read that takes the base (ReportAngles). Every
// reported value carries single precision, so the converted form keeps
// floats and the result is bit for bit that of converting on every read.
#pragma once
#include <stdint.h>

namespace aurx::orbsense {

// One device's pose as the client library gives it.
struct DevicePose {
    float position[3];     // x, y, z, the service's centimetres
    float orientation[4];  // w, x, y, z
};

struct EulerAngles {
    double Yaw, Pitch, Roll;  // degrees
};

// (w, x, y, z), not normalised. Yaw and roll in [-180, 180], pitch in [-90, 90].
EulerAngles QuaternionToEuler(double w, double x, double y, double z);

// angle - base in single precision, brought once towards [-180, 180].
double WrapAngle(double angle, double base);
// The same for values already in single precision.
inline float WrapSingle(float angle, float base)
{
    float d = angle - base;
    if (d < -180.0f)
        d += 360.0f;
    else if (d > 180.0f)
        d -= 360.0f;
    return d;
}

// The service's centimetres to metres, in single precision.
double ScalePosition(float centimetres);

// A pose ready to report: position in metres, angles in degrees, both as
// the single-precision values the record receives (angles before re-basing).
struct ConvertedPose {
    float position[3];
    float angles[3];  // yaw, pitch, roll
};

// Position scale and QuaternionToEuler, done once per sample.
ConvertedPose ConvertPose(const DevicePose& pose);

// The re-based angles into an HMDData or ControllerData record.
// base: the angles of the device's first reported pose.
template <class Record>
inline void ReportAngles(const float* angles, const float* base, Record* r)
{
    r->Yaw = WrapSingle(angles[0], base[0]);
    r->Pitch = WrapSingle(angles[1], base[1]);
    r->Roll = WrapSingle(angles[2], base[2]);
}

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

}  // namespace aurx::orbsense
