#include "pacer.h"

#include <mmsystem.h>

#include "steady_clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace aurx::win32 {

namespace {

double PeriodTicks(double rate)
{
    return static_cast<double>(SteadyTicksPerSecond()) / rate;
}

}  // namespace

Pacer::Pacer(double rate, Wait wait)
    : slots_(PeriodTicks(rate), SteadyTicks()),
      // Windows 10 1803 and later; older systems refuse the flag.
      timer_(wait == Wait::Best
                 ? CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)
                 : nullptr)
{
    if (!timer_)
        timeBeginPeriod(1);  // Sleep to the millisecond, until destroyed
}

Pacer::~Pacer()
{
    if (!timer_)
        timeEndPeriod(1);
}

void Pacer::SetRate(double rate)
{
    slots_.SetPeriod(PeriodTicks(rate));
}

bool Pacer::WaitForNextPass(HANDLE stop)
{
    const int64_t due = slots_.Next(SteadyTicks());
    const double perSecond = static_cast<double>(SteadyTicksPerSecond());
    // A wake before the deadline waits again for the rest.
    for (;;) {
        const double left = static_cast<double>(due - SteadyTicks()) / perSecond;
        if (timer_) {
            LARGE_INTEGER wait;
            wait.QuadPart = -static_cast<LONGLONG>(left * 1e7);  // relative, in 100 ns
            if (wait.QuadPart >= 0)
                break;
            if (SetWaitableTimer(timer_.Get(), &wait, 0, nullptr, nullptr, FALSE)) {
                if (!stop) {
                    WaitForSingleObject(timer_.Get(), INFINITE);
                    continue;
                }
                HANDLE handles[2] = {stop, timer_.Get()};
                if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
                    return false;
                continue;
            }
        }
        // Rounded to the nearest millisecond: less than half of one early is
        // no harm, since the next deadline does not move.
        const DWORD ms = static_cast<DWORD>(left * 1000 + 0.5);
        if (left <= 0 || ms == 0)
            break;
        if (!stop)
            Sleep(ms);
        else if (WaitForSingleObject(stop, ms) == WAIT_OBJECT_0)
            return false;
    }
    return !stop || WaitForSingleObject(stop, 0) != WAIT_OBJECT_0;
}

}  // namespace aurx::win32
