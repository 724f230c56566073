// Cursorlook's optional comfort settings: a paced loop, a jitter filter on
// the two angles that steer the pointer, a dead zone and a pause. Every one
// is off when its key is absent, and then the pointer moves exactly as
// without them. Portable: the Windows binding supplies the clock, the wait
// and the keys.
#pragma once
#include <cstdint>
#include <string>

#include "curve.h"
#include "filters.h"
#include "mouse_move.h"

namespace aurx::ini {
class IniFile;
}

namespace aurx::cursorlook {

// [Main] of Config.ini. A value that is absent, not a number, zero or
// negative switches its feature off (DCutoff: falls back to 1 Hz; Beta: 0).
struct ComfortSettings {
    double rate = 0;       // passes per second, 1 to 100000; 0: as fast as the driver answers
    double minCutoff = 0;  // Hz; 0: no filter
    double beta = 0;       // cutoff added per degree/second of speed
    double dCutoff = 1;    // Hz, of the speed estimate
    double deadzone = 0;   // degrees; 0: none
    // CentreKeepsPointer: a centring leaves the pointer where it is, and
    // later moves follow from there; off, the pointer goes back by the
    // whole scaled angle the centring takes away.
    bool centreKeepsPointer = false;
};

// The hot keys and the settings in effect, for standard error at start;
// iniEmpty says the file held nothing (or was not there).
std::string DescribeStart(double sensX, double sensY, const ComfortSettings& settings, const std::string& iniPath,
                          bool iniEmpty);

// The jitter filter and the angle wrap are the pose pipeline's.
using aurx::pipeline::AngleFilter;
using aurx::pipeline::OneEuroFilter;
using aurx::pipeline::WrapDegrees;

// A dead zone around where the pointer is held, on the two angles together:
// the held position stays until the angles are more than radius degrees
// away, then follows them at exactly that distance, so crossing the edge
// moves by what lies beyond it and nothing jumps.
class DeadZone {
public:
    explicit DeadZone(double radius) : radius_(radius) {}
    void Apply(double& x, double& y);
    void Reset() { started_ = false; }

private:
    double radius_;
    bool started_ = false;
    double heldX_ = 0, heldY_ = 0;
};

// What the loop does with the angles of one pass: the filter, the dead zone
// and the pause, then MoveMouse. With both shaping settings off the angles
// reach MoveMouse untouched.
// A profile's response curves for the two angles that steer the pointer,
// Pitch and Roll; applied after the filter and the dead zone, before the
// scaling. None: the angles as they are.
struct PointerCurves {
    aurx::pipeline::AxisCurve pitch, roll;
};

class Steering {
public:
    Steering(const MouseAxes& axes, const ComfortSettings& settings, const PointerCurves& curves = PointerCurves());
    // True when Pass needs the time (the filter is on).
    bool UsesTime() const { return filtered_; }
    // x and y are the negated Pitch and Roll; seconds is read only when
    // UsesTime(). send(dx, dy) as MoveMouse calls it.
    template <class Send>
    void Pass(double x, double y, double seconds, Send&& send)
    {
        if (paused_)
            return;
        Shape(x, y, seconds);
        if (resuming_) {
            // The first pass after a pause only takes the current pose as
            // where the next step starts from.
            resuming_ = false;
            NextStep(axes_, x, y);
            return;
        }
        MoveMouse(axes_, x, y, send);
    }
    // Aurx has just been centred: with CentreKeepsPointer the next pass
    // only takes the centred pose as where steps start, as after a pause;
    // without it, nothing changes and the pointer goes back.
    void Centred();
    // Pauses or resumes; answers whether it is now paused.
    bool TogglePause();
    bool Paused() const { return paused_; }
    const MouseAxes& Axes() const { return axes_; }

private:
    void Shape(double& x, double& y, double seconds);

    MouseAxes axes_;
    bool filtered_, deadZoned_, curved_, centreKeepsPointer_;
    AngleFilter filterX_, filterY_;
    DeadZone deadZone_;
    PointerCurves curves_;
    bool paused_ = false, resuming_ = false;
    void StartAfresh();
};

}  // namespace aurx::cursorlook
