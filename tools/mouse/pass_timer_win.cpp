#include "pass_timer_win.h"

#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace aurx::cursorlook {

int64_t Ticks()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

int64_t TicksPerSecond()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

double Seconds()
{
    return static_cast<double>(Ticks()) / static_cast<double>(TicksPerSecond());
}

PassTimer::PassTimer(double rate, Wait wait)
    : pacer_(rate, TicksPerSecond(), Ticks()),
      // Windows 10 1803 and later; older systems refuse the flag.
      timer_(wait == Wait::Best
                 ? CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)
                 : nullptr)
{
    if (!timer_)
        timeBeginPeriod(1);  // Sleep to the millisecond, until destroyed
}

PassTimer::~PassTimer()
{
    if (timer_)
        CloseHandle(timer_);
    else
        timeEndPeriod(1);
}

void PassTimer::WaitForNextPass()
{
    const int64_t due = pacer_.Next(Ticks());
    const double perSecond = static_cast<double>(TicksPerSecond());
    // A wake before the deadline waits again for the rest.
    for (;;) {
        double left = static_cast<double>(due - Ticks()) / perSecond;
        if (timer_) {
            LARGE_INTEGER wait;
            wait.QuadPart = -static_cast<LONGLONG>(left * 1e7);  // relative, in 100 ns
            if (wait.QuadPart >= 0)
                return;
            if (SetWaitableTimer(timer_, &wait, 0, nullptr, nullptr, FALSE)) {
                WaitForSingleObject(timer_, INFINITE);
                continue;
            }
        }
        // Rounded to the nearest millisecond: less than half of one early is
        // no harm, since the next deadline does not move.
        DWORD ms = static_cast<DWORD>(left * 1000 + 0.5);
        if (left <= 0 || ms == 0)
            return;
        Sleep(ms);
    }
}

}  // namespace aurx::cursorlook
