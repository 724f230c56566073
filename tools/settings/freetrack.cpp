#include "freetrack.h"

#include <cstdlib>

namespace aurxconf {

namespace {

bool Number(const std::string& text, long low, long high, long* value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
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
        const bool rate = a == "--rate", frames = a == "--frames";
        if (!rate && !frames) {
            *error = "freetrack takes only --rate HZ and --frames N, not \"" + a + "\".";
            return false;
        }
        if (i + 1 == args.size()) {
            *error = rate ? "--rate needs frames a second, for example: freetrack --rate 120"
                          : "--frames needs a number of frames, for example: freetrack --frames 500";
            return false;
        }
        const std::string& n = args[++i];
        if (rate && !Number(n, 1, 1000, &options->rate)) {
            *error = "--rate needs a whole number from 1 to 1000, not \"" + n + "\"";
            return false;
        }
        if (frames && !Number(n, 1, 100000000, &options->frames)) {
            *error = "--frames needs a whole number from 1 to 100000000, not \"" + n + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace aurxconf
