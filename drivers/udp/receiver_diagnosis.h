// What the session's Udp receiver says about the tracker, for the programs
// that show it (Aurxconf status, the window's status line): one verdict on
// a reading of the shared block, and the formats' words both use. Portable.
#pragma once
#include <cstdint>
#include <string>

#include "shared_block.h"
#include "udp_settings.h"

namespace aurx::udp {

// Nothing for this long means nothing is sent here.
constexpr std::uint32_t kQuietMs = 2000;

enum class ReceiverVerdict {
    NoReceiver,  // none runs on these values, or it has not begun
    PortHeld,    // another program holds the port; the receiver tries again
    NoSocket,    // no socket could be opened; the receiver tries again
    Receiving,   // poses arrive
    Unreadable,  // datagrams arrive, but none Udp can read
    Quiet,       // nothing at all has arrived for kQuietMs
    Listening,   // bound moments ago, nothing yet
};
ReceiverVerdict Diagnose(const BlockStatus& s);

// The sizes of every format, joined: "48 nor 50" with " nor ".
std::string DatagramSizesText(const char* joiner);
// The tracker outputs Udp reads, joined with " or "; with their sizes and
// needs: opentrack's "UDP over network" (48 bytes) or FreePIE's IMU
// datagrams (50 bytes, with orientation).
std::string DatagramOutputsText(bool withSizes);

// What a program that reads through Udp says when UdpPort or UdpAddress
// changed while it runs (its Udp takes the new values up at once); usable:
// the values give a device.
std::string SettingsTakenUpText(bool usable, const Settings& values);

}  // namespace aurx::udp
