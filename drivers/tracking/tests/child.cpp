// Runs Orbsense through Aurx in a process of its own, so that the parent
// test can watch for hangs and crashes at unload and at exit:
//   orbsense_child unload DELAY   free Aurx while polling; print the time and the calls
//   orbsense_child cycles N       N load-read-unload cycles
//   orbsense_child exit DELAY     end the process while polling, Aurx still loaded
//   orbsense_child missing        (from a folder without the client library)
// DELAY is how long PSM_Update takes, in milliseconds.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin_module.h"

using namespace aurx::test;

namespace {

double Ms()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

void Script(const StandInModule& standin, int delay)
{
    standin.reset();
    standin.Devices({7}, {1, 2});
    standin.setUpdateDelay(delay);
    ConfigureBuiltDriver(DriverFile("Orbsense"));
}

// Connects through the first read and lets the polling thread run.
bool StartPolling(const StandInModule& standin, const Aurx& aurx)
{
    HMDData hmd;
    return aurx.GetHMDData && aurx.GetHMDData(&hmd) == AURX_OK && standin.WaitCycles(3);
}

int Unload(int delay)
{
    StandInModule standin;
    if (!standin.ok())
        return std::printf("no stand-in\n"), 2;
    Script(standin, delay);
    Aurx aurx;
    if (!StartPolling(standin, aurx))
        return std::printf("not polling\n"), 2;
    const size_t before = standin.Calls().size();
    const double start = Ms();
    aurx.module.Free();
    std::printf("freed in %.1f ms\n", Ms() - start);
    const auto calls = standin.Calls();
    for (size_t i = before; i < calls.size(); ++i)
        std::printf("%s\n", calls[i].c_str());
    return 0;
}

int Cycles(int n)
{
    StandInModule standin;
    if (!standin.ok())
        return std::printf("no stand-in\n"), 2;
    for (int i = 0; i < n; ++i) {
        Script(standin, 0);
        {
            Aurx aurx;
            if (!StartPolling(standin, aurx))
                return std::printf("cycle %d: not polling\n", i), 1;
        }
        const auto calls = standin.Calls();
        if (calls.empty() || calls.back() != "Shutdown" || standin.count(StandIn_Shutdown, -1) != 1)
            return std::printf("cycle %d: no orderly stop\n", i), 1;
    }
    std::printf("%d cycles done\n", n);
    return 0;
}

int Exit(int delay)
{
    StandInModule standin;
    if (!standin.ok())
        return std::printf("no stand-in\n"), 2;
    Script(standin, delay);
    // Never freed: the process ends with the polling thread running.
    auto* aurx = new Aurx;
    if (!StartPolling(standin, *aurx))
        return std::printf("not polling\n"), 2;
    std::printf("polling\n");
    std::fflush(stdout);
    return 0;
}

int Missing()
{
    ConfigureDriver(BinDir(), DriverFile("Orbsense"));
    HMODULE direct = LoadLibraryA(BinPath(DriverFile("Orbsense")).c_str());
    std::printf("load error %lu\n", direct ? 0ul : GetLastError());
    Aurx aurx;
    HMDData hmd;
    Fill(&hmd, sizeof hmd);
    const int32_t result = aurx.GetHMDData ? aurx.GetHMDData(&hmd) : -1;
    std::printf("hmd %d zeroed %d\n", result, IsZeroed(hmd) ? 1 : 0);
    std::printf("centering %d\n", aurx.SetCentering ? aurx.SetCentering(0) : -1);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY);  // "\n" stays one byte for the parent
    PrivateHKCU hkcu;
    const char* mode = argc > 1 ? argv[1] : "";
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    if (!std::strcmp(mode, "unload"))
        return Unload(n);
    if (!std::strcmp(mode, "cycles"))
        return Cycles(n);
    if (!std::strcmp(mode, "exit"))
        return Exit(n);
    if (!std::strcmp(mode, "missing"))
        return Missing();
    std::printf("usage: orbsense_child unload|cycles|exit N | missing\n");
    return 2;
}
