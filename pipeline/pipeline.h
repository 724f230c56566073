// The pose pipeline: what every Aurivex output does to a pose between
// reading it and sending it on. A program centres through Aurx's own
// SetCentering(0), then hands each pose to Pipeline::Process with the time
// it was read; per axis that inverts, filters (One Euro, adaptive EWMA or
// the adaptive filter, angles through the +-180 wrap) and applies the response curve (degrees
// for Yaw, Pitch, Roll, centimetres for X, Y, Z, though HMDData holds
// metres), and an axis that is not sent comes out as 0. A default-built
// Pipeline, or one from a default Profile, passes every pose through bit for
// bit. Profiles are INI text: ParseProfile (never half-applies; the result
// names the line and what is wrong, DescribeProfileError words it),
// SerializeProfile, MatchProfile (by FreeTrack game number, then program
// name, else Default). On Windows, aurx_pipeline_win adds ProfileFolder
// (profile_folder_win.h: list, load, save, rename, remove in
// %APPDATA%\Aurivex\Profiles) and FolderWatch (folder_watch_win.h: call
// Due(now) each pass; when true, read the files, then Read(now, ok)).
// Programs that shape only some axes (Cursorlook) use AxisFilter and
// AxisCurve directly. Process, AxisFilter::Filter and AxisCurve::Apply
// allocate nothing and make no system call; SetProfile copies the
// settings, so the Profile may go away afterwards; Reset after a pause or a
// jump, so the filters do not glide across it. A profile's [Centre] adds a
// centre of the pipeline's own on top of the program's: the first pose
// (CentreOnStart, its angles) and the slow glide of AutoCentre; Centred after the
// program centres drops it, as the program's new centre holds.
#pragma once
#include "aurx.h"
#include "auto_centre.h"
#include "curve.h"
#include "filters.h"
#include "profile.h"

namespace aurx::pipeline {

// One axis's filter as a profile sets it: none, One Euro, EWMA or adaptive, on an
// angle (unwrapped through +-180) or on a continuous value.
class AxisFilter {
public:
    AxisFilter() : AxisFilter(FilterSettings(), false) {}
    AxisFilter(const FilterSettings& settings, bool angle);
    bool Active() const { return kind_ != FilterKind::None; }
    // value at time seconds; a value that is not finite passes unchanged
    // and leaves the state as it was.
    double Filter(double value, double seconds);
    void Reset();

private:
    template <class Inner>
    double Run(Inner& filter, double value, double seconds);

    FilterKind kind_;
    bool angle_;
    OneEuroFilter oneEuro_;
    EwmaFilter ewma_;
    AdaptiveFilter adaptive_;
    AngleUnwrap unwrap_;  // on an angle, in front of whichever filter runs
};

class Pipeline {
public:
    Pipeline();  // 1:1 on every axis
    explicit Pipeline(const Profile& profile);
    // A new profile; every filter starts over. The pipeline's centre stays:
    // a profile that centres on start does so only at the first pose.
    void SetProfile(const Profile& profile);
    // pose read at time seconds (any monotonic origin; read only when a
    // filter is on) to the pose to send.
    HMDData Process(const HMDData& pose, double seconds);
    // Every filter starts over at the next pose (after a pause or a jump).
    void Reset();
    // The program has just centred (SetCentering): the pipeline's own centre
    // goes, and every filter starts over.
    void Centred();
    // Whether Process reads its time argument.
    bool UsesTime() const { return filtered_ || autoCentre_.On(); }
    // The centre the pipeline takes off the program's pose: Yaw, Pitch and
    // Roll, in degrees (positions are not centred, as by the program).
    const double* Centre() const { return centre_; }
    const AxisCurve& Curve(Axis axis) const { return stages_[static_cast<int>(axis)].curve; }

private:
    struct Stage {
        bool invert = false, send = true, centimetres = false;
        AxisFilter filter;
        AxisCurve curve;
        double Run(double value, double seconds);
    };
    Stage stages_[kAxisCount];
    bool filtered_ = false;
    bool centreOnStart_ = false, started_ = false;
    bool centring_ = false;  // whether centre_ is taken off at all
    double centre_[3] = {};
    AutoCentre autoCentre_;
};

}  // namespace aurx::pipeline
