// The slow automatic centre of a profile: while the head rests near the
// centre, the centre glides towards where it rests, so a slow drift (a
// person sliding in the chair, a phone's yaw) is taken out. Portable,
// allocation-free; the pipeline owns one and applies its centre.
#pragma once
#include <cmath>

#include "filters.h"
#include "profile.h"

namespace aurx::pipeline {

class AutoCentre {
public:
    void Configure(const CentreSettings& settings) { settings_ = settings; }
    bool On() const { return settings_.autoCentre; }

    // One pose: angles (Yaw, Pitch, Roll in degrees, the program's centre
    // taken off) at time seconds. centre (the same three) is the shift taken
    // off them before the output; it glides here. outputOf(i, angle) is
    // the output axis i gives for angle with centre taken off, so the glide
    // is bounded in the output (a steep curve glides the centre slower).
    template <class OutputOf>
    void Update(const double angles[3], double seconds, double centre[3], OutputOf outputOf);

    // The rest starts over (after a pause or the tracker's return).
    void Restart() { resting_ = started_ = false; }

private:
    // Longest time step that glides: a gap in the poses glides nothing.
    static constexpr double kLongestStep = 0.1;
    // The resting pose is the mean of the poses over about this long.
    static constexpr double kRestAverage = 1.0;

    CentreSettings settings_;
    bool started_ = false, resting_ = false;
    double time_ = 0, restSince_ = 0;
    double rest_[3] = {};  // where the head rests, as a centred angle
};

template <class OutputOf>
void AutoCentre::Update(const double angles[3], double seconds, double centre[3], OutputOf outputOf)
{
    if (!settings_.autoCentre)
        return;
    double off[3], distance = 0;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(angles[i]))
            return;
        off[i] = WrapDegrees(angles[i] - centre[i]);
        distance += off[i] * off[i];
    }
    const double dt = started_ ? seconds - time_ : 0;
    if (started_ && !(dt >= 0))
        return;
    started_ = true;
    time_ = seconds;
    // A look beyond the cone is deliberate: it is never followed, and the
    // rest starts over when the head comes back.
    if (std::sqrt(distance) > settings_.cone) {
        resting_ = false;
        return;
    }
    // A move of half the cone within it is no rest either: the rest starts
    // over where the head is now.
    if (resting_) {
        double moved = 0;
        for (int i = 0; i < 3; ++i)
            moved += (off[i] - rest_[i]) * (off[i] - rest_[i]);
        resting_ = std::sqrt(moved) <= settings_.cone / 2;
    }
    if (!resting_) {
        resting_ = true;
        restSince_ = seconds;
        for (int i = 0; i < 3; ++i)
            rest_[i] = off[i];
        return;
    }
    const double rested = seconds - restSince_;
    // A plain mean at first, then the mean of about the last second.
    const double weight = dt / (dt + (rested < kRestAverage ? rested : kRestAverage));
    for (int i = 0; i < 3; ++i)
        rest_[i] += weight * (off[i] - rest_[i]);
    if (rested < settings_.rest || dt > kLongestStep || dt <= 0)
        return;
    // Towards the resting pose by at most speed * dt, measured in the output.
    double step[3], inputLength = 0, outputLength = 0;
    for (int i = 0; i < 3; ++i) {
        step[i] = rest_[i];
        inputLength += step[i] * step[i];
    }
    inputLength = std::sqrt(inputLength);
    const double most = settings_.speed * dt;
    if (inputLength == 0)
        return;
    double scale = inputLength > most ? most / inputLength : 1;
    for (int i = 0; i < 3; ++i) {
        const double moved = outputOf(i, off[i]) - outputOf(i, off[i] - scale * step[i]);
        outputLength += moved * moved;
    }
    outputLength = std::sqrt(outputLength);
    if (outputLength > most)
        scale *= most / outputLength;
    for (int i = 0; i < 3; ++i) {
        centre[i] = WrapDegrees(centre[i] + scale * step[i]);
        rest_[i] -= scale * step[i];  // still where the head rests, now nearer the centre
    }
}

}  // namespace aurx::pipeline
