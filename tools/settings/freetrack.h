// Aurxconf freetrack: the options, portable so they are tested natively.
#pragma once
#include <string>
#include <vector>

namespace aurxconf {

struct FreeTrackOptions {
    long rate = 250;  // frames a second
    long frames = 0;  // 0 runs until Ctrl+C
};

// The arguments after "freetrack". On an error, false with the message.
bool ParseFreeTrackOptions(const std::vector<std::string>& args, FreeTrackOptions* options, std::string* error);

}  // namespace aurxconf
