// The smoothing filters of the pose pipeline: the One Euro filter and an
// adaptive EWMA, each on a continuous value or, through AngleUnwrap, on an
// angle in [-180, 180]. Portable, allocation-free; one instance per value.
#pragma once
#include <cmath>

namespace aurx::pipeline {

// angle - 360 k, into [-180, 180]; exact for every finite angle.
double WrapDegrees(double angle);

// The One Euro filter (Casiez, Roussel and Vogel, 2012) of one value on a
// continuous scale: a low-pass filter whose cutoff grows with the speed, so
// slow moves lose their jitter and fast ones keep up.
class OneEuroFilter {
public:
    OneEuroFilter(double minCutoff, double beta, double dCutoff);
    // value at time seconds (any monotonic origin). The first sample after
    // construction or Reset passes unchanged; a sample no later than the
    // previous one answers the previous output and changes nothing.
    double Filter(double value, double seconds);
    void Reset() { started_ = false; }
    // Moves the state by delta, as if every past value had been delta more.
    void Shift(double delta) { previous_ += delta; }

private:
    double minCutoff_, beta_, dCutoff_;
    bool started_ = false;
    double previous_ = 0, speed_ = 0, time_ = 0;
};

// An exponentially weighted moving average whose smoothing adapts to how far
// the input moves compared with its own noise. Built from the description of
// opentrack's EWMA filter (Donovan Baarda, 2014, filter-ewma2): the change
// since the last output, averaged over the last 1/60 s, is compared with the
// standard deviation of that change over the last 60 s; as the averaged
// change grows from 0 to 3 deviations, the time constant falls from
// maxSmoothing to minSmoothing, shaped by the power curve. Our own choices:
// the time constants are seconds and every weight comes from the real time
// step; the deviation is taken about the averaged change, so a steady turn
// is not mistaken for noise; and the noise average starts as a plain mean of
// every sample so far, so the filter knows the noise after a second rather
// than a minute. With followSlowTurns, the change is also averaged over half
// a second, against a limit as much lower as its noise is: a slow steady
// turn, lost in the noise of one frame, then counts as moving.
class EwmaFilter {
public:
    // Time constants in seconds; curve > 0 (below 1 the smoothing drops
    // quickly once the head moves, above 1 it holds on longer).
    EwmaFilter(double minSmoothing, double maxSmoothing, double curve, bool followSlowTurns = false);
    // As OneEuroFilter::Filter.
    double Filter(double value, double seconds);
    void Reset() { started_ = false; }
    void Shift(double delta) { output_ += delta; }

private:
    double minSmoothing_, maxSmoothing_, curve_;
    bool followSlowTurns_;
    bool started_ = false;
    double output_ = 0, delta_ = 0, slowDelta_ = 0, noise_ = 0, time_ = 0, elapsed_ = 0;
};

// A filter that knows the noise of its input and the speed of the head, so
// that it can smooth hard at rest and still follow a slow turn without lag.
// Built from published pieces: the trend of Brown's linear exponential
// smoothing (two cascaded averages with time constant T; their difference
// over T is the speed, without the lag of either), the noise measured from
// second differences (which a steady turn does not change), and a
// smoothing that adapts to how far the input stands from the prediction,
// in standard deviations of that distance, as the EWMA above does. Each
// pass predicts the output forward by the speed (shrunk towards 0 where the
// speed is within the noise of its own estimate, so rest stays rest), and
// then moves it towards the input with a time constant from maxSmoothing at
// rest down to minSmoothing once the input stands well clear of the
// prediction. A jump (a step, the start of a fast turn) restarts the speed,
// so it never carries the output past where the head stopped.
class AdaptiveFilter {
public:
    AdaptiveFilter() = default;
    // As OneEuroFilter::Filter.
    double Filter(double value, double seconds);
    void Reset() { started_ = false; }
    void Shift(double delta)
    {
        output_ += delta;
        level_ += delta;
        trend_ += delta;
        previous_[0] += delta;
        previous_[1] += delta;
    }

private:
    // A new value, dt seconds after the one before and sinceLastRead after
    // the last read: the noise, the speed and the smoothing.
    void Learn(double value, double dt, double sinceLastRead);

    bool started_ = false;
    int seen_ = 0;
    double time_ = 0, sampleTime_ = 0, elapsed_ = 0;
    double output_ = 0, level_ = 0, trend_ = 0, residual_ = 0, secondDifference_ = 0;
    double speed_ = 0, smoothing_ = 0;  // as the last new value left them
    double previous_[2] = {};           // the last two new values
};

// One angle in [-180, 180] seen unwrapped by the filter it feeds (either of
// the above; any with Filter, Reset and Shift), so a turn from 179 to -179 is
// a step of 2 degrees, and the filter's answer wrapped again. A value that is
// not finite passes unchanged and leaves the state as it was.
class AngleUnwrap {
public:
    template <class Inner>
    double Filter(Inner& filter, double angle, double seconds)
    {
        if (!std::isfinite(angle))
            return angle;
        if (!started_)
            filter.Reset();
        const double turns = Unwrap(angle);
        if (turns != 0)
            filter.Shift(turns);
        return WrapDegrees(filter.Filter(unwrapped_, seconds));
    }
    void Reset() { started_ = false; }

private:
    // Follows angle; answers the whole turns (0 or +-360) then taken off the
    // unwrapped angle, which the filter's state must follow.
    double Unwrap(double angle);

    bool started_ = false;
    double raw_ = 0, unwrapped_ = 0;
};

// A filter and the unwrapping of its angle, together.
template <class Inner>
class UnwrappedAngle {
public:
    template <class... Args>
    explicit UnwrappedAngle(Args... args) : filter_(args...)
    {
    }
    double Filter(double angle, double seconds) { return unwrap_.Filter(filter_, angle, seconds); }
    void Reset() { unwrap_.Reset(); }

private:
    Inner filter_;
    AngleUnwrap unwrap_;
};

using AngleFilter = UnwrappedAngle<OneEuroFilter>;
using AngleEwmaFilter = UnwrappedAngle<EwmaFilter>;
using AngleAdaptiveFilter = UnwrappedAngle<AdaptiveFilter>;

}  // namespace aurx::pipeline
