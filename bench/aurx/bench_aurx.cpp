// ns per GetHMDData: through Aurx with Emulation behind it, against a
// direct call of Emulation's own export, measured side by side.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "bench_clock.h"
#include "wine_test.h"

using namespace aurx::test;

namespace {

double NsPerCall(AurxGetHMDData fn)
{
    HMDData hmd;
    return BestNs(2000000, 7, [&](int) { fn(&hmd); });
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
