// The pipeline's filters on synthetic head motion at 250 poses a second,
// beside the unfiltered pose: the lag to 90 % of a 10-degree step (clean,
// and with 0.1 degree of noise), the overshoot on that step and what is
// left short of it 3 s later, the lag behind a steady 30 degree/s turn,
// the jitter left at rest from Gaussian noise of 0.1 and 0.5 degrees RMS,
// and the RMS error on a slow turn of 1 degree/s in 0.3 degree of noise
// (seeded, so every run sees the same noise). Then the cost of one pose
// through the pipeline, 1:1 against a filtered, curved profile, and the
// auto-centre on slow drift, in the same run.
#include <cmath>
#include <cstdio>
#include <random>

#include "bench_clock.h"
#include "pipeline.h"

using namespace aurx::pipeline;

namespace {

const double kRate = 250, kDt = 1 / kRate, kStep = 10;

struct Candidate {
    const char* name;
    FilterSettings settings;
};

FilterSettings OneEuro(double minCutoff, double beta)
{
    FilterSettings s;
    s.kind = FilterKind::OneEuro;
    s.oneEuro.minCutoff = minCutoff;
    s.oneEuro.beta = beta;
    return s;
}

FilterSettings Ewma(double minSmoothing, double maxSmoothing, double curve)
{
    FilterSettings s;
    s.kind = FilterKind::Ewma;
    s.ewma = {minSmoothing, maxSmoothing, curve};
    return s;
}

// Rest (with noise of sigma) for settle seconds, then the step; answers
// the seconds until the output first reaches 90 % of the step, the largest
// excess over the step within 2 s, as a share of the step, and how far
// the output stands short of the step 3 s after it (the mean of the last
// half second, so noise averages out).
void Step(const FilterSettings& s, double sigma, double& lag, double& overshoot, double& shortBy)
{
    AxisFilter f(s, true);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, sigma > 0 ? sigma : 1);
    auto sample = [&](double v) { return sigma > 0 ? v + noise(random) : v; };
    double t = 0;
    for (int i = 0; i < 10 * static_cast<int>(kRate); ++i, t += kDt)
        f.Filter(sample(0), t);
    lag = -1;
    double peak = 0, late = 0;
    for (int i = 0; i < 3 * static_cast<int>(kRate); ++i, t += kDt) {
        double y = f.Filter(sample(kStep), t);
        if (lag < 0 && y >= 0.9 * kStep)
            lag = i * kDt;  // 0: the step's own pose
        if (i < 2 * static_cast<int>(kRate))
            peak = std::fmax(peak, y);
        if (i >= 2.5 * kRate)
            late += y / (0.5 * kRate);
    }
    overshoot = std::fmax(0, (peak - kStep) / kStep);
    shortBy = kStep - late;
}

// How far behind a steady turn the output runs, in seconds, once settled.
double RampLag(const FilterSettings& s)
{
    AxisFilter f(s, true);
    const double speed = 30;
    double t = 0, y = 0;
    for (int i = 0; i < 3 * static_cast<int>(kRate); ++i, t += kDt)
        y = f.Filter(WrapDegrees(-45 + speed * t), t);
    double input = WrapDegrees(-45 + speed * (t - kDt));
    return WrapDegrees(input - y) / speed;
}

// RMS of the output at rest with Gaussian noise of sigma, after 10 s for
// the filter to learn the noise, over 20 s.
// A tracker that measures trackerHz times a second, read readHz times: a
// read between two measurements sees the last one again.
struct Source {
    double trackerHz = kRate, readHz = kRate;
    double t = 0, next = 0, held = 0;
    // The reading at the current time of what truth(t) plus noise measures.
    template <class Measure>
    double Read(Measure measure)
    {
        if (t >= next) {
            held = measure(t);
            next += 1 / trackerHz;
        }
        return held;
    }
};

double Jitter(const FilterSettings& s, double sigma, Source source = Source())
{
    AxisFilter f(s, true);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, sigma);
    double sum = 0;
    int n = 0;
    const int reads = static_cast<int>(30 * source.readHz);
    for (int i = 0; i < reads; ++i, source.t = i / source.readHz) {
        double y = f.Filter(source.Read([&](double) { return noise(random); }), source.t);
        if (source.t >= 10) {
            sum += y * y;
            ++n;
        }
    }
    return std::sqrt(sum / n);
}

// The auto-centre on 15 minutes of a head that faces forward with a slow
// drift of the tracker's turn (Pitch, opentrack's yaw), 0.1 degree of noise, and every minute a look
// aside of 30 degrees (2, 5, 10 and 20 s in turn, left and right in turn),
// through a pipeline without filter or curve.
struct DriftRun {
    double left[3];        // the mean output while facing forward, just before 1, 5 and 15 min
    double fastestGlide;   // degrees/s: the largest speed of the centre's shift
    int looks, looksHeld;  // looks aside, and those the centre did not move in at all
    double heldSeconds;    // the shortest time a look was held unchanged, from its start
};

DriftRun Drift(const CentreSettings& centre, double degreesPerMinute)
{
    Profile profile;
    profile.centre = centre;
    Pipeline pipe(profile);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 0.1);
    const double lookSeconds[] = {2, 5, 10, 20}, turnSeconds = 0.3;
    DriftRun run = {{0, 0, 0}, 0, 0, 0, 1e9};
    const double marks[3] = {60, 300, 900};
    double sum = 0, previousCentre = 0, lookStart = -1, lookEnd = -1, heldUntil = -1;
    int n = 0, mark = 0, look = -1;
    bool moved = false;
    const int poses = static_cast<int>(900 * kRate);
    for (int i = 0; i <= poses; ++i) {
        const double t = i * kDt;
        // A look starts 20 s into each minute.
        const int minute = static_cast<int>(t / 60);
        const double intoMinute = t - 60 * minute, length = lookSeconds[minute % 4];
        double intended = 0;
        if (intoMinute >= 20 && intoMinute < 20 + length + 2 * turnSeconds) {
            const double x = intoMinute - 20;
            const double share = x < turnSeconds            ? x / turnSeconds
                                 : x < turnSeconds + length ? 1
                                                            : 1 - (x - turnSeconds - length) / turnSeconds;
            intended = (minute % 2 ? -30 : 30) * share;
            if (minute != look) {
                if (look >= 0) {
                    run.looksHeld += moved ? 0 : 1;
                    run.heldSeconds = std::fmin(run.heldSeconds, (moved ? heldUntil : lookEnd) - lookStart);
                }
                look = minute;
                ++run.looks;
                moved = false;
                lookStart = 60.0 * minute + 20 + turnSeconds;
                lookEnd = lookStart + length;
            }
        }
        const HMDData out = pipe.Process({0, 0, 0, 0, intended + degreesPerMinute * t / 60 + noise(random), 0}, t);
        const double shift = pipe.Centre()[1];
        if (i > 0)
            run.fastestGlide = std::fmax(run.fastestGlide, std::fabs(shift - previousCentre) / kDt);
        if (t >= lookStart && t < lookEnd && shift != previousCentre && !moved) {
            moved = true;
            heldUntil = t;
        }
        previousCentre = shift;
        if (mark < 3 && t > marks[mark] - 1) {
            sum += out.Pitch - intended;
            ++n;
            if (i == static_cast<int>(marks[mark] * kRate)) {
                run.left[mark++] = sum / n;
                sum = 0;
                n = 0;
            }
        }
    }
    run.looksHeld += moved ? 0 : 1;
    run.heldSeconds = std::fmin(run.heldSeconds, (moved ? heldUntil : lookEnd) - lookStart);
    return run;
}

void DriftTable()
{
    CentreSettings on;
    on.autoCentre = true;
    std::printf(
        "\nAuto-centre (cone %g deg, rest %g s, speed %g deg/s) against none: a slow drift of the turn, 0.1 deg noise, "
        "a look aside of 30 deg each minute (2, 5, 10, 20 s in turn). Drift left: the mean output facing forward "
        "in the second before the mark.\n",
        on.cone, on.rest, on.speed);
    std::printf("%-10s %-6s %9s %9s %10s %16s %22s\n", "drift", "auto", "left 1min", "left 5min", "left 15min",
                "fastest glide", "looks held unchanged");
    for (double rate : {0.5, 1.0, 2.0, 5.0})
        for (bool autoCentre : {false, true}) {
            const DriftRun r = Drift(autoCentre ? on : CentreSettings(), rate);
            std::printf("%4.1f d/min %-6s %9.3f %9.3f %10.3f %10.3f deg/s %7d of %2d, >= %4.1f s\n", rate,
                        autoCentre ? "on" : "off", r.left[0], r.left[1], r.left[2], r.fastestGlide, r.looksHeld,
                        r.looks, r.heldSeconds);
        }
}

// RMS error of the output on a turn of 1 degree/s for 20 s in Gaussian
// noise of 0.3 degree, after 10 s of rest for the filter to learn the noise.
double SlowTurn(const FilterSettings& s, Source source = Source())
{
    AxisFilter f(s, true);
    std::mt19937 random(13);
    std::normal_distribution<double> noise(0, 0.3);
    double sum = 0;
    int n = 0;
    auto truth = [](double t) { return t < 10 ? 0 : t - 10; };
    const int reads = static_cast<int>(30 * source.readHz);
    for (int i = 0; i < reads; ++i, source.t = i / source.readHz) {
        const double y = f.Filter(source.Read([&](double t) { return truth(t) + noise(random); }), source.t);
        if (source.t >= 10) {
            sum += (y - truth(source.t)) * (y - truth(source.t));
            ++n;
        }
    }
    return std::sqrt(sum / n);
}

// The lag to 90 % of the step, in seconds, from a tracker read as source says.
double StepLag(const FilterSettings& s, double sigma, Source source)
{
    AxisFilter f(s, true);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, sigma);
    const int reads = static_cast<int>(12 * source.readHz);
    for (int i = 0; i < reads; ++i, source.t = i / source.readHz) {
        const double y =
            f.Filter(source.Read([&](double t) { return (t < 10 ? 0 : kStep) + noise(random); }), source.t);
        if (source.t >= 10 && y >= 0.9 * kStep)
            return source.t - 10;
    }
    return -1;
}

}  // namespace

int main()
{
    FilterSettings slowTurns = Ewma(0.02, 0.7, 0.7);
    slowTurns.ewma.followSlowTurns = true;
    const Candidate candidates[] = {
        {"unfiltered", FilterSettings()},
        {"OneEuro 1 Hz, beta 0.05 (default)", OneEuro(1, 0.05)},
        {"OneEuro 0.5 Hz, beta 0.1", OneEuro(0.5, 0.1)},
        {"Ewma 0.02-0.7 s, curve 0.7 (default)", Ewma(0.02, 0.7, 0.7)},
        {"Ewma 0.01-0.3 s, curve 1", Ewma(0.01, 0.3, 1)},
        {"Ewma default, FollowSlowTurns", slowTurns},
        {"Adaptive (a new profile's default)", NewProfile().filter},
    };
    std::printf(
        "Filters at %g poses/s; a %g-degree step; noise Gaussian, seeded. Jitter: RMS of the output at "
        "rest, and its share of the input's.\n",
        kRate, kStep);
    std::printf("%-38s %9s %12s %10s %14s %12s %16s %16s %14s\n", "filter", "lag90 ms", "lag90+0.1 ms", "overshoot",
                "short at 3 s", "ramp lag ms", "jitter@0.1 deg", "jitter@0.5 deg", "slow turn RMS");
    for (const Candidate& c : candidates) {
        double lag, overshoot, shortBy, noisyLag, noisyOvershoot, noisyShortBy;
        Step(c.settings, 0, lag, overshoot, shortBy);
        Step(c.settings, 0.1, noisyLag, noisyOvershoot, noisyShortBy);
        double j1 = Jitter(c.settings, 0.1), j5 = Jitter(c.settings, 0.5);
        std::printf("%-38s %9.1f %12.1f %9.2f%% %8.3f deg %12.1f %9.4f (%3.0f%%) %9.4f (%3.0f%%) %10.3f deg\n", c.name,
                    lag * 1000, noisyLag * 1000, overshoot * 100, shortBy, RampLag(c.settings) * 1000, j1,
                    100 * j1 / 0.1, j5, 100 * j5 / 0.5, SlowTurn(c.settings));
    }

    // A webcam's 30 measurements a second, read 1000 times a second as the
    // publisher does: most reads repeat the last one.
    Source webcam;
    webcam.trackerHz = 30;
    webcam.readHz = 1000;
    std::printf(
        "\nA tracker measuring 30 times a second, read 1000 times a second (a webcam through the publisher):\n");
    std::printf("%-38s %14s %16s %16s %14s\n", "filter", "lag90+0.1 ms", "jitter@0.1 deg", "jitter@0.5 deg",
                "slow turn RMS");
    for (const Candidate& c : candidates) {
        const double j1 = Jitter(c.settings, 0.1, webcam), j5 = Jitter(c.settings, 0.5, webcam);
        std::printf("%-38s %14.1f %9.4f (%3.0f%%) %9.4f (%3.0f%%) %10.3f deg\n", c.name,
                    StepLag(c.settings, 0.1, webcam) * 1000, j1, 100 * j1 / 0.1, j5, 100 * j5 / 0.5,
                    SlowTurn(c.settings, webcam));
    }

    // One pose through the pipeline: 1:1, and with a filter and curves on
    // every angle, side by side.
    Profile curved;
    curved.filter = OneEuro(1, 0.05);
    for (Axis a : {Axis::Yaw, Axis::Pitch, Axis::Roll}) {
        CurvePoints& c = curved[a].curve;
        c.count = 4;
        c.points[0] = {5, 2};
        c.points[1] = {15, 20};
        c.points[2] = {30, 70};
        c.points[3] = {45, 180};
    }
    Pipeline identity, shaped(curved);
    static HMDData poses[1024];
    for (int i = 0; i < 1024; ++i) {
        double a = 20 * std::sin(i * 0.05);
        poses[i] = {0.01, 0.02, 0.03, a, -a, a / 2};
    }
    volatile double sink = 0;
    auto run = [&](Pipeline& p) {
        double t = 0;  // on across rounds: a pose that is not later would skip the filter
        return aurx::test::BestNs(200000, 5, [&](int i) {
            t += kDt;
            sink = sink + p.Process(poses[i & 1023], t).Yaw;
        });
    };
    double plain = run(identity), full = run(shaped);
    std::printf("Pipeline::Process per pose: 1:1 %.1f ns, OneEuro + curves on three angles %.1f ns (%.1fx)\n", plain,
                full, full / plain);
    DriftTable();
    return 0;
}
