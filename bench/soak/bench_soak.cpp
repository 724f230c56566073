// A long session of every program at once, to show that nothing grows and
// that games see no fault over time:
//   - Udp fed by the native tree's sender, which sends for 20 s, pauses
//     2 s and starts again;
//   - the real Aurxconf freetrack, with this program as the game reading
//     FreeTrackClient64.dll 250 times a second;
//   - Cursorlook;
//   - the game's profile rewritten every 30 s, a centre request every 10 s;
//   - once a minute the driver switched to Fake with Aurxconf set-driver,
//     Cursorlook started again on it, and 30 s later back to Udp and
//     Cursorlook again (programs take a driver change at their next start).
// Every 10 s one line per process: handles, private bytes, threads. At the
// end the growth per hour after the first minute (warm-up), and what the
// game saw: torn frames, a DataID that went back, the longest time without
// a new frame while the sender sent.
//
//   bench_soak [--minutes N]     10 minutes by default
//
// Run it in a prefix of its own (see docs/developing.md): it uses the
// prefix's configuration key and refuses one that is in use.
#include <windows.h>
#include <mmsystem.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "bench_cpu.h"
#include "centre_request_win.h"
#include "ft_frame.h"
#include "opentrack_pose.h"
#include "udp_test_support.h"
#include "wine_test.h"

using aurx::freetrack::FTData;
using aurx::test::BinPath;
using aurx::test::Child;
using aurx::test::Now;
using aurx::test::WideFromAnsi;

namespace {

constexpr DWORD kPort = 47421;  // away from 4242, which tests use
constexpr double kSendSeconds = 20, kPauseSeconds = 2;
constexpr int32_t kGameNumber = 4711;

std::wstring Quoted(const std::string& path)
{
    return L"\"" + WideFromAnsi(path) + L"\"";
}

// ---- the processes' figures

struct Usage {
    DWORD handles = 0, threads = 0;
    double privateMb = 0;
};

// What figures came from where, said once at the start.
struct UsageSources {
    bool handlesFromSystemList = false, memoryFromLinux = false;
};
UsageSources g_sources;

DWORD ThreadsOf(DWORD pid)
{
    DWORD n = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == pid;
    CloseHandle(snapshot);
    return n;
}

// The system's list of every open handle (NtQuerySystemInformation's
// SystemHandleInformation), counted for pid: Wine answers
// GetProcessHandleCount with 0, but keeps this list.
struct SystemHandleEntry {
    ULONG ownerPid;
    BYTE objectType, flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct SystemHandleList {
    ULONG count;
    SystemHandleEntry handles[1];
};
using QuerySystemFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

DWORD HandlesFromSystemList(DWORD pid)
{
    static const auto query = reinterpret_cast<QuerySystemFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    std::vector<unsigned char> buffer(1 << 20);
    for (int attempt = 0; attempt < 6; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
            DWORD n = 0;
            for (ULONG i = 0; i < list->count; ++i)
                n += list->handles[i].ownerPid == pid;
            return n;
        }
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    return 0;
}

// Resident private memory of the Linux process behind a Wine process, whose
// command line (NUL-separated, as Linux keeps it) holds needle: RssAnon of
// /proc/PID/status, in MB; 0 when not found.
double LinuxPrivateMb(const std::string& needle)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    double mb = 0;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9')
            continue;
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName + "\\";
        if (aurx::test::ReadSmallFile(dir + "cmdline").find(needle) == std::string::npos)
            continue;
        const std::string status = aurx::test::ReadSmallFile(dir + "status");
        const size_t at = status.find("RssAnon:");
        if (at != std::string::npos)
            mb = std::strtod(status.c_str() + at + 8, nullptr) / 1024.0;
        break;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return mb;
}

Usage UsageOf(HANDLE process, DWORD pid, const std::string& linuxNeedle)
{
    Usage u;
    if (!GetProcessHandleCount(process, &u.handles) || u.handles == 0) {
        u.handles = HandlesFromSystemList(pid);
        g_sources.handlesFromSystemList = true;
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, &memory, sizeof memory) && memory.PagefileUsage > 0) {
        u.privateMb = static_cast<double>(memory.PagefileUsage) / (1024.0 * 1024.0);
    } else {
        u.privateMb = LinuxPrivateMb(linuxNeedle);
        g_sources.memoryFromLinux = true;
    }
    u.threads = ThreadsOf(pid);
    return u;
}

// One process's samples after the warm-up, for its growth per hour.
struct Series {
    std::vector<double> t, handles, privateMb, threads;
    void Add(double at, const Usage& u)
    {
        t.push_back(at);
        handles.push_back(u.handles);
        privateMb.push_back(u.privateMb);
        threads.push_back(u.threads);
    }
};

// The least-squares slope of y over t, per hour.
double PerHour(const std::vector<double>& t, const std::vector<double>& y)
{
    const size_t n = t.size();
    if (n < 2)
        return 0;
    double mt = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mt += t[i] / n;
        my += y[i] / n;
    }
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
        num += (t[i] - mt) * (y[i] - my);
        den += (t[i] - mt) * (t[i] - mt);
    }
    return den > 0 ? num / den * 3600 : 0;
}

// ---- the game

using GetDataFn = BOOL(__stdcall*)(FTData*);
using ReportNameFn = void(__stdcall*)(int32_t);

// The raw fields a frame carries for the sender's datagram with all six
// values v, through Udp's and the publisher's mappings.
aurx::freetrack::FramePose RawOf(double v)
{
    const double pose[6] = {v, v, v, v, v, v};
    HMDData hmd = {};
    aurx::opentrack::ToHmd(pose, &hmd);
    return aurx::freetrack::RawFromHmd(hmd);
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b));
}

// Whether the raw fields all come from one datagram of the sender's sweep.
bool WholeFrame(const FTData& f, const std::vector<aurx::freetrack::FramePose>& sweep)
{
    for (const auto& r : sweep)
        if (Near(f.RawYaw, r.Yaw) && Near(f.RawPitch, r.Pitch) && Near(f.RawRoll, r.Roll) && Near(f.RawX, r.X) &&
            Near(f.RawY, r.Y) && Near(f.RawZ, r.Z))
            return true;
    return false;
}

// Between this program and its game process: the sender's window, the
// stop, and the game's figures when it ends.
struct GameFigures {
    std::int64_t reads = 0, frames = 0, torn = 0, backwards = 0;
    double longestGap = 0;          // between two frames of one sending window
    double longestFirstFrame = -1;  // from a window's start to its first frame
    double longestOverall = 0;      // between two frames, pauses included
};
struct Shared {
    std::atomic<std::int32_t> window;  // the sender's window; odd while it sends
    std::atomic<double> windowStart;   // Now() of its start (the counter is the machine's)
    std::atomic<std::int32_t> stop, done;
    GameFigures figures;  // written before done
};
const char* const kSharedName = "Local\\AurivexBenchSoak";

Shared* MapShared(bool create, HANDLE* mapping)
{
    *mapping = create
                   ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared), kSharedName)
                   : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kSharedName);
    return *mapping ? static_cast<Shared*>(MapViewOfFile(*mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)))
                    : nullptr;
}

// The game process: FreeTrackClient64.dll read 250 times a second until
// told to stop; what it saw goes into the shared block.
int Game()
{
    HANDLE mapping = nullptr;
    Shared* shared = MapShared(false, &mapping);
    aurx::test::Module client(BinPath("FreeTrackClient64.dll"));
    auto getData = client.Get<GetDataFn>("FTGetData");
    auto reportName = client.Get<ReportNameFn>("FTReportName");
    if (!shared || !getData || !reportName) {
        std::printf("bench_soak --game: no shared block or no FreeTrackClient64.dll\n");
        return 1;
    }
    timeBeginPeriod(1);
    reportName(kGameNumber);
    std::printf("polling\n");
    std::vector<aurx::freetrack::FramePose> sweep;
    for (int i = 0; i < 64; ++i)
        sweep.push_back(RawOf(1.0 + i * 0.5));
    FTData f;
    uint32_t last = 0;
    double lastAt = 0;
    int lastWindow = -1;
    bool firstOfWindow = false;
    GameFigures g;
    double due = Now();
    while (!shared->stop.load()) {
        due += 1.0 / 250;
        while (Now() < due)
            Sleep(due - Now() > 0.0005 ? 1 : 0);
        ++g.reads;
        const int window = shared->window.load();
        if (window != lastWindow) {
            firstOfWindow = window % 2 == 1;
            lastWindow = window;
        }
        if (!getData(&f))
            continue;
        const double now = Now();
        ++g.frames;
        if (!WholeFrame(f, sweep))
            ++g.torn;
        // Back: behind the last one, within half the wrap's range.
        if (last && f.DataID != last &&
            ((last - f.DataID) & (aurx::freetrack::kDataIdLimit - 1)) < aurx::freetrack::kDataIdLimit / 2)
            ++g.backwards;
        if (lastAt > 0)
            g.longestOverall = std::max(g.longestOverall, now - lastAt);
        if (window % 2 == 1) {
            if (firstOfWindow)
                g.longestFirstFrame = std::max(g.longestFirstFrame, now - shared->windowStart.load());
            else
                g.longestGap = std::max(g.longestGap, now - lastAt);
            firstOfWindow = false;
        }
        last = f.DataID;
        lastAt = now;
    }
    timeEndPeriod(1);
    shared->figures = g;
    shared->done.store(1);
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
    return 0;
}

std::atomic<bool> g_stop{false};
Shared* g_shared = nullptr;

// ---- the session's pieces

void WriteText(const std::string& path, const std::string& text)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

// Wine gives no handle of a Linux program: the sender ends itself after its
// time, and the window is kept by this clock, closed a moment before.
void Sender()
{
    char args[64];
    std::snprintf(args, sizeof args, "%lu sweep %g 4", static_cast<unsigned long>(kPort), kSendSeconds);
    while (!g_stop) {
        const double started = Now();
        if (!aurx::udp::test::StartNativeSender(args)) {
            std::printf("bench_soak: the native sender does not start (%s)\n", aurx::udp::test::NativeSender().c_str());
            return;
        }
        g_shared->windowStart = started;
        ++g_shared->window;
        while (!g_stop && Now() < started + kSendSeconds - 0.05)
            Sleep(20);
        ++g_shared->window;
        for (const double end = started + kSendSeconds + 0.2 + kPauseSeconds; !g_stop && Now() < end;)
            Sleep(20);
    }
}

struct Tracked {
    std::string name;
    std::string needle;            // its Linux command line holds this
    std::unique_ptr<Child> child;  // null: this process
    Series series;
    std::vector<Usage> lastOfEach;  // Cursorlook: its last sample before each restart
    Usage last;
};

std::unique_ptr<Child> StartCursorlook(const std::vector<std::wstring>& env)
{
    auto c = std::make_unique<Child>(Quoted(BinPath("Cursorlook.exe")), env, aurx::test::ErrorStream::Separate);
    if (!c->WaitForOutput("HMD", 20000))
        std::printf("bench_soak: Cursorlook said nothing in 20 s: %s\n", c->Output().c_str());
    return c;
}

bool SetDriver(const char* file)
{
    const aurx::test::RunResult r =
        aurx::test::Run(Quoted(BinPath("Aurxconf.exe")) + L" set-driver " + Quoted(BinPath(file)), 60000);
    if (!r.finished || r.exitCode != 0)
        std::printf("bench_soak: set-driver %s: exit code %lu: %s\n", file, r.exitCode, r.out.c_str());
    return r.finished && r.exitCode == 0;
}

void PrintUsage(double at, const Tracked& t)
{
    std::printf("%6.0f s  %-11s handles %5lu  private %7.2f MB  threads %3lu\n", at, t.name.c_str(), t.last.handles,
                t.last.privateMb, t.last.threads);
}

void PrintGrowth(const char* what, const Series& s)
{
    std::printf("  %-34s handles %+8.1f/h  private %+8.2f MB/h  threads %+6.1f/h  (%zu samples)\n", what,
                PerHour(s.t, s.handles), PerHour(s.t, s.privateMb), PerHour(s.t, s.threads), s.t.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--game") == 0)
        return Game();
    double minutes = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
    if (!(minutes > 0)) {
        std::printf("usage: bench_soak [--minutes N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    HKEY existing;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        std::printf("bench_soak: left out, HKCU\\Software\\Aurivex is in use in this prefix\n");
        return 0;
    }
    HANDLE sharedMapping = nullptr;
    g_shared = MapShared(true, &sharedMapping);
    if (!g_shared) {
        std::printf("bench_soak: cannot make %s\n", kSharedName);
        return 1;
    }
    aurx::test::ConfigureBuiltDriver("Udp.dll");
    aurx::test::SetString("Library64", BinPath("Aurx.dll"));
    aurx::test::SetDword("UdpPort", kPort);

    // Profiles in a folder of this run's own, through APPDATA.
    const std::string appData = BinPath("appdata_soak");
    const std::string profiles = appData + "\\Aurivex\\Profiles";
    CreateDirectoryA(appData.c_str(), nullptr);
    CreateDirectoryA((appData + "\\Aurivex").c_str(), nullptr);
    CreateDirectoryA(profiles.c_str(), nullptr);
    const char* const curves[2] = {"Curve = 10 10, 40 40", "Curve = 20 20, 60 60"};
    auto writeProfile = [&](int n) {
        WriteText(profiles + "\\Soak.ini",
                  "[Profile]\r\nGames = " + std::to_string(kGameNumber) + "\r\n[Pitch]\r\n" + curves[n % 2] + "\r\n");
    };
    writeProfile(0);
    const std::vector<std::wstring> env = {L"APPDATA=" + WideFromAnsi(appData)};

    timeBeginPeriod(1);
    std::thread sender(Sender);
    // This program's own figures (it starts and ends the others) beside
    // theirs.
    std::vector<Tracked> tracked(4);
    tracked[0].name = "game";
    tracked[0].needle = BinPath("bench_soak.exe") + std::string(1, '\0') + "--game";
    tracked[1].name = "publisher";
    tracked[1].needle = BinPath("Aurxconf.exe") + std::string(1, '\0') + "freetrack";
    tracked[2].name = "Cursorlook";
    tracked[2].needle = BinPath("Cursorlook.exe");
    tracked[3].name = "bench";
    tracked[3].needle = BinPath("bench_soak.exe") + std::string(1, '\0') + "--minutes";
    auto giveUp = [&](const char* what, Child& c) {
        std::printf("bench_soak: %s did not start: %s\n", what, c.Output().c_str());
        g_stop = true;
        g_shared->stop = 1;
        sender.join();
        aurx::test::DeleteConfig();
        return 1;
    };
    tracked[1].child = std::make_unique<Child>(Quoted(BinPath("Aurxconf.exe")) + L" freetrack", env);
    if (!tracked[1].child->WaitForOutput("Publishing", 20000))
        return giveUp("the publisher", *tracked[1].child);
    tracked[0].child = std::make_unique<Child>(Quoted(BinPath("bench_soak.exe")) + L" --game");
    if (!tracked[0].child->WaitForOutput("polling", 20000))
        return giveUp("the game", *tracked[0].child);
    tracked[2].child = StartCursorlook(env);

    std::printf("bench_soak: %g minutes; the sender sends %g s and pauses %g s; every 10 s each process:\n", minutes,
                kSendSeconds, kPauseSeconds);
    const double start = Now(), end = start + minutes * 60;
    long centres = 0, rewrites = 0, switches = 0, centreFailures = 0;
    bool onFake = false;
    for (long tick = 1; Now() < end; ++tick) {
        // One tick every 10 s, on the run's own clock.
        const double due = start + tick * 10.0;
        while (Now() < due && Now() < end)
            Sleep(50);
        if (Now() >= end)
            break;
        const double at = Now() - start;
        if (aurx::centre::RequestCentre() == aurx::centre::RequestResult::Sent)
            ++centres;
        else
            ++centreFailures;
        if (tick % 3 == 0)
            writeProfile(static_cast<int>(++rewrites));
        if (tick % 3 == 0) {
            // Every 30 s: the driver the other way, Cursorlook again on it.
            onFake = !onFake;
            SetDriver(onFake ? "Fake.dll" : "Udp.dll");
            ++switches;
            tracked[2].lastOfEach.push_back(tracked[2].last);
            tracked[2].child.reset();
            tracked[2].child = StartCursorlook(env);
        }
        for (Tracked& t : tracked) {
            if (t.child) {
                if (WaitForSingleObject(t.child->process(), 0) == WAIT_OBJECT_0)
                    std::printf("bench_soak: %s ended (exit code %lu): %s\n", t.name.c_str(), t.child->ExitCode(),
                                t.child->Output().c_str());
                t.last = UsageOf(t.child->process(), t.child->pid(), t.needle);
            } else {
                t.last = UsageOf(GetCurrentProcess(), GetCurrentProcessId(), t.needle);
            }
            if (at >= 60)
                t.series.Add(at, t.last);
            PrintUsage(at, t);
        }
    }
    g_stop = true;
    g_shared->stop = 1;
    tracked[0].child->Wait(20000);
    sender.join();
    timeEndPeriod(1);
    tracked[2].child.reset();
    tracked[1].child.reset();
    aurx::test::Run(Quoted(BinPath("Aurxconf.exe")) + L" set-driver " + Quoted(BinPath("Udp.dll")), 60000);
    aurx::test::DeleteConfig();

    std::printf(
        "\nafter %.1f minutes: %ld centre requests (%ld found no listener), %ld profile rewrites, %ld driver "
        "switches and Cursorlook starts\n",
        (Now() - start) / 60, centres, centreFailures, rewrites, switches);
    std::printf("growth per hour after the first minute (handles from %s, private bytes from %s):\n",
                g_sources.handlesFromSystemList ? "the system's handle list" : "GetProcessHandleCount",
                g_sources.memoryFromLinux ? "Linux's RssAnon, resident" : "GetProcessMemoryInfo");
    for (const Tracked& t : tracked) {
        if (t.name == "Cursorlook")
            continue;
        PrintGrowth(t.name == "bench" ? "bench itself (starts the others)" : t.name.c_str(), t.series);
    }
    Series across;
    for (size_t i = 0; i < tracked[2].lastOfEach.size(); ++i)
        if (i >= 2)  // the first minute's
            across.Add(30.0 * static_cast<double>(i + 1), tracked[2].lastOfEach[i]);
    PrintGrowth("Cursorlook, across its restarts", across);
    if (!g_shared->done) {
        std::printf("the game: gave no figures\n");
        return 1;
    }
    const GameFigures& game = g_shared->figures;
    std::printf("the game: %lld reads at 250 Hz, %lld new frames, %lld torn, %lld with a DataID that went back\n",
                static_cast<long long>(game.reads), static_cast<long long>(game.frames),
                static_cast<long long>(game.torn), static_cast<long long>(game.backwards));
    std::printf(
        "  longest without a new frame while the sender sent: %.1f ms; from the sender's start to the first "
        "frame: %.1f ms at most; overall, the %g s pauses included: %.1f ms\n",
        game.longestGap * 1000, game.longestFirstFrame * 1000, kPauseSeconds, game.longestOverall * 1000);
    return game.torn || game.backwards ? 1 : 0;
}
