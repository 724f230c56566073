#include "shared_block.h"

namespace aurx::udp {

namespace {
constexpr std::uint32_t kSlots = 4;
constexpr auto relaxed = std::memory_order_relaxed;

// One writer: a plain increment of a shared counter.
void Increment(std::atomic<std::uint32_t>& counter)
{
    counter.store(counter.load(relaxed) + 1, relaxed);
}

// Counts one accepted datagram into the window and closes the window once
// it is a whole one long. A window that spans a gap in the stream says
// nothing about its rate.
void CountIntoWindow(SharedBlock& b, std::uint32_t nowMs)
{
    const std::uint32_t count = b.windowCount.load(relaxed);
    const std::uint32_t elapsed = nowMs - b.windowStartMs.load(relaxed);
    if (count == 0 || elapsed >= 2 * kRateWindowMs) {
        if (count != 0)
            b.rateMilli.store(0, relaxed);
        b.windowStartMs.store(nowMs, relaxed);
        b.windowCount.store(1, relaxed);
        return;
    }
    if (elapsed >= kRateWindowMs) {
        // count datagrams came in [start, now): a whole window of them.
        const std::uint64_t milli = std::uint64_t{count} * 1000u * 1000u / elapsed;
        b.rateMilli.store(milli > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(milli), relaxed);
        b.windowStartMs.store(nowMs, relaxed);
        b.windowCount.store(1, relaxed);
        return;
    }
    b.windowCount.store(count + 1, relaxed);
}

// A time the writer stored after the reader took its clock reads as now.
std::uint32_t Since(std::uint32_t atMs, std::uint32_t nowMs)
{
    const std::uint32_t age = nowMs - atMs;
    return age > 0x7FFFFFFFu ? 0 : age;
}

std::uint32_t AgeOf(std::uint32_t count, std::uint32_t atMs, std::uint32_t nowMs)
{
    return count == 0 ? BlockStatus::kNever : Since(atMs, nowMs);
}

}  // namespace

void InitBlock(SharedBlock& b, std::uint32_t processId)
{
    b.version.store(kBlockVersion, relaxed);
    b.size.store(sizeof(SharedBlock), relaxed);
    b.receiverProcess.store(processId, relaxed);
    b.magic.store(kBlockMagic, std::memory_order_release);
}

void SetReceiverState(SharedBlock& b, ReceiverState state, std::uint32_t socketError, std::uint32_t nowMs)
{
    b.socketError.store(socketError, relaxed);
    if (b.state.load(relaxed) != static_cast<std::uint32_t>(state))
        b.stateSinceMs.store(nowMs, relaxed);
    b.state.store(static_cast<std::uint32_t>(state), std::memory_order_release);
}

void CountDatagram(SharedBlock& b, ParsedDatagram d, std::uint32_t nowMs)
{
    switch (d.verdict) {
    case DatagramVerdict::Accepted:
        Increment(b.accepted);
        b.lastFormat.store(static_cast<std::uint32_t>(d.format), relaxed);
        b.lastAcceptedMs.store(nowMs, relaxed);
        CountIntoWindow(b, nowMs);
        return;
    case DatagramVerdict::WrongSize:
        Increment(b.wrongSize);
        break;
    case DatagramVerdict::NotFinite:
        Increment(b.notFinite);
        break;
    case DatagramVerdict::NoOrientation:
        Increment(b.noOrientation);
        break;
    }
    b.lastRejectedMs.store(nowMs, relaxed);
}

void Publish(SharedBlock& b, const HMDData& hmd, bool fresh)
{
    const double fields[6] = {hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll};
    const std::uint32_t next = b.latest.load(relaxed) + 1;
    SharedBlock::Slot& slot = b.slots[next % kSlots];
    // Odd while writing, even after; a slot a killed receiver left odd
    // becomes even again here.
    const std::uint32_t begin = (slot.sequence.load(relaxed) + 1) | 1u;
    slot.sequence.store(begin, relaxed);
    // Orders the odd sequence before the words for any reader that sees a word.
    std::atomic_thread_fence(std::memory_order_release);
    slot.fresh.store(fresh ? 1u : 0u, relaxed);
    for (int i = 0; i < 6; ++i)
        slot.fields[i].store(fields[i], relaxed);
    slot.sequence.store(begin + 1, std::memory_order_release);
    b.latest.store(next, std::memory_order_release);
}

bool IsKnown(const SharedBlock& b)
{
    return detail::Known(b);
}

std::uint32_t BlockStatus::QuietMs() const
{
    std::uint32_t quiet = acceptedAgeMs < rejectedAgeMs ? acceptedAgeMs : rejectedAgeMs;
    if (state == ReceiverState::Receiving && stateAgeMs < quiet)
        quiet = stateAgeMs;
    return quiet;
}

bool ReadStatus(const SharedBlock& b, std::uint32_t nowMs, BlockStatus* s)
{
    if (!detail::Known(b))
        return false;
    s->state = static_cast<ReceiverState>(b.state.load(std::memory_order_acquire));
    s->receiverProcess = b.receiverProcess.load(relaxed);
    s->socketError = b.socketError.load(relaxed);
    s->accepted = b.accepted.load(relaxed);
    s->wrongSize = b.wrongSize.load(relaxed);
    s->notFinite = b.notFinite.load(relaxed);
    s->noOrientation = b.noOrientation.load(relaxed);
    s->lastFormat = StoredDatagramFormat(b.lastFormat.load(relaxed));
    s->acceptedAgeMs = AgeOf(s->accepted, b.lastAcceptedMs.load(relaxed), nowMs);
    s->rejectedAgeMs = AgeOf(s->Rejected(), b.lastRejectedMs.load(relaxed), nowMs);
    s->stateAgeMs = Since(b.stateSinceMs.load(relaxed), nowMs);
    // The rate of a window that ended long ago is not the rate now.
    const bool flowing = s->acceptedAgeMs < 2 * kRateWindowMs;
    s->posesPerSecond = flowing ? b.rateMilli.load(relaxed) / 1000.0 : 0.0;
    return true;
}

}  // namespace aurx::udp
