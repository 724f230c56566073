#include "receiver_status_win.h"

#include <windows.h>

#include <string>

namespace aurx::udp {

std::uint32_t ReceiverClockMs()
{
    return static_cast<std::uint32_t>(GetTickCount64());
}

StatusSource ReadReceiverStatus(const Settings& s, BlockStatus* status)
{
    const std::string name = BlockName(s);
    const std::wstring wide(name.begin(), name.end());  // ASCII by construction
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, wide.c_str());
    if (!mapping)
        return StatusSource::NoBlock;
    // A smaller block, of an older build, cannot be mapped at this size.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(SharedBlock));
    StatusSource source = StatusSource::OtherBuild;
    if (view) {
        const auto& block = *static_cast<const SharedBlock*>(view);
        if (ReadStatus(block, ReceiverClockMs(), status))
            source = StatusSource::Block;
        else if (!block.magic.load(std::memory_order_acquire))
            source = StatusSource::NoBlock;  // made, but no receiver has started in it yet
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return source;
}

}  // namespace aurx::udp
