#include "shared_block.h"

namespace aurx::udp {

namespace {
constexpr std::uint32_t kSlots = 4;
constexpr auto relaxed = std::memory_order_relaxed;

}  // namespace

void InitBlock(SharedBlock& b, std::uint32_t processId)
{
    b.Version.store(kBlockVersion, relaxed);
    b.Size.store(sizeof(SharedBlock), relaxed);
    b.ReceiverProcess.store(processId, relaxed);
    b.Magic.store(kBlockMagic, std::memory_order_release);
}

void SetReceiverState(SharedBlock& b, ReceiverState state, std::uint32_t socketError)
{
    b.SocketError.store(socketError, relaxed);
    b.State.store(static_cast<std::uint32_t>(state), std::memory_order_release);
}

void CountDatagram(SharedBlock& b, DatagramVerdict verdict)
{
    std::atomic<std::uint32_t>& counter = verdict == DatagramVerdict::Accepted    ? b.Accepted
                                          : verdict == DatagramVerdict::WrongSize ? b.WrongSize
                                                                                  : b.NotFinite;
    counter.store(counter.load(relaxed) + 1, relaxed);  // one writer
}

void Publish(SharedBlock& b, const HMDData& hmd, bool fresh)
{
    const double fields[6] = {hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll};
    const std::uint32_t next = b.Latest.load(relaxed) + 1;
    SharedBlock::Slot& slot = b.Slots[next % kSlots];
    // Odd while writing, even after; a slot a killed receiver left odd
    // becomes even again here.
    const std::uint32_t begin = (slot.Sequence.load(relaxed) + 1) | 1u;
    slot.Sequence.store(begin, relaxed);
    // Orders the odd sequence before the words for any reader that sees a word.
    std::atomic_thread_fence(std::memory_order_release);
    slot.Fresh.store(fresh ? 1u : 0u, relaxed);
    for (int i = 0; i < 6; ++i)
        slot.Fields[i].store(fields[i], relaxed);
    slot.Sequence.store(begin + 1, std::memory_order_release);
    b.Latest.store(next, std::memory_order_release);
}

bool IsKnown(const SharedBlock& b)
{
    return detail::Known(b);
}

bool ReadStatus(const SharedBlock& b, BlockStatus* s)
{
    if (!detail::Known(b))
        return false;
    s->State = static_cast<ReceiverState>(b.State.load(std::memory_order_acquire));
    s->ReceiverProcess = b.ReceiverProcess.load(relaxed);
    s->SocketError = b.SocketError.load(relaxed);
    s->Accepted = b.Accepted.load(relaxed);
    s->WrongSize = b.WrongSize.load(relaxed);
    s->NotFinite = b.NotFinite.load(relaxed);
    return true;
}

}  // namespace aurx::udp
