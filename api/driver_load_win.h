// The load decision on Windows: reading the key, and loading a driver file,
// exactly as Aurx does in its process-attach notification.
//
//   LoadConfiguredDriver  what Aurx does: both steps.
//   ReadDriverChoice      the key alone; it runs no code of any DLL, so a
//                         tool may call it in its own process.
//   LoadDriverFile        loading one candidate path. It runs the DLL's
//                         start-up code: a tool calls it only in a child
//                         process that it can stop (Aurxconf's probe).
#pragma once
#include <windows.h>

#include "driver_load.h"
#include "runtime.h"

namespace aurx {

// Reads Drivers and this build's file-name value. True when a path was
// formed (verdict->path); otherwise verdict->outcome says why there is none.
bool ReadDriverChoice(LoadVerdict* verdict);

// Loads the driver at path (ANSI). On Loaded, entries holds the module
// (the caller owns that reference) and its entries; otherwise entries is
// left empty. self is the loading Aurx's own module; a tool passes nullptr,
// and then any module that exports SetCentering counts as an Aurx.
void LoadDriverFile(const std::string& path, HMODULE self, DriverEntries* entries, LoadVerdict* verdict);

LoadVerdict LoadConfiguredDriver(HMODULE self, DriverEntries* entries);

}  // namespace aurx
