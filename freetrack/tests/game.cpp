// A game as FreeTrack games are: finds the client library's folder in
// HKCU\Software\Freetrack\FreetrackClient, Path, loads the library of its own
// bitness from there and polls FTGetData. It reads the frame with its own
// declaration of the record, as opentrack's headers give it.
//
//   FreeTrackGame MILLISECONDS [GAMEID] [exit|unload]
//
// Says "polling" once its first poll is done, polls for the given time (at
// most 20 s), then prints one line of what it saw (first_pose_ms: from the
// first FTGetData to the first frame with a pose, -1 without one). "exit"
// leaves the process with a second thread still polling; "unload" frees the
// library first.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct GameFrame {
    uint32_t DataID;
    int32_t CamWidth;
    int32_t CamHeight;
    float Yaw, Pitch, Roll, X, Y, Z;
    float RawYaw, RawPitch, RawRoll, RawX, RawY, RawZ;
    float X1, Y1, X2, Y2, X3, Y3, X4, Y4;
};

#ifdef _WIN64
const char* const kClient = "FreeTrackClient64.dll";
#else
const char* const kClient = "FreeTrackClient.dll";
#endif

typedef BOOL(__stdcall* GetData)(GameFrame*);
typedef void(__stdcall* ReportName)(int);
typedef const char*(__stdcall* Text)();

template <class F>
F Proc(HMODULE m, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

GetData g_getData;
volatile LONG g_polls;

DWORD WINAPI PollForever(LPVOID)
{
    GameFrame f;
    for (long i = 0; i < 100000000; ++i) {
        g_getData(&f);
        InterlockedIncrement(&g_polls);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 1000;
    const int gameId = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string ending = argc > 3 ? argv[3] : "";
    char folder[MAX_PATH] = {};
    DWORD size = sizeof folder - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Freetrack\\FreetrackClient", "Path", RRF_RT_REG_SZ, nullptr, folder,
                     &size) != ERROR_SUCCESS) {
        std::printf("no Path\n");
        return 2;
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    HMODULE client = LoadLibraryA((path + kClient).c_str());
    g_getData = client ? Proc<GetData>(client, "FTGetData") : nullptr;
    auto report = client ? Proc<ReportName>(client, "FTReportName") : nullptr;
    auto version = client ? Proc<Text>(client, "FTGetDllVersion") : nullptr;
    auto provider = client ? Proc<Text>(client, "FTProvider") : nullptr;
    if (!g_getData || !report || !version || !provider) {
        std::printf("no client at %s%s\n", path.c_str(), kClient);
        return 2;
    }
    if (gameId)
        report(gameId);
    GameFrame frame, last = {};
    std::memset(&frame, 0, sizeof frame);
    LARGE_INTEGER frequency, started, posed = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    const BOOL first = g_getData(&frame);
    if (first)
        posed = started;
    std::printf("polling\n");
    std::fflush(stdout);
    long calls = 1, frames = first ? 1 : 0;
    uint32_t firstId = first ? frame.DataID : 0;
    if (first)
        last = frame;
    const DWORD start = GetTickCount();
    const DWORD limit = ms < 20000 ? ms : 20000;
    while (GetTickCount() - start < limit) {
        if (g_getData(&frame)) {
            if (frames++ == 0) {
                firstId = frame.DataID;
                QueryPerformanceCounter(&posed);
            }
            last = frame;
        }
        ++calls;
        Sleep(1);
    }
    std::printf(
        "first=%d calls=%ld frames=%ld ids=%u..%u yaw=%.6f pitch=%.6f roll=%.6f x=%.4f y=%.4f z=%.4f "
        "raw=%.6f,%.6f,%.6f,%.4f,%.4f,%.4f cam=%dx%d version=%s provider=%s first_pose_ms=%.1f\n",
        first ? 1 : 0, calls, frames, firstId, last.DataID, last.Yaw, last.Pitch, last.Roll, last.X, last.Y, last.Z,
        last.RawYaw, last.RawPitch, last.RawRoll, last.RawX, last.RawY, last.RawZ, last.CamWidth, last.CamHeight,
        version(), provider(),
        frames
            ? 1000.0 * static_cast<double>(posed.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart)
            : -1.0);
    std::fflush(stdout);
    if (ending == "exit") {
        // Leaves with the library loaded and another thread inside it.
        CreateThread(nullptr, 0, PollForever, nullptr, 0, nullptr);
        for (int i = 0; i < 5000 && InterlockedCompareExchange(&g_polls, 0, 0) < 100; ++i)
            Sleep(1);
        ExitProcess(0);
    }
    if (ending == "unload")
        FreeLibrary(client);
    return 0;
}
