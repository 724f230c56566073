// The block through which the one receiving process hands the latest pose
// to every Udp instance of the logon session, itself included.
//
// A versioned header, then a ring of four slots written by one writer (the
// receiver's thread) under a sequence number each, read by anyone: the
// discipline of Orbsense's SampleRing, laid out with fixed-width fields so
// x64 and x86 processes share one block. A reader that finds a magic,
// version or size it does not know treats the block as no device; it never
// waits for the writer and gives up after a bounded number of tries, so a
// damaged block cannot hang a read. A read is never older than what an
// earlier read of the same thread returned. Portable: the Windows binding
// maps the block, the tests and the fuzz target use plain memory.
//
// Version 2 added the counters after the slots and left everything of
// version 1 where it was. An older build and this one can meet on one
// machine (a program still running from before an update): whichever
// receives writes its own version and size into the header, and readers of
// the other build then see a block they do not know, so no device rather
// than a misread. A reader caught between its header check and its copy at
// the hand-over still reads a whole pose, since the slots are the same in
// both. The block is always at least a page, so a view of this size of an
// older, smaller block stays inside it (where the system refuses such a
// view, the instance has no device).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__i386__) || defined(_M_IX86)
#include <emmintrin.h>  // SSE2, which the x86 builds require
#endif

#include "aurx.h"
#include "datagram.h"

namespace aurx::udp {

constexpr std::uint32_t kBlockMagic = 0x42555841;  // "AXUB"
constexpr std::uint32_t kBlockVersion = 2;
// Datagrams per second are counted over windows of this length.
constexpr std::uint32_t kRateWindowMs = 1000;

// What the receiver is doing, for Aurxconf status.
enum class ReceiverState : std::uint32_t {
    None = 0,       // no receiver since the block was made, or it left
    Receiving = 1,  // bound to the port
    PortInUse = 2,  // the port is held by another program; retried
    NoSocket = 3,   // Winsock or the socket itself failed; retried
};

struct SharedBlock {
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> sequence;
        std::atomic<std::uint32_t> fresh;  // 1: newest valid datagram at most 500 ms old
        // The HMDData record's six doubles: whole 8-byte loads and stores,
        // so a reader's copy forwards to the caller's 8-byte loads.
        std::atomic<double> fields[6];
    };
    std::atomic<std::uint32_t> magic;  // written last by InitBlock
    std::atomic<std::uint32_t> version;
    std::atomic<std::uint32_t> size;
    std::atomic<std::uint32_t> receiverProcess;                 // process id
    std::atomic<std::uint32_t> state;                           // ReceiverState
    std::atomic<std::uint32_t> socketError;                     // of the last failed bind, else 0
    std::atomic<std::uint32_t> latest;                          // count of publications; slot latest % 4
    std::atomic<std::uint32_t> accepted, wrongSize, notFinite;  // datagrams, wrapping
    Slot slots[4];
    // Version 2. Times are the receiver's millisecond clock, which every
    // process of the machine shares (GetTickCount), wrapping.
    std::atomic<std::uint32_t> noOrientation;   // FreePIE datagrams without orientation
    std::atomic<std::uint32_t> lastFormat;      // DatagramFormat of the newest accepted datagram
    std::atomic<std::uint32_t> lastAcceptedMs;  // valid once Accepted is not 0
    std::atomic<std::uint32_t> lastRejectedMs;  // valid once a drop counter is not 0
    std::atomic<std::uint32_t> stateSinceMs;    // when State last changed
    std::atomic<std::uint32_t> rateMilli;       // accepted per 1000 s over the last whole window, 0 after a gap
    std::atomic<std::uint32_t> windowStartMs;   // the writer's own: the window being counted
    std::atomic<std::uint32_t> windowCount;
};
static_assert(sizeof(SharedBlock) == 384, "the layout is shared by every build");
static_assert(offsetof(SharedBlock, slots) == 64, "version 1's slots stay where they were");

// Writer side, by the receiver only.
void InitBlock(SharedBlock& b, std::uint32_t processId);
void SetReceiverState(SharedBlock& b, ReceiverState state, std::uint32_t socketError, std::uint32_t nowMs);
void CountDatagram(SharedBlock& b, ParsedDatagram datagram, std::uint32_t nowMs);
void Publish(SharedBlock& b, const HMDData& hmd, bool fresh);

enum class BlockRead {
    Fresh,    // hmd holds the pose
    Stale,    // no datagram yet, or none for 500 ms
    Unknown,  // a block this build does not know, or not yet initialised
    Busy,     // the writer kept overtaking the reader
};

bool IsKnown(const SharedBlock& b);

// The read, inline: it is all the work of every GetHMDData.
namespace detail {

constexpr int kReadTries = 64;

inline bool Known(const SharedBlock& b)
{
    return b.magic.load(std::memory_order_acquire) == kBlockMagic &&
           b.version.load(std::memory_order_relaxed) == kBlockVersion &&
           b.size.load(std::memory_order_relaxed) == sizeof(SharedBlock);
}

// One field from the slot into the record, as one 8-byte load and one
// 8-byte store. x86 compilers move an atomic double through two 4-byte
// halves, which the caller's 8-byte reads of the record then wait for; an
// aligned SSE2 movq is the same single atomic load, and stores whole.
inline void CopyField(const SharedBlock::Slot& slot, int i, double* to)
{
#if defined(__i386__) || defined(_M_IX86)
    static_assert(alignof(std::atomic<double>) == 8, "one aligned quadword");
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&slot.fields[i])));
#else
    *to = slot.fields[i].load(std::memory_order_relaxed);
#endif
}

}  // namespace detail

// Any process; hmd holds the pose only for Fresh (it is written while
// reading, and is whatever the last try left otherwise).
inline BlockRead ReadPose(const SharedBlock& b, HMDData* hmd)
{
    if (!detail::Known(b))
        return BlockRead::Unknown;
    for (int tries = 0; tries < detail::kReadTries; ++tries) {
        const std::uint32_t latest = b.latest.load(std::memory_order_acquire);
        const SharedBlock::Slot& slot = b.slots[latest % 4];
        const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        const std::uint32_t fresh = slot.fresh.load(std::memory_order_relaxed);
        // Straight into the record, one 8-byte store per field.
        detail::CopyField(slot, 0, &hmd->X);
        detail::CopyField(slot, 1, &hmd->Y);
        detail::CopyField(slot, 2, &hmd->Z);
        detail::CopyField(slot, 3, &hmd->Yaw);
        detail::CopyField(slot, 4, &hmd->Pitch);
        detail::CopyField(slot, 5, &hmd->Roll);
        // Orders the loads above before the second looks at the sequence
        // and at latest.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.sequence.load(std::memory_order_relaxed) != before)
            continue;
        // A reader held up for three publications may have copied the
        // slot's next publication, whole but not yet named by latest; the
        // next read would then go back to the one latest names.
        if (b.latest.load(std::memory_order_relaxed) - latest >= 3)
            continue;
        return fresh == 1u ? BlockRead::Fresh : BlockRead::Stale;
    }
    return BlockRead::Busy;
}

// What a status reader learns from the block, at the reader's clock.
struct BlockStatus {
    static constexpr std::uint32_t kNever = 0xFFFFFFFFu;
    ReceiverState state;
    std::uint32_t receiverProcess, socketError;
    std::uint32_t accepted, wrongSize, notFinite, noOrientation;  // datagrams, wrapping
    DatagramFormat lastFormat;  // of the newest accepted datagram; None before the first
    // Milliseconds since then, or kNever.
    std::uint32_t acceptedAgeMs, rejectedAgeMs, stateAgeMs;
    double posesPerSecond;  // accepted, over the last whole second; 0 once none came for two
    std::uint32_t Rejected() const { return wrongSize + notFinite + noOrientation; }
    std::uint32_t Received() const { return accepted + Rejected(); }
    // Since the newest datagram of any kind, or since the receiver bound
    // its socket when none has come since; kNever when neither is known.
    std::uint32_t QuietMs() const;
};
// False for an unknown block. nowMs is the same clock the receiver uses.
bool ReadStatus(const SharedBlock& b, std::uint32_t nowMs, BlockStatus* status);

}  // namespace aurx::udp
