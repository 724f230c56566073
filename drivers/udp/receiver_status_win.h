// What the session's Udp receiver is doing, for programs that show it (the
// window, Aurxconf status): read from the shared block, read-only, without
// loading the driver or touching its port.
#pragma once
#include <cstdint>
#include <string>

#include "shared_block.h"
#include "udp_settings_win.h"

namespace aurx::udp {

enum class StatusSource {
    Block,       // status holds what the block says
    NoBlock,     // no process of this session has read through Udp on these settings
    OtherBuild,  // a block of another Aurivex version: its programs and this one do not share poses
};

// The clock of the block's times: milliseconds since the machine started,
// wrapping, the same in every process.
std::uint32_t ReceiverClockMs();

// The block for these settings.
StatusSource ReadReceiverStatus(const Settings& s, BlockStatus* status);

struct ReceiverReading {
    SettingsReading settings;  // the registry values; the block is read only when they are Ok()
    StatusSource source = StatusSource::NoBlock;
    BlockStatus status = {};  // for StatusSource::Block
};

// The registry values as the driver reads them, then their block.
ReceiverReading ReadReceiverStatus();

// The Aurivex program whose receiver has a port bound, whatever its
// address: while a changed UdpPort or UdpAddress is being taken up, the
// port may still be held by a program of the session on the earlier one.
struct PortHolder {
    std::uint32_t process = 0;
    std::uint32_t address = 0;  // host byte order
    std::string program;        // its file name, UTF-8
};
bool FindPortHolder(std::uint16_t port, PortHolder* holder);

}  // namespace aurx::udp
