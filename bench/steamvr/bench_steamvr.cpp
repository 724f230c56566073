// The SteamVR driver under a minimal host: how long after the Aurx read a
// pose reaches TrackedDevicePoseUpdated (p50, p99) beside the pose thread's
// period, the period it keeps, and the pose thread's CPU with the pose at
// rest and with a pose that changes every millisecond.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "openvr_abi.h"
#include "shared_script.h"
#include "wine_test.h"

using namespace aurx::steamvr;

namespace {

// Guards the two sample vectors, g_lastPoseAt and g_recording, which the driver's pose callback
// and main both touch. g_shared and g_frequency are set before the driver is loaded and stay fixed
// after that, so they are read without it.
std::mutex g_lock;
std::vector<double> g_latencies, g_intervals;
// Counter time of the previous recorded pose in seconds; 0 means none yet in this phase.
double g_lastPoseAt;
bool g_recording;
// A second view of the script block's mapping, kept here so the callback can read the tick stamp
// of the last read directly.
aurx::test::SharedScript* g_shared;
LONGLONG g_frequency;

// The measuring end of the bench: it keeps the HMD it is given and times each pose update. The
// other calls do nothing; PollNextEvent answers false, so a loop draining events ends at once.
class Host : public ovr::ServerDriverHost {
public:
    bool TrackedDeviceAdded(const char*, ovr::TrackedDeviceClass c, ovr::TrackedDeviceServerDriver* d) override
    {
        // Devices of other classes are accepted too but not kept, so they are never activated
        // here.
        if (c == ovr::ClassHMD)
            hmd.store(d);
        return true;
    }
    void TrackedDevicePoseUpdated(uint32_t id, const ovr::DriverPose&, uint32_t) override
    {
        // 7 is the index main passes to Activate; the two must stay equal or no pose is recorded.
        if (id != 7)
            return;
        // The clock is read before the lock is taken, so time spent waiting for main to release it
        // does not count as latency.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const LONGLONG read = aurx::test::Load(&g_shared->lastCallTicks);
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_recording)
            return;
        const double t = static_cast<double>(now.QuadPart) / g_frequency;
        // Both stamps are performance-counter ticks, so their difference over the frequency is
        // seconds: 500 ticks at 10,000,000 a second give 50 us.
        g_latencies.push_back(static_cast<double>(now.QuadPart - read) / g_frequency);
        // The first pose of a phase has no predecessor, so n poses give n - 1 intervals.
        if (g_lastPoseAt > 0)
            g_intervals.push_back(t - g_lastPoseAt);
        g_lastPoseAt = t;
    }
    void VsyncEvent(double) override {}
    void VendorSpecificEvent(uint32_t, uint32_t, const ovr::EventData&, double) override {}
    bool IsExiting() override { return false; }
    bool PollNextEvent(ovr::Event*, uint32_t) override { return false; }
    void GetRawTrackedDevicePoses(float, void*, uint32_t) override {}
    void RequestRestart(const char*, const char*, const char*, const char*) override {}
    uint32_t GetFrameTimings(void*, uint32_t) override { return 0; }
    void SetDisplayEyeToHead(uint32_t, const void*, const void*) override {}
    void SetDisplayProjectionRaw(uint32_t, const void*, const void*) override {}
    void SetRecommendedRenderTargetSize(uint32_t, uint32_t, uint32_t) override {}
    // Atomic because main polls it while the driver may add the device from another thread.
    std::atomic<ovr::TrackedDeviceServerDriver*> hmd{nullptr};
};

// Accepts the components and drops their updates. The handles are fixed numbers per kind, not
// unique per component, which is enough since nothing here looks them up.
class Input : public ovr::DriverInput {
public:
    ovr::InputError CreateBooleanComponent(ovr::PropertyContainerHandle, const char*,
                                           ovr::InputComponentHandle* h) override
    {
        *h = 1;
        return ovr::InputNone;
    }
    ovr::InputError UpdateBooleanComponent(ovr::InputComponentHandle, bool, double) override { return ovr::InputNone; }
    ovr::InputError CreateScalarComponent(ovr::PropertyContainerHandle, const char*, ovr::InputComponentHandle* h,
                                          ovr::ScalarType, ovr::ScalarUnits) override
    {
        *h = 2;
        return ovr::InputNone;
    }
    ovr::InputError UpdateScalarComponent(ovr::InputComponentHandle, float, double) override { return ovr::InputNone; }
    ovr::InputError CreateHapticComponent(ovr::PropertyContainerHandle, const char*,
                                          ovr::InputComponentHandle* h) override
    {
        *h = 3;
        return ovr::InputNone;
    }
    ovr::InputError CreateSkeletonComponent(ovr::PropertyContainerHandle, const char*, const char*, const char*,
                                            int32_t, const void*, uint32_t, ovr::InputComponentHandle*) override
    {
        return ovr::InputNone;
    }
    ovr::InputError UpdateSkeletonComponent(ovr::InputComponentHandle, int32_t, const void*, uint32_t) override
    {
        return ovr::InputNone;
    }
};

// Property writes are dropped and reported as successful. Each device index gets its own container
// handle: index 7 gives 107.
class Properties : public ovr::Properties {
public:
    ovr::PropertyError ReadPropertyBatch(ovr::PropertyContainerHandle, void*, uint32_t) override
    {
        return ovr::PropertySuccess;
    }
    ovr::PropertyError WritePropertyBatch(ovr::PropertyContainerHandle, ovr::PropertyWrite*, uint32_t) override
    {
        return ovr::PropertySuccess;
    }
    const char* GetPropErrorNameFromEnum(ovr::PropertyError) override { return ""; }
    ovr::PropertyContainerHandle TrackedDeviceToPropertyContainer(uint32_t id) override { return 100 + id; }
};

// Answers just what the bench needs: enableHmd is true and poseRateHz is 500. Other booleans read
// as false without an error, while other integers, and all floats and strings, come back with an
// error code.
class Settings : public ovr::Settings {
public:
    const char* GetSettingsErrorNameFromEnum(ovr::SettingsError) override { return ""; }
    void SetBool(const char*, const char*, bool, ovr::SettingsError*) override {}
    void SetInt32(const char*, const char*, int32_t, ovr::SettingsError*) override {}
    void SetFloat(const char*, const char*, float, ovr::SettingsError*) override {}
    void SetString(const char*, const char*, const char*, ovr::SettingsError*) override {}
    bool GetBool(const char*, const char* key, ovr::SettingsError* e) override
    {
        *e = ovr::SettingsNone;
        return std::strcmp(key, "enableHmd") == 0;
    }
    int32_t GetInt32(const char*, const char* key, ovr::SettingsError* e) override
    {
        *e = std::strcmp(key, "poseRateHz") == 0 ? ovr::SettingsNone : static_cast<ovr::SettingsError>(5);
        return 500;
    }
    float GetFloat(const char*, const char*, ovr::SettingsError* e) override
    {
        *e = static_cast<ovr::SettingsError>(5);
        return 0.0f;
    }
    void GetString(const char*, const char*, char* v, uint32_t n, ovr::SettingsError* e) override
    {
        if (n)
            v[0] = 0;
        *e = static_cast<ovr::SettingsError>(5);
    }
    void RemoveSection(const char*, ovr::SettingsError*) override {}
    void RemoveKeyInSection(const char*, const char*, ovr::SettingsError*) override {}
};

// Driver messages go to stderr, which keeps them out of the figures on stdout.
class StderrLog : public ovr::DriverLog {
public:
    void Log(const char* m) override { std::fprintf(stderr, "%s\n", m); }
};

// Owns the host interfaces and hands out pointers into itself, so it has to outlive the driver's
// use of them.
class Context : public ovr::DriverContext {
public:
    Host host;
    Input input;
    Properties properties;
    Settings settings;
    StderrLog log;
    int unused = 0;
    void* GetGenericInterface(const char* v, ovr::InitError* e) override
    {
        *e = ovr::InitNone;
        // The cast to the interface type comes before the conversion to void*, so the caller gets
        // the address of the base it will cast back to.
        if (!std::strcmp(v, ovr::kServerDriverHost))
            return static_cast<ovr::ServerDriverHost*>(&host);
        if (!std::strcmp(v, ovr::kDriverInput))
            return static_cast<ovr::DriverInput*>(&input);
        if (!std::strcmp(v, ovr::kProperties))
            return static_cast<ovr::Properties*>(&properties);
        if (!std::strcmp(v, ovr::kSettings))
            return static_cast<ovr::Settings*>(&settings);
        if (!std::strcmp(v, ovr::kDriverLog))
            return static_cast<ovr::DriverLog*>(&log);
        return &unused;  // the driver manager and resources, never called
    }
    ovr::DriverHandle GetDriverHandle() override { return 1; }
};

// Takes the vector by value, so sorting leaves the caller's samples in order. The rank is rounded
// down: with 1000 samples and p = 0.99, 989.01 becomes index 989. No samples give 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * (v.size() - 1))];
}

// The threads of this process, by id.
std::vector<DWORD> Threads()
{
    std::vector<DWORD> ids;
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // test below. dwSize must be set first or Thread32First fails.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == GetCurrentProcessId())
            ids.push_back(e.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

double CpuSeconds(HANDLE thread)
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(thread, &created, &ended, &kernel, &user);
    // A FILETIME counts units of 100 ns in two 32-bit halves; a low half of 20,000,000 with a high
    // half of 0 is 2 s.
    auto s = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7; };
    return s(kernel) + s(user);
}

}  // namespace

int main()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    g_frequency = f.QuadPart;
    aurx::test::PrivateHKCU hkcu;
    aurx::test::SetString("Library64", aurx::test::BinPath("Aurx.dll"));
    aurx::test::ConfigureBuiltDriver("TestScripted.dll");
    // TestScripted then answers the HMD from this block and stamps each read.
    aurx::test::ScriptBlock script;
    const std::wstring variable = script.Variable();
    // The variable has the form NAME=value, and the value is also the name of the file mapping
    // opened below. It is set in this process's own environment, before the driver loads, because
    // the driver runs in here and not in a child.
    const size_t eq = variable.find(L'=');
    SetEnvironmentVariableW(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str());
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, variable.substr(eq + 1).c_str());
    g_shared = static_cast<aurx::test::SharedScript*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    script.SetPose(10.0, 5.0);

    // Taken before the driver loads, so that its threads can be told apart later by not being in
    // this list.
    const std::vector<DWORD> before = Threads();
    HMODULE driver = LoadLibraryA(aurx::test::BinPath("driver_aurivex.dll").c_str());
    // The step through a plain void function pointer keeps compilers from warning about a cast
    // between unlike function types.
    auto factory = reinterpret_cast<void* (*)(const char*, int*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(driver, "HmdDriverFactory")));
    if (!factory) {
        std::printf("driver_aurivex.dll does not load\n");
        return 1;
    }
    int rc = 0;
    auto* provider = static_cast<ovr::ServerTrackedDeviceProvider*>(factory(ovr::kServerTrackedDeviceProvider, &rc));
    static Context context;
    provider->Init(&context);
    // The HMD may be added after Init has returned, so this waits through up to 2000 sleeps of 1
    // ms before giving up.
    for (int i = 0; i < 2000 && !context.host.hmd.load(); ++i)
        Sleep(1);
    if (!context.host.hmd.load()) {
        std::printf("no HMD was added\n");
        return 1;
    }
    context.host.hmd.load()->Activate(7);
    // A thread that was not there before the load is taken for the pose thread, the last one
    // listed if there are several. With none found the handle stays null and the CPU figure reads
    // 0.
    HANDLE poseThread = nullptr;
    for (DWORD id : Threads())
        if (std::find(before.begin(), before.end(), id) == before.end())
            poseThread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);

    const double seconds = 2.0;
    // Runs one measurement: clears the samples, lets poses arrive for two seconds, then stops
    // recording and prints.
    auto phase = [&](const char* name, bool moving) {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_latencies.clear();
            g_intervals.clear();
            // Without this reset the first interval would span the gap since the previous phase.
            g_lastPoseAt = 0;
            g_recording = true;
        }
        const double cpu0 = poseThread ? CpuSeconds(poseThread) : 0.0;
        const double start = aurx::test::Now();
        int step = 0;
        while (aurx::test::Now() - start < seconds) {
            if (moving)
                script.SetPose(std::fmod(step * 0.1, 90.0), std::fmod(step * 0.05, 45.0));
            ++step;
            // Both phases sleep the same way, so they differ just in whether the pose is written.
            Sleep(1);
        }
        const double elapsed = aurx::test::Now() - start;
        const double cpu = poseThread ? CpuSeconds(poseThread) - cpu0 : 0.0;
        // Held through the printing, since the vectors are read there; a pose arriving meanwhile
        // waits and is then dropped because recording is off.
        std::lock_guard<std::mutex> hold(g_lock);
        g_recording = false;
        std::printf(
            "%s: %zu poses in %.2f s (%.0f a second); Aurx read to TrackedDevicePoseUpdated p50 %.1f us, p99 %.1f us, "
            "beside the period of 2000 us (%.3f and %.3f of it); intervals p50 %.0f us, p99 %.0f us; "
            "pose thread CPU %.2f %% of a core\n",
            name, g_latencies.size(), elapsed, g_latencies.size() / elapsed, Percentile(g_latencies, 0.5) * 1e6,
            Percentile(g_latencies, 0.99) * 1e6, Percentile(g_latencies, 0.5) / 0.002,
            Percentile(g_latencies, 0.99) / 0.002, Percentile(g_intervals, 0.5) * 1e6,
            Percentile(g_intervals, 0.99) * 1e6, 100.0 * cpu / elapsed);
    };
    std::printf("bench_steamvr: driver_aurivex.dll at poseRateHz 500, HMD from TestScripted through Aurx\n");
    phase("at rest", false);
    phase("poses changing every ms", true);
    // The device and provider code lives in the driver's module, so the library is freed after the
    // last call into either.
    context.host.hmd.load()->Deactivate();
    provider->Cleanup();
    FreeLibrary(driver);
    return 0;
}
