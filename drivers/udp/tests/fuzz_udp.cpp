// Input from outside: datagrams from the network (both formats, told apart
// by their size), and the shared block,
// which any process of the session can write. Neither may crash, hang or
// give a reader a value it did not publish as a whole.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "datagram.h"
#include "shared_block.h"

using namespace aurx::udp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double pose[6];
    if (ParseDatagram(data, size, pose).verdict == DatagramVerdict::Accepted) {
        HMDData h;
        aurx::opentrack::ToHmd(pose, &h);
        for (double a : {h.Yaw, h.Pitch, h.Roll})
            if (!(a >= -180.0 && a <= 180.0))
                __builtin_trap();
    }
    alignas(64) static unsigned char memory[sizeof(SharedBlock)];
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory, data, size < sizeof memory ? size : sizeof memory);
    const SharedBlock& b = *reinterpret_cast<const SharedBlock*>(memory);
    HMDData h;
    ReadPose(b, &h);
    BlockStatus s;
    if (ReadStatus(b, size > 4 ? data[4] * 1000u : 0u, &s))
        s.QuietMs();
    return 0;
}
