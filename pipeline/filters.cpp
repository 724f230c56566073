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
// frame, its noise over a minute; for slow turns also over half a second,
// against 2 of its standard deviations.
const double kDeltaSeconds = 1.0 / 60, kNoiseSeconds = 60, kSlowDeltaSeconds = 0.5, kSlowLimit = 2;

// The adaptive filter's constants, tuned on the benchmark's synthetic head
// (steps, turns from 0.5 to 30 degrees/s, noise from 0.02 to 1 degree).
namespace adaptive {
const double kTrendSeconds = 0.25;                       // T of the speed's two averages
const double kTrendNoise = 3;                            // speeds within 3 of their deviations shrink towards 0
const double kResidualSeconds = 1.0 / 60;                // the distance from the prediction, averaged
const double kStill = 2, kMoving = 6;                    // that distance in deviations: at rest below, moving above
const double kJump = 8;                                  // beyond: the speed starts over
const double kMinSmoothing = 0.01, kMaxSmoothing = 1.0;  // seconds
const double kNoiseAverage = 10;                         // seconds of the noise's average, a plain mean until then
const double kNoiseClip = 6;                             // a second difference beyond 6 deviations counts as 6
const double kNoiseFloor = 1e-6;                         // degrees: a perfectly clean input is followed at once
}  // namespace adaptive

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

EwmaFilter::EwmaFilter(double minSmoothing, double maxSmoothing, double curve, bool followSlowTurns)
    : minSmoothing_(minSmoothing), maxSmoothing_(maxSmoothing), curve_(curve), followSlowTurns_(followSlowTurns)
{
}

double EwmaFilter::Filter(double value, double seconds)
{
    if (!started_) {
        started_ = true;
        output_ = value;
        delta_ = slowDelta_ = noise_ = elapsed_ = 0;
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
    if (followSlowTurns_) {
        // Over a longer average the noise shrinks as the square root of the
        // windows' ratio; a steady lag behind a slow turn does not.
        slowDelta_ += dt / (dt + kSlowDeltaSeconds) * (change - slowDelta_);
        double slowLimit = kSlowLimit * std::sqrt(noise_ * kDeltaSeconds / kSlowDeltaSeconds);
        double slowMoved = std::fabs(slowDelta_);
        double slowShare = slowMoved >= slowLimit ? 1.0 : slowMoved / slowLimit;
        share = std::fmax(share, slowShare);
    }
    double smoothing = maxSmoothing_ - (maxSmoothing_ - minSmoothing_) * std::pow(share, curve_);
    output_ += dt / (dt + smoothing) * (value - output_);
    return output_;
}

double AdaptiveFilter::Filter(double value, double seconds)
{
    using namespace adaptive;
    if (!started_) {
        started_ = true;
        output_ = level_ = trend_ = value;
        previous_[0] = previous_[1] = value;
        residual_ = secondDifference_ = elapsed_ = speed_ = 0;
        smoothing_ = kMaxSmoothing;
        seen_ = 0;
        time_ = sampleTime_ = seconds;
        return value;
    }
    const double dt = seconds - time_;
    if (!(dt > 0))
        return output_;
    time_ = seconds;
    // A tracker read faster than it measures repeats its last value: only a
    // new value tells of the noise and the speed, over the time since the
    // last new one; between them the output glides on as they say.
    if (value != previous_[0])
        Learn(value, seconds - sampleTime_, dt);
    if (value != previous_[0]) {
        previous_[1] = previous_[0];
        previous_[0] = value;
        sampleTime_ = seconds;
    }
    const double predicted = output_ + speed_ * dt;
    output_ = predicted + dt / (dt + smoothing_) * (value - predicted);
    return output_;
}

void AdaptiveFilter::Learn(double value, double dt, double sinceLastRead)
{
    using namespace adaptive;
    // The noise: white noise of deviation s gives second differences of
    // variance 6 s^2, and a steady turn gives none.
    if (++seen_ >= 2) {
        double d = value - 2 * previous_[0] + previous_[1];
        double square = d * d, most = kNoiseClip * kNoiseClip * secondDifference_;
        if (elapsed_ > 0.5 && square > most)
            square = most;  // a step is no noise
        const double window = elapsed_ < kNoiseAverage ? elapsed_ : kNoiseAverage;
        elapsed_ += dt;
        secondDifference_ += dt / (dt + window) * (square - secondDifference_);
    }
    const double sigma = std::sqrt(secondDifference_ / 6) + kNoiseFloor;

    // The speed (Brown's trend) and how much of it stands clear of its noise.
    const double a = dt / (dt + kTrendSeconds);
    level_ += a * (value - level_);
    trend_ += a * (level_ - trend_);
    const double speed = (level_ - trend_) / kTrendSeconds;
    const double speedNoise = kTrendNoise * sigma * std::sqrt(dt / (4 * kTrendSeconds * kTrendSeconds * kTrendSeconds));
    speed_ = speed * speed * speed / (speed * speed + speedNoise * speedNoise);

    // How far the input stands from the prediction (the output has glided on
    // up to the last read), in deviations of the averaged distance; the
    // smoothing until the next new value.
    const double predicted = output_ + speed_ * sinceLastRead;
    const double r = dt / (dt + kResidualSeconds);
    residual_ += r * (value - predicted - residual_);
    const double z = std::fabs(residual_) / (sigma * std::sqrt(r / (2 - r)));
    double share = (z - kStill) / (kMoving - kStill);
    share = share < 0 ? 0 : share > 1 ? 1 : share;
    smoothing_ = kMaxSmoothing * std::pow(kMinSmoothing / kMaxSmoothing, share);
    if (z > kJump) {
        level_ = trend_ = value;
        speed_ = 0;
    }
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
