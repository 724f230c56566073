// The Windows side of the Udp driver: the shared block, the receiver's
// thread and the socket. Separate from the exports so that Aurxconf can
// open the block and the port the same way.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <string>

#include "shared_mapping.h"
#include "udp_settings.h"
#include "shared_block.h"

namespace aurx::udp {

// The session's block for these settings, created when missing and mapped
// read-write into *mapping, which closes it; null when it cannot be made or
// is too small for this build.
SharedBlock* OpenBlock(const Settings& s, aurx::win32::SharedMapping* mapping, bool create);

// A UDP socket bound for exclusive use to the settings' address and port,
// or INVALID_SOCKET with the Winsock error in *error.
SOCKET BindReceiver(const Settings& s, int* error);

// What one process runs: waits to become the receiver (the holder of the
// session's mutex), then binds and receives until stop is set, or until
// the settings differ from values. Runs on a thread of its own; every
// handle stays valid until it returns.
struct ReceiverContext {
    Settings values;
    SharedBlock* block;
    HANDLE mutex;  // the receiver's mutex of these settings
    HANDLE stop;   // manual-reset; set to end the thread
    // Optional: set when the registry values may have changed; then
    // differ(values) says whether they did (and arms changed again).
    HANDLE changed = nullptr;
    bool (*differ)(const Settings& values) = nullptr;
};
enum class ReceiverEnd {
    Stopped,
    SettingsChanged,
};
ReceiverEnd RunReceiver(const ReceiverContext& c);

}  // namespace aurx::udp
