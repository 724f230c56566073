// Aurxconf steamvr: registers Aurivex's SteamVR driver in the user's
// openvrpaths.vrpath, takes it out, and tells how SteamVR and the driver stand.
#pragma once
#include "cli.h"

namespace aurx::aurxconf {

// Exit codes: 0 done (or nothing to do; status: SteamVR is installed and the
// driver registered), 1 a write failed (status: something is missing),
// 2 refused: no such driver folder, SteamVR not set up, a damaged file.
extern const CommandInfo kSteamVRCommand;

}  // namespace aurx::aurxconf
