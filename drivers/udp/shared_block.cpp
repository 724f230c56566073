#include "shared_block.h"

#include <cstring>

namespace aurx::udp {

namespace {
constexpr std::uint32_t kSlots = 4;
constexpr int kReadTries = 64;
constexpr auto relaxed = std::memory_order_relaxed;

inline double Field(const SharedBlock::Slot& slot, int i)
{
    const std::uint64_t w = slot.Words[i].load(relaxed);
    double d;
    std::memcpy(&d, &w, sizeof d);
    return d;
}

inline bool Known(const SharedBlock& b)
{
    return b.Magic.load(std::memory_order_acquire) == kBlockMagic && b.Version.load(relaxed) == kBlockVersion &&
           b.Size.load(relaxed) == sizeof(SharedBlock);
}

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
    std::uint64_t words[6];
    std::memcpy(words, fields, sizeof words);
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
        slot.Words[i].store(words[i], relaxed);
    slot.Sequence.store(begin + 1, std::memory_order_release);
    b.Latest.store(next, std::memory_order_release);
}

bool IsKnown(const SharedBlock& b)
{
    return Known(b);
}

BlockRead ReadPose(const SharedBlock& b, HMDData* hmd)
{
    if (!Known(b))
        return BlockRead::Unknown;
    for (int tries = 0; tries < kReadTries; ++tries) {
        const SharedBlock::Slot& slot = b.Slots[b.Latest.load(std::memory_order_acquire) % kSlots];
        const std::uint32_t before = slot.Sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        const std::uint32_t fresh = slot.Fresh.load(relaxed);
        // Straight into the record, one 8-byte store per field.
        hmd->X = Field(slot, 0);
        hmd->Y = Field(slot, 1);
        hmd->Z = Field(slot, 2);
        hmd->Yaw = Field(slot, 3);
        hmd->Pitch = Field(slot, 4);
        hmd->Roll = Field(slot, 5);
        // Orders the loads above before the second look at the sequence.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.Sequence.load(relaxed) != before)
            continue;
        return fresh == 1u ? BlockRead::Fresh : BlockRead::Stale;
    }
    return BlockRead::Busy;
}

bool ReadStatus(const SharedBlock& b, BlockStatus* s)
{
    if (!Known(b))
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
