// ns per GetHMDData: through Aurx with Emulation behind it, against a
// direct call of Emulation's own export, measured side by side.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "wine_test.h"

using namespace bench;

namespace {

double Now()
{
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Best of several rounds, so a descheduled round does not count.
double NsPerCall(AurxGetHMDData fn)
{
    const int calls = 2000000;
    HMDData hmd;
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        double start = Now();
        for (int i = 0; i < calls; ++i)
            fn(&hmd);
        best = std::min(best, (Now() - start) * 1e9 / calls);
    }
    return best;
}

}  // namespace

int main()
{
    PrivateHKCU hkcu;
    ConfigureBuiltDriver("Emulation.dll");
    Aurx aurx;
    Module emulation(BinPath("Emulation.dll"));
    auto direct = emulation.Get<AurxGetHMDData>("GetHMDData");
    HMDData probe;
    if (!aurx.GetHMDData || !direct || aurx.GetHMDData(&probe) != 0) {
        std::printf("bench_aurx: Aurx did not load Emulation\n");
        return 1;
    }
    double viaDirect = NsPerCall(direct);
    double viaAurx = NsPerCall(aurx.GetHMDData);
    viaDirect = std::min(viaDirect, NsPerCall(direct));
    std::printf("GetHMDData, Emulation direct: %.2f ns/call\n", viaDirect);
    std::printf("GetHMDData, through Aurx:     %.2f ns/call\n", viaAurx);
    std::printf("ratio Aurx / direct:          %.2f (target <= 1.5)\n", viaAurx / viaDirect);
    return 0;
}
