/*
 * Parses the freetrack command's options, words the message for a registered game and turns
 * centred head angles back into raw ones. CentreMirror keeps its own copy of the centring offsets:
 * Uncentred adds them to a pose and remembers the outcome, and Centred makes those remembered
 * angles the new offsets. Centred therefore relies on an Uncentred call for the pose that was
 * centred.
 */
#include "freetrack.h"

#include <cstdlib>

namespace aurx::aurxconf {

namespace {

bool Number(const std::string& text, long low, long high, long* value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // strtol leaves end on the terminator for an empty text, hence the separate test. "12x" stops
    // at the x and is refused; a number too big for long comes back as the largest long and fails
    // the range test.
    if (text.empty() || *end != '\0' || n < low || n > high)
        return false;
    *value = n;
    return true;
}

}  // namespace

bool ParseFreeTrackOptions(const std::vector<std::string>& args, FreeTrackOptions* options, std::string* error)
{
    *options = FreeTrackOptions();
    // A repeated option overrides the earlier one. On an error, options may already hold values
    // from the arguments before it.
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
        // Takes the next argument as the value whatever it looks like, so "--rate --frames" fails
        // as a bad number.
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
    // One turn is enough for the sum of two angles within 180 degrees: 190 becomes -170, while
    // exactly 180 stays.
    if (v < -180.0)
        return v + 360.0;
    if (v > 180.0)
        return v - 360.0;
    return v;
}

}  // namespace

namespace {

// A few games head-tracking players run most, by the number each registers
// (the game ids of the TrackIR interface, which FreeTrack games pass on).
// The numbers and names are those of opentrack's published list of
// supported games (settings/facetracknoir supported games.csv, its
// INTERNATIONAL_ID column); any other game is named by its number.
// clang-format off
const struct {
    int32_t id;
    const char* name;
} kKnownGames[] = {
    {1001, "IL-2 Forgotten Battles ACE Pacific Fighters"},
    {1006, "DCS"},
    {1008, "IL-2 Sturmovik: Battle of Stalingrad"},
    {1877, "Wings of Prey"},
    {1901, "Falcon BMS"},
    {2305, "Flight Simulator X"},
    {2826, "Project CARS 2"},
    {3450, "Star Citizen"},
    {3475, "Elite: Dangerous"},
    {3852, "FSX Steam Edition"},
    {3905, "RaceRoom Racing Experience"},
    {4525, "Beamng.drive"},
    {5525, "Squad"},
    {7402, "rFactor2"},
    {7503, "ArmA 3"},
    {7701, "X-Plane"},
    {8135, "DayZ"},
    {8140, "Assetto Corsa Competizione"},
    {8150, "MS Flight Simulator 2020"},
    {8155, "Escape from Tarkov"},
    {11401, "Rise of Flight"},
    {12901, "Flight Gear"},
    {13302, "FreeSpace2"},
    {13602, "Euro Truck Simulator"},
    {13603, "American Truck Simulator"},
    {14101, "iRacing"},
    {20440, "Prepar3D"},
};
// clang-format on

}  // namespace

const char* KnownGameName(int32_t gameId)
{
    for (const auto& game : kKnownGames)
        if (game.id == gameId)
            return game.name;
    return nullptr;
}

std::string GameRegisteredLine(int32_t gameId)
{
    // 0 stands for no game, so it is never looked up.
    if (gameId == 0)
        return "Game registration cleared.";
    const std::string number = "FreeTrack game number " + std::to_string(gameId);
    const char* name = KnownGameName(gameId);
    // 1006 gives "Game registered: DCS (FreeTrack game number 1006)."; an unlisted 42 gives only
    // the number.
    return "Game registered: " + (name ? std::string(name) + " (" + number + ")" : number) + ".";
}

HMDData CentreMirror::Uncentred(const HMDData& centred)
{
    HMDData raw = centred;
    double* const angles[] = {&raw.Yaw, &raw.Pitch, &raw.Roll};
    for (int i = 0; i < 3; ++i) {
        *angles[i] = Wrap(*angles[i] + offset_[i]);
        // Keeps the raw angle, not the centred one, because offsets are measured from the raw
        // pose.
        last_[i] = *angles[i];
    }
    return raw;
}

void CentreMirror::Centred()
{
    // With a last raw yaw of 30, a centred yaw of 0 reads as 30 from now on.
    for (int i = 0; i < 3; ++i)
        offset_[i] = last_[i];
}

}  // namespace aurx::aurxconf
