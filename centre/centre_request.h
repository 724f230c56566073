// Centring that reaches every program of the logon session.
//
// Aurx keeps centring per process (SetCentering). A centre request asks
// every Aurivex program that is running to centre itself, each by its own
// SetCentering(0), within one pass:
//
//   aurx::centre::Listener centre;   // centre_request_win.h
//   centre.Open();                   // at start; requests made before are not ours
//   for (;;) {                       // each pass, after the read:
//       getHMD(&hmd);
//       if (centre.Pending())        // one atomic load, no system call
//           setCentering(0);
//   }
//   aurx::centre::RequestCentre();   // from any program: every listener centres once
//
// The Centre key of Keys.ini (keys/, Ctrl+Alt+R by default) is every
// program's own: its press also raises the request, so one press reaches
// the programs that do not read the keys.
//
// The request is a counter in a small block of shared memory: a listener
// remembers the count it has answered, so a program started after a
// request is not centred by it. This header is the portable part; the
// Windows binding maps the block in the session namespace.
#pragma once
#include <atomic>
#include <cstdint>

namespace aurx::centre {

// The shared block: one cache line, zeroed by the system when the first
// program of the session makes it. A different layout gets a different name.
struct RequestBlock {
    std::atomic<std::uint32_t> requests;  // raised once per request; wraps
    std::uint32_t reserved[15];
};
static_assert(sizeof(RequestBlock) == 64, "one cache line, the same in every build");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "shared between processes");

// Nothing else is handed over through the counter, so its accesses need no
// ordering: a listener only has to see that it moved.
inline void Raise(RequestBlock& block)
{
    block.requests.fetch_add(1, std::memory_order_relaxed);
}

// What one program has answered. Starts at the count it found, so earlier
// requests are not its own.
class Follower {
public:
    Follower() = default;
    explicit Follower(const RequestBlock* block) : block_(block), seen_(Count(block)) {}

    // True once for each change of the count since the last call (several
    // requests between two passes centre once).
    bool Pending()
    {
        if (!block_)
            return false;
        const std::uint32_t now = block_->requests.load(std::memory_order_relaxed);
        if (now == seen_)
            return false;
        seen_ = now;
        return true;
    }

private:
    static std::uint32_t Count(const RequestBlock* block)
    {
        return block ? block->requests.load(std::memory_order_relaxed) : 0;
    }
    const RequestBlock* block_ = nullptr;
    std::uint32_t seen_ = 0;
};

}  // namespace aurx::centre
