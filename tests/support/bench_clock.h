// Timing for the benchmark programs.
#pragma once
#include <windows.h>

#include <algorithm>

namespace aurx::test {

// Seconds on the performance counter.
inline double Now()
{
    static const LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// ns per call of body(i) over n calls: the best of several rounds, so a
// round that was descheduled does not count.
template <class Body>
double BestNs(int n, int rounds, Body body)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        for (int i = 0; i < n; ++i)
            body(i);
        best = std::min(best, (Now() - start) * 1e9 / n);
    }
    return best;
}

}  // namespace aurx::test
