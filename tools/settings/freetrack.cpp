/*
 * Parses the freetrack options and turns centred angles back into the driver's own. Parsing stops
 * at the first error with a message. The mirror depends on call order: each read passes through
 * Uncentred, and Centred follows a successful centring before the next read is converted.
 */
#include "freetrack.h"

#include <cstdlib>

namespace aurx::aurxconf {

namespace {

bool Number(const std::string& text, long low, long high, long* value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // An empty text needs its own test, since strtol also stops at the terminator there. Numbers
    // too large for long come back as its limits, which the callers' bounds reject.
    if (text.empty() || *end != '\0' || n < low || n > high)
        return false;
    *value = n;
    return true;
}

}  // namespace

bool ParseFreeTrackOptions(const std::vector<std::string>& args, FreeTrackOptions* options, std::string* error)
{
    *options = FreeTrackOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool rate = a == "--rate", frames = a == "--frames", profile = a == "--profile";
        if (!rate && !frames && !profile) {
            *error = "freetrack takes only --rate HZ, --frames N and --profile NAME, not \"" + a + "\".";
            return false;
        }
        if (i + 1 == args.size()) {
            *error = rate     ? "--rate needs reads a second, for example: freetrack --rate 250"
                     : frames ? "--frames needs a number of reads, for example: freetrack --frames 500"
                              : "--profile needs a profile's name, for example: freetrack --profile Default";
            return false;
        }
        // The next argument is the value whatever it looks like; a repeated option overrides the
        // earlier one.
        const std::string& n = args[++i];
        if (rate && !Number(n, 1, 1000, &options->rate)) {
            *error = "--rate needs a whole number from 1 to 1000, not \"" + n + "\"";
            return false;
        }
        if (frames && !Number(n, 1, 100000000, &options->frames)) {
            *error = "--frames needs a whole number from 1 to 100000000, not \"" + n + "\"";
            return false;
        }
        if (profile) {
            if (n.empty()) {
                *error = "--profile needs a profile's name, not an empty one";
                return false;
            }
            options->profile = n;
        }
    }
    return true;
}

namespace {

// Aurx's re-centring of one angle, the same one correction.
double Wrap(double v)
{
    // One correction is enough for the sum of two angles within 180 either way.
    if (v < -180.0)
        return v + 360.0;
    if (v > 180.0)
        return v - 360.0;
    return v;
}

}  // namespace

// With a centre of 170, a driver yaw of -170 arrives as 20; 20 + 170 = 190 wraps back to -170. The
// position stays as it came.
HMDData CentreMirror::Uncentred(const HMDData& centred)
{
    HMDData raw = centred;
    double* const angles[] = {&raw.Yaw, &raw.Pitch, &raw.Roll};
    for (int i = 0; i < 3; ++i) {
        *angles[i] = Wrap(*angles[i] + offset_[i]);
        last_[i] = *angles[i];
    }
    return raw;
}

// Before any read the remembered angles are 0, so the offset stays 0.
void CentreMirror::Centred()
{
    for (int i = 0; i < 3; ++i)
        offset_[i] = last_[i];
}

}  // namespace aurx::aurxconf
