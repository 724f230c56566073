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
    const std::uint32_t count = b.WindowCount.load(relaxed);
    const std::uint32_t elapsed = nowMs - b.WindowStartMs.load(relaxed);
    if (count == 0 || elapsed >= 2 * kRateWindowMs) {
        if (count != 0)
            b.RateMilli.store(0, relaxed);
        b.WindowStartMs.store(nowMs, relaxed);
        b.WindowCount.store(1, relaxed);
        return;
    }
    if (elapsed >= kRateWindowMs) {
        // count datagrams came in [start, now): a whole window of them.
        const std::uint64_t milli = std::uint64_t{count} * 1000u * 1000u / elapsed;
        b.RateMilli.store(milli > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(milli), relaxed);
        b.WindowStartMs.store(nowMs, relaxed);
        b.WindowCount.store(1, relaxed);
        return;
    }
    b.WindowCount.store(count + 1, relaxed);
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
    b.Version.store(kBlockVersion, relaxed);
    b.Size.store(sizeof(SharedBlock), relaxed);
    b.ReceiverProcess.store(processId, relaxed);
    b.Magic.store(kBlockMagic, std::memory_order_release);
}

void SetReceiverState(SharedBlock& b, ReceiverState state, std::uint32_t socketError, std::uint32_t nowMs)
{
    b.SocketError.store(socketError, relaxed);
    if (b.State.load(relaxed) != static_cast<std::uint32_t>(state))
        b.StateSinceMs.store(nowMs, relaxed);
    b.State.store(static_cast<std::uint32_t>(state), std::memory_order_release);
}

void CountDatagram(SharedBlock& b, ParsedDatagram d, std::uint32_t nowMs)
{
    switch (d.Verdict) {
    case DatagramVerdict::Accepted:
        Increment(b.Accepted);
        b.LastFormat.store(static_cast<std::uint32_t>(d.Format), relaxed);
        b.LastAcceptedMs.store(nowMs, relaxed);
        CountIntoWindow(b, nowMs);
        return;
    case DatagramVerdict::WrongSize:
        Increment(b.WrongSize);
        break;
    case DatagramVerdict::NotFinite:
        Increment(b.NotFinite);
        break;
    case DatagramVerdict::NoOrientation:
        Increment(b.NoOrientation);
        break;
    }
    b.LastRejectedMs.store(nowMs, relaxed);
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

std::uint32_t BlockStatus::QuietMs() const
{
    std::uint32_t quiet = AcceptedAgeMs < RejectedAgeMs ? AcceptedAgeMs : RejectedAgeMs;
    if (State == ReceiverState::Receiving && StateAgeMs < quiet)
        quiet = StateAgeMs;
    return quiet;
}

bool ReadStatus(const SharedBlock& b, std::uint32_t nowMs, BlockStatus* s)
{
    if (!detail::Known(b))
        return false;
    s->State = static_cast<ReceiverState>(b.State.load(std::memory_order_acquire));
    s->ReceiverProcess = b.ReceiverProcess.load(relaxed);
    s->SocketError = b.SocketError.load(relaxed);
    s->Accepted = b.Accepted.load(relaxed);
    s->WrongSize = b.WrongSize.load(relaxed);
    s->NotFinite = b.NotFinite.load(relaxed);
    s->NoOrientation = b.NoOrientation.load(relaxed);
    const std::uint32_t format = b.LastFormat.load(relaxed);
    s->LastFormat = format <= static_cast<std::uint32_t>(DatagramFormat::FreePie) ? static_cast<DatagramFormat>(format)
                                                                                  : DatagramFormat::None;
    s->AcceptedAgeMs = AgeOf(s->Accepted, b.LastAcceptedMs.load(relaxed), nowMs);
    s->RejectedAgeMs = AgeOf(s->Rejected(), b.LastRejectedMs.load(relaxed), nowMs);
    s->StateAgeMs = Since(b.StateSinceMs.load(relaxed), nowMs);
    // The rate of a window that ended long ago is not the rate now.
    const bool flowing = s->AcceptedAgeMs < 2 * kRateWindowMs;
    s->PosesPerSecond = flowing ? b.RateMilli.load(relaxed) / 1000.0 : 0.0;
    return true;
}

}  // namespace aurx::udp
