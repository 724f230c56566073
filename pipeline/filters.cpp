#include "filters.h"

#include <cmath>

namespace aurx::pipeline {

namespace {

const double kPi = 3.14159265358979323846;

// The smoothing factor of a first-order low-pass filter with this cutoff
// over a step of dt seconds.
double Alpha(double cutoff, double dt)
{
    double tau = 1.0 / (2 * kPi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

// The EWMA's two fixed windows: the change is averaged over one 60 Hz
// frame, its noise over a minute.
const double kDeltaSeconds = 1.0 / 60, kNoiseSeconds = 60;

}  // namespace

double WrapDegrees(double angle)
{
    return std::remainder(angle, 360.0);
}

OneEuroFilter::OneEuroFilter(double minCutoff, double beta, double dCutoff)
    : minCutoff_(minCutoff), beta_(beta), dCutoff_(dCutoff)
{
}

double OneEuroFilter::Filter(double value, double seconds)
{
    if (!started_) {
        started_ = true;
        previous_ = value;
        speed_ = 0;
        time_ = seconds;
        return value;
    }
    double dt = seconds - time_;
    if (!(dt > 0))
        return previous_;
    time_ = seconds;
    // The speed from the previous output, itself smoothed, sets the cutoff.
    double rawSpeed = (value - previous_) / dt;
    speed_ += Alpha(dCutoff_, dt) * (rawSpeed - speed_);
    double cutoff = minCutoff_ + beta_ * std::fabs(speed_);
    previous_ += Alpha(cutoff, dt) * (value - previous_);
    return previous_;
}

EwmaFilter::EwmaFilter(double minSmoothing, double maxSmoothing, double curve)
    : minSmoothing_(minSmoothing), maxSmoothing_(maxSmoothing), curve_(curve)
{
}

double EwmaFilter::Filter(double value, double seconds)
{
    if (!started_) {
        started_ = true;
        output_ = value;
        delta_ = noise_ = elapsed_ = 0;
        time_ = seconds;
        return value;
    }
    double dt = seconds - time_;
    if (!(dt > 0))
        return output_;
    time_ = seconds;
    double change = value - output_;
    // The noise is the variance of the change about its own average, so a
    // steady turn (a large change, but a steady one) does not count as noise.
    double deviation = change - delta_;
    delta_ += dt / (dt + kDeltaSeconds) * (change - delta_);
    // A plain mean until a minute has passed: the first weight is 1, then
    // 1/2, 1/3... at a steady rate.
    double window = elapsed_ < kNoiseSeconds ? elapsed_ : kNoiseSeconds;
    elapsed_ += dt;
    noise_ += dt / (dt + window) * (deviation * deviation - noise_);
    // How much of 3 standard deviations of the noise the change is, 0 to 1;
    // no noise yet and no change counts as moving, harmlessly.
    double limit = 3 * std::sqrt(noise_), moved = std::fabs(delta_);
    double share = moved >= limit ? 1.0 : moved / limit;
    double smoothing = maxSmoothing_ - (maxSmoothing_ - minSmoothing_) * std::pow(share, curve_);
    output_ += dt / (dt + smoothing) * (value - output_);
    return output_;
}

double AngleUnwrap::Unwrap(double angle)
{
    if (!started_) {
        started_ = true;
        unwrapped_ = angle;
    } else {
        unwrapped_ += WrapDegrees(angle - raw_);
    }
    raw_ = angle;
    // Whole turns change no output: keep the numbers near zero.
    if (std::fabs(unwrapped_) > 540) {
        double turns = unwrapped_ > 0 ? -360.0 : 360.0;
        unwrapped_ += turns;
        return turns;
    }
    return 0;
}

}  // namespace aurx::pipeline
