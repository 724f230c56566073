#include "receiver_status_win.h"

#include <windows.h>

#include <string>

#include "shared_mapping.h"

namespace aurx::udp {

std::uint32_t ReceiverClockMs()
{
    return static_cast<std::uint32_t>(GetTickCount64());
}

StatusSource ReadReceiverStatus(const Settings& s, BlockStatus* status)
{
    const std::string name = BlockName(s);
    const std::wstring wide(name.begin(), name.end());  // ASCII by construction
    aurx::win32::SharedMapping mapping;
    const DWORD opened = mapping.Open(wide.c_str(), sizeof(SharedBlock), aurx::win32::SharedMapping::Access::Read);
    if (opened == ERROR_FILE_NOT_FOUND)
        return StatusSource::NoBlock;
    // A smaller block, of an older build, cannot be mapped at this size.
    if (!mapping)
        return StatusSource::OtherBuild;
    const auto& block = *mapping.As<const SharedBlock>();
    if (ReadStatus(block, ReceiverClockMs(), status))
        return StatusSource::Block;
    if (!block.magic.load(std::memory_order_acquire))
        return StatusSource::NoBlock;  // made, but no receiver has started in it yet
    return StatusSource::OtherBuild;
}

}  // namespace aurx::udp
