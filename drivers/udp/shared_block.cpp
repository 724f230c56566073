#include "shared_block.h"

#include <cstring>

namespace aurx::udp {

namespace {
constexpr std::uint32_t kSlots = 4;
constexpr int kReadTries = 64;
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
    std::uint32_t words[12];
    std::memcpy(words, &hmd, sizeof words);
    const std::uint32_t next = b.Latest.load(relaxed) + 1;
    SharedBlock::Slot& slot = b.Slots[next % kSlots];
    const std::uint32_t seq = slot.Sequence.load(relaxed);
    slot.Sequence.store(seq + 1, relaxed);
    // Orders the odd sequence before the words for any reader that sees a word.
    std::atomic_thread_fence(std::memory_order_release);
    slot.Fresh.store(fresh ? 1u : 0u, relaxed);
    for (int i = 0; i < 12; ++i)
        slot.Words[i].store(words[i], relaxed);
    slot.Sequence.store(seq + 2, std::memory_order_release);
    b.Latest.store(next, std::memory_order_release);
}

bool IsKnown(const SharedBlock& b)
{
    return b.Magic.load(std::memory_order_acquire) == kBlockMagic && b.Version.load(relaxed) == kBlockVersion &&
           b.Size.load(relaxed) == sizeof(SharedBlock);
}

BlockRead ReadPose(const SharedBlock& b, HMDData* hmd)
{
    if (!IsKnown(b))
        return BlockRead::Unknown;
    std::uint32_t words[12];
    for (int tries = 0; tries < kReadTries; ++tries) {
        const SharedBlock::Slot& slot = b.Slots[b.Latest.load(std::memory_order_acquire) % kSlots];
        const std::uint32_t before = slot.Sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        const std::uint32_t fresh = slot.Fresh.load(relaxed);
        for (int i = 0; i < 12; ++i)
            words[i] = slot.Words[i].load(relaxed);
        // Orders the loads above before the second look at the sequence.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.Sequence.load(relaxed) != before)
            continue;
        if (fresh != 1u)
            return BlockRead::Stale;
        std::memcpy(hmd, words, sizeof words);
        return BlockRead::Fresh;
    }
    return BlockRead::Busy;
}

bool ReadStatus(const SharedBlock& b, BlockStatus* s)
{
    if (!IsKnown(b))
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
