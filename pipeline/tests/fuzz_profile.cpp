// Any text as a profile: parsing never fails badly; an error leaves the
// profile alone and has a description; a profile that reads is written
// back to text that reads as the same profile, and runs through the
// pipeline giving finite poses for finite ones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pipeline.h"

using namespace aurx::pipeline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Profile p, untouched;
    untouched.games = {5};
    Profile before = untouched;
    ProfileResult r = ParseProfile(text, untouched);
    if (!r.ok()) {
        if (!(untouched == before) || DescribeProfileError(r).empty())
            std::abort();
        return 0;
    }
    p = untouched;
    std::string written = SerializeProfile(p);
    Profile back;
    if (!ParseProfile(written, back).ok() || !(back == p) || SerializeProfile(back) != written)
        std::abort();
    Pipeline pipe(p);
    const HMDData poses[] = {{0.01, -0.02, 0.3, 179.5, -45, 3}, {-0.5, 0.5, 0, -179.5, 89, -170}};
    double t = 0;
    for (int i = 0; i < 8; ++i, t += 0.004) {
        HMDData out = pipe.Process(poses[i % 2], t);
        const double v[] = {out.X, out.Y, out.Z, out.Yaw, out.Pitch, out.Roll};
        for (double x : v)
            if (!std::isfinite(x))
                std::abort();
        if (std::fabs(out.Yaw) > 180 || std::fabs(out.Pitch) > 180 || std::fabs(out.Roll) > 180)
            std::abort();
    }
    (void)MatchProfile({NamedProfile{"Default", p}}, 1, text);
    (void)CheckProfileName(text);
    return 0;
}
