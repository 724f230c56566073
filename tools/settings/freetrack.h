// Aurxconf freetrack: the options and the publisher's decisions, portable so
// they are tested natively.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "aurx.h"

namespace aurx::aurxconf {

struct FreeTrackOptions {
    long rate = 1000;     // reads a second at most; a frame goes out when the pose changed
    long frames = 0;      // reads before stopping; 0 runs until Ctrl+C
    std::string profile;  // forced for the whole run; empty: chosen by game and program
};

// The arguments after "freetrack". On an error, false with the message.
bool ParseFreeTrackOptions(const std::vector<std::string>& args, FreeTrackOptions* options, std::string* error);

// The name of a well-known game by the FreeTrack game number it registers,
// or null for a number not in the short list.
const char* KnownGameName(int32_t gameId);

// "Game registered: FreeSpace2 (FreeTrack game number 13302)." for a known
// number, "Game registered: FreeTrack game number 4711." for another, and
// the line for a cleared registration (0).
std::string GameRegisteredLine(int32_t gameId);

// Aurx returns angles less its centre; the FreeTrack raw fields want them as
// the driver gave them. Follows Aurx's offset from the calls this program
// makes, and undoes it with Aurx's own one correction of 360.
class CentreMirror {
public:
    // The driver's record behind the centred one Aurx returned; remembered
    // as the angles a centring would take.
    HMDData Uncentred(const HMDData& centred);
    // After SetCentering(0) answered 0: the last read's angles are the centre.
    void Centred();

private:
    double offset_[3] = {0, 0, 0};  // Yaw, Pitch, Roll
    double last_[3] = {0, 0, 0};
};

}  // namespace aurx::aurxconf
