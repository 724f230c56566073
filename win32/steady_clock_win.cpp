/*
 * Ticks are the raw performance counter; seconds are that count divided by the counter's
 * frequency.
 */
#include "steady_clock.h"

#include <windows.h>

namespace aurx::win32 {

int64_t SteadyTicks()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

int64_t SteadyTicksPerSecond()
{
    // Windows fixes the frequency at boot, so one query serves the whole process.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

double SteadySeconds()
{
    return static_cast<double>(SteadyTicks()) / static_cast<double>(SteadyTicksPerSecond());
}

}  // namespace aurx::win32
