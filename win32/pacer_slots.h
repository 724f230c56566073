// The slots of a paced loop on a steady clock, in its ticks. Header-only
// arithmetic, no system call.
#pragma once
#include <cstdint>

namespace aurx::win32 {

// Slot n is due at origin + n * period, counted in doubles so that a period
// of no whole ticks does not drift. A wake late by less than a period is made
// good by the next slot, so the rate holds; a stall of a whole period or
// more gives up the missed slots instead of rushing through them.
class PacerSlots {
public:
    PacerSlots(double periodTicks, int64_t now) : period_(periodTicks >= 1 ? periodTicks : 1), origin_(now) {}

    // Called after each pass: the tick at which the next one is due (now or
    // earlier: at once).
    int64_t Next(int64_t now)
    {
        ++index_;
        int64_t due = Due();
        if (static_cast<double>(now - due) >= period_) {
            // The latest slot not after now runs at once; later ones keep
            // their times.
            index_ = static_cast<int64_t>(static_cast<double>(now - origin_) / period_);
            due = Due();
        }
        return due;
    }

    // From the slot last handed out on, slots this far apart.
    void SetPeriod(double periodTicks)
    {
        if (periodTicks < 1)
            periodTicks = 1;
        if (periodTicks == period_)
            return;
        origin_ = Due();
        index_ = 0;
        period_ = periodTicks;
    }
    double Period() const { return period_; }

private:
    double period_;
    int64_t origin_;
    int64_t index_ = 0;
    int64_t Due() const { return origin_ + static_cast<int64_t>(static_cast<double>(index_) * period_); }
};

}  // namespace aurx::win32
