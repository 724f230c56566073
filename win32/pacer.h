// The wait of a paced loop: Cursorlook's passes, the SteamVR pose thread,
// the FreeTrack publisher.
#pragma once
#include <windows.h>

#include "owners.h"
#include "pacer_slots.h"

namespace aurx::win32 {

// Waits until the next slot is due, on a high-resolution waitable timer
// where Windows has one (10 1803 and later), otherwise in Sleep calls at a
// 1 ms system timer period; either way against slots on the steady clock,
// so an early or late wake never shifts later passes.
class Pacer {
public:
    // Best: the high-resolution timer where there is one. Sleep: Sleep calls
    // whatever the system has; at 1000 passes a second one Sleep(1) costs
    // less than a timer's two calls (under Wine, less than half the CPU).
    enum class Wait {
        Best,
        Sleep
    };

    explicit Pacer(double rate, Wait wait = Wait::Best);
    ~Pacer();
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    // Called after each pass. With stop, returns false as soon as that event
    // is set (at once when it is set already); otherwise true.
    bool WaitForNextPass(HANDLE stop = nullptr);
    // From the next slot on, this many passes a second.
    void SetRate(double rate);
    bool UsesTimer() const { return static_cast<bool>(timer_); }

private:
    PacerSlots slots_;
    UniqueHandle timer_;
};

}  // namespace aurx::win32
