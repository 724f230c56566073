#include "comfort.h"

#include <cmath>
#include <cstdio>

#include "ini_file.h"

namespace aurx::cursorlook {

std::string DescribeStart(double sensX, double sensY, const ComfortSettings& settings, const std::string& iniPath,
                          bool iniEmpty)
{
    char line[512];
    std::string text = "Cursorlook hot keys: Ctrl+Alt+R centres, Ctrl+Alt+P pauses and resumes.\n";
    text += "Cursorlook settings (" + iniPath + (iniEmpty ? ", missing or empty" : "") + "): ";
    std::snprintf(line, sizeof line, "SensX %g, SensY %g, ", sensX, sensY);
    text += line;
    if (settings.rate > 0)
        std::snprintf(line, sizeof line, "Rate %g passes/s, ", settings.rate);
    else
        std::snprintf(line, sizeof line, "Rate off (as fast as the driver answers), ");
    text += line;
    if (settings.minCutoff > 0)
        std::snprintf(line, sizeof line, "filter MinCutoff %g Hz Beta %g DCutoff %g Hz, ", settings.minCutoff,
                      settings.beta, settings.dCutoff);
    else
        std::snprintf(line, sizeof line, "filter off, ");
    text += line;
    if (settings.deadzone > 0)
        std::snprintf(line, sizeof line, "Deadzone %g degrees", settings.deadzone);
    else
        std::snprintf(line, sizeof line, "Deadzone off");
    text += line;
    if (settings.centreKeepsPointer)
        text += ", CentreKeepsPointer on (centring leaves the pointer where it is)";
    return text + ".\n";
}

void DeadZone::Apply(double& x, double& y)
{
    bool xFinite = std::isfinite(x), yFinite = std::isfinite(y);
    if (!started_) {
        if (!xFinite || !yFinite)
            return;
        started_ = true;
        heldX_ = x;
        heldY_ = y;
        return;
    }
    // An axis that is not finite does not move the zone; MoveMouse then
    // holds that axis.
    double dx = xFinite ? WrapDegrees(x - heldX_) : 0;
    double dy = yFinite ? WrapDegrees(y - heldY_) : 0;
    double distance = std::hypot(dx, dy);
    if (distance > radius_) {
        double beyond = (distance - radius_) / distance;
        heldX_ = WrapDegrees(heldX_ + beyond * dx);
        heldY_ = WrapDegrees(heldY_ + beyond * dy);
    }
    if (xFinite)
        x = heldX_;
    if (yFinite)
        y = heldY_;
}

namespace {

// The degrees from the lowest curved value to the highest: the curved
// angles' whole turn, across which a wrap steps.
double CurvedTurn(const aurx::pipeline::AxisCurve& curve)
{
    return curve.Active() ? curve.Apply(180) - curve.Apply(-180) : 360;
}

}  // namespace

Steering::Steering(const MouseAxes& axes, const ComfortSettings& settings, const PointerCurves& curves)
    : axes_(axes),
      filtered_(settings.minCutoff > 0),
      deadZoned_(settings.deadzone > 0),
      curved_(curves.pitch.Active() || curves.roll.Active()),
      centreKeepsPointer_(settings.centreKeepsPointer),
      filterX_(settings.minCutoff, settings.beta, settings.dCutoff),
      filterY_(settings.minCutoff, settings.beta, settings.dCutoff),
      deadZone_(settings.deadzone),
      curves_(curves)
{
    axes_.turnX = CurvedTurn(curves.pitch);
    axes_.turnY = CurvedTurn(curves.roll);
}

void Steering::Shape(double& x, double& y, double seconds)
{
    if (filtered_) {
        x = filterX_.Filter(x, seconds);
        y = filterY_.Filter(y, seconds);
    }
    if (deadZoned_)
        deadZone_.Apply(x, y);
    if (curved_) {
        // x and y are the negated angles; the curves are the angles' own.
        x = -curves_.pitch.Apply(-x);
        y = -curves_.roll.Apply(-y);
    }
}

// The filter and the dead zone start over from the next pose, which is
// only taken as where steps start.
void Steering::StartAfresh()
{
    filterX_.Reset();
    filterY_.Reset();
    deadZone_.Reset();
    resuming_ = true;
}

void Steering::Centred()
{
    if (centreKeepsPointer_)
        StartAfresh();
}

bool Steering::TogglePause()
{
    paused_ = !paused_;
    if (!paused_)
        StartAfresh();
    return paused_;
}

}  // namespace aurx::cursorlook
