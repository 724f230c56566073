// Aurxconf freetrack: publishes the HMD pose to games through the FreeTrack
// interface; and the line Aurxconf status gives about it.
#pragma once
#include <string>

#include "cli.h"

namespace aurx::aurxconf {

// The freetrack command (main_win.cpp lists it), which the prefix's service
// runs too.
extern const CommandInfo kFreeTrackCommand;

// Ends a running publisher after its frame, as Ctrl+C does: the stop of
// the prefix's service, which has no console.
void StopFreeTrack();

// Which client library games would load and whether a publisher runs.
std::string FreeTrackStatusLine();

}  // namespace aurx::aurxconf
