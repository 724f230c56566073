/*
 * Takes a pose through optional centring and then through six separate axis stages that invert,
 * filter and bend it. Process first settles centre_ and takes it off the three angles, so the
 * stages see centred values. The curve comes after the filter and so works on smoothed input.
 * SetProfile rebuilds the stages but leaves centre_ and started_ alone; Centred clears centre_,
 * and Reset restarts the filters and the automatic centring.
 */
#include "pipeline.h"

#include <cmath>

namespace aurx::pipeline {

AxisFilter::AxisFilter(const FilterSettings& s, bool angle)
    : kind_(s.kind),
      angle_(angle),
      oneEuro_(s.oneEuro.minCutoff, s.oneEuro.beta, s.oneEuro.dCutoff),
      ewma_(s.ewma.minSmoothing, s.ewma.maxSmoothing, s.ewma.curve, s.ewma.followSlowTurns)
{
}

template <class Inner>
double AxisFilter::Run(Inner& filter, double value, double seconds)
{
    return angle_ ? unwrap_.Filter(filter, value, seconds) : filter.Filter(value, seconds);
}

double AxisFilter::Filter(double value, double seconds)
{
    // Tested before a filter is chosen, so a NaN or infinity cannot enter the running state of a
    // plain, non-angle filter either.
    if (!std::isfinite(value))
        return value;
    switch (kind_) {
    case FilterKind::None:
        return value;
    case FilterKind::OneEuro:
        return Run(oneEuro_, value, seconds);
    case FilterKind::Ewma:
        return Run(ewma_, value, seconds);
    case FilterKind::Adaptive:
        return Run(adaptive_, value, seconds);
    }
    return value;
}

void AxisFilter::Reset()
{
    oneEuro_.Reset();
    ewma_.Reset();
    adaptive_.Reset();
    unwrap_.Reset();
}

Pipeline::Pipeline() : Pipeline(Profile()) {}

Pipeline::Pipeline(const Profile& profile)
{
    SetProfile(profile);
}

void Pipeline::SetProfile(const Profile& profile)
{
    filtered_ = profile.filter.kind != FilterKind::None;
    centreOnStart_ = profile.centre.onStart;
    autoCentre_.Configure(profile.centre);
    autoCentre_.Restart();
    // Once on, this stays on: centre_ may still hold an offset from an earlier profile, and
    // ceasing to subtract it would make the view jump.
    centring_ = centring_ || centreOnStart_ || autoCentre_.On();
    for (int i = 0; i < kAxisCount; ++i) {
        const AxisSettings& a = profile.axes[i];
        Stage& s = stages_[i];
        s.invert = a.invert;
        s.send = a.send;
        // Filter and curve come before centimetres, which asks both whether they are active. With
        // neither active, the value skips the conversion and its rounding.
        s.filter = AxisFilter(profile.filter, IsAngle(static_cast<Axis>(i)));
        s.curve = AxisCurve(a.curve, a.negativeCurve);
        // Positions are metres in the pose and centimetres in the profile.
        s.centimetres = !IsAngle(static_cast<Axis>(i)) && (s.filter.Active() || s.curve.Active());
    }
}

void Pipeline::Reset()
{
    for (Stage& s : stages_)
        s.filter.Reset();
    autoCentre_.Restart();
}

void Pipeline::Centred()
{
    for (double& c : centre_)
        c = 0;
    Reset();
}

double Pipeline::Stage::Run(double value, double seconds)
{
    // An axis that is not sent returns before its filter, whose state then stays as it was.
    if (!send)
        return 0;
    if (invert)
        value = -value;
    if (centimetres)
        value *= 100;
    value = curve.Apply(filter.Filter(value, seconds));
    return centimetres ? value / 100 : value;
}

HMDData Pipeline::Process(const HMDData& pose, double seconds)
{
    double in[kAxisCount] = {pose.X, pose.Y, pose.Z, pose.Yaw, pose.Pitch, pose.Roll};
    if (!started_) {
        started_ = true;
        // As the program's own centring: the angles, not the positions.
        if (centreOnStart_)
            for (int i = 3; i < kAxisCount; ++i)
                if (std::isfinite(in[i]))
                    centre_[i - 3] = in[i];
    }
    if (centring_) {
        // Runs before the subtraction, so this pose already uses the updated centre. The callback
        // gives an angle as it would be sent, without the filter.
        autoCentre_.Update(in + 3, seconds, centre_, [this](int i, double angle) {
            const Stage& s = stages_[3 + i];
            return s.send ? s.curve.Apply(s.invert ? -angle : angle) : 0.0;
        });
        // The difference can leave the range: 179 with a centre of -170 gives 349, which wraps to
        // -11.
        for (int i = 3; i < kAxisCount; ++i)
            in[i] = WrapDegrees(in[i] - centre_[i - 3]);
    }
    HMDData out;
    out.X = stages_[0].Run(in[0], seconds);
    out.Y = stages_[1].Run(in[1], seconds);
    out.Z = stages_[2].Run(in[2], seconds);
    out.Yaw = stages_[3].Run(in[3], seconds);
    out.Pitch = stages_[4].Run(in[4], seconds);
    out.Roll = stages_[5].Run(in[5], seconds);
    return out;
}

}  // namespace aurx::pipeline
