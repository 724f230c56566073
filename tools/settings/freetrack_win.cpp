// Aurxconf freetrack: reads the HMD through Aurx at a steady rate and writes
// each pose into the FreeTrack mapping, where games read it through their
// FreeTrack client library.
#define AURX_NO_PROTOTYPES
#include "freetrack_win.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "aurx.h"
#include "candidate_win.h"
#include "centre_win.h"
#include "cli.h"
#include "contract.h"
#include "driver_load_win.h"
#include "freetrack.h"
#include "ft_frame.h"
#include "ft_shared_win.h"
#include "names.h"
#include "proc_address.h"
#include "pose_profiles_win.h"
#include "settings_win.h"
#include "owners.h"

using namespace aurx::freetrack;

namespace aurx::aurxconf {

namespace {

// Held while a publisher of ours runs: a second one, and Aurxconf status,
// find it by name.
const wchar_t* const kPublisherName = L"AurivexFreeTrackPublisher";
const wchar_t* const kClientKey = L"Software\\Freetrack\\FreetrackClient";
constexpr DWORD kMutexWaitMs = 5;
// A pose that has not changed for this long is at rest (a tracker never
// holds still to the last bit; a stopped one, or a driver at rest, does).
constexpr double kRestAfterSeconds = 1.0;

volatile LONG g_stop = 0;
HANDLE g_stopped = nullptr;  // set when the loop has left the mapping whole

// The first Ctrl+C ends the loop after its frame; a second one, when a
// driver call does not come back, ends the program.
BOOL WINAPI OnCtrl(DWORD event)
{
    const bool first = InterlockedExchange(&g_stop, 1) == 0;
    // Closing the console ends the process when this returns: let the frame
    // being written finish first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_stopped, 1000);
    return first;
}

struct OwnedHeap {
    ~OwnedHeap() { CloseSharedHeap(&Shared); }
    SharedHeap Shared;
};

double Seconds()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// Whether DataID moves within about ms milliseconds: someone writes frames.
bool SomeoneWrites(const FTHeap* heap, int ms)
{
    const uint32_t first = LoadDataId(heap);
    for (int waited = 0; waited < ms; waited += 10) {
        Sleep(10);
        if (LoadDataId(heap) != first)
            return true;
    }
    return false;
}

// Bit for bit: a value that changed in its last bit is a new frame.
bool SamePose(const FramePose& a, const FramePose& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Passes at most rate times a second on the performance counter, in Sleep
// calls at a 1 ms timer period: at 1000 a second one Sleep(1) a pass, which
// costs less than a waitable timer's two calls (under Wine, less than half the
// CPU). After a stall (a slow driver) it starts afresh instead of hurrying
// through the missed passes. At rest it slows to kRestRate until the next
// change, which it then sees at most 1/kRestRate late.
class PassClock {
public:
    static constexpr double kRestRate = 100;

    explicit PassClock(long rate) : period_(1.0 / static_cast<double>(rate)), due_(Seconds()) { timeBeginPeriod(1); }
    ~PassClock() { timeEndPeriod(1); }
    PassClock(const PassClock&) = delete;
    PassClock& operator=(const PassClock&) = delete;

    void WaitForNextPass(bool resting)
    {
        const double period = resting ? std::max(period_, 1.0 / kRestRate) : period_;
        due_ += period;
        for (double now = Seconds(), left = due_ - now; left > 0; now = Seconds(), left = due_ - now) {
            // Less than half a millisecond early is no harm: the next pass
            // is due on the same clock.
            const DWORD ms = static_cast<DWORD>(left * 1000.0 + 0.5);
            if (ms == 0)
                return;
            Sleep(ms);
        }
        if (due_ < Seconds() - period)
            due_ = Seconds();
    }

private:
    double period_, due_;
};

std::string ClientFolderText();

const char* const kForeign =
    "another program (opentrack, FreeTrack or a similar tracker) is publishing head poses to games through "
    "FreeTrack";

}  // namespace

int RunFreeTrack(const Command& command)
{
    FreeTrackOptions options;
    std::string error;
    if (!ParseFreeTrackOptions(command.args, &options, &error)) {
        PrintLine("Error: " + error);
        return 2;
    }
    aurx::win32::UniqueHandle publisher(CreateMutexW(nullptr, FALSE, kPublisherName));
    if (!publisher || GetLastError() == ERROR_ALREADY_EXISTS) {
        PrintLine(
            "Error: another Aurxconf freetrack is already publishing to games; one is enough. Stop it with "
            "Ctrl+C in its window first to start a new one.");
        return 3;
    }
    // The driver runs in this process: one whose start-up never returns is
    // named here instead of hanging the publisher.
    if (SayIfConfiguredDriverIsStuck())
        return 1;
    const std::string aurxPath = ClientAurxPath(ReadLibraryValue());
    aurx::win32::UniqueModule aurxModule(LoadLibraryW(WideFromUtf8(aurxPath).c_str()));
    auto getHMD =
        aurxModule ? aurx::win32::ProcAddress<AurxGetHMDData>(aurxModule.Get(), aurx::kGetHMDDataName) : nullptr;
    auto setCentering =
        aurxModule ? aurx::win32::ProcAddress<AurxSetCentering>(aurxModule.Get(), aurx::kSetCenteringName) : nullptr;
    if (!getHMD || !setCentering) {
        PrintLine("Error: no usable Aurx at " + aurxPath + ": " + Fix("set-library PATH") + ".");
        return 1;
    }
    PoseProfiles profiles(options.profile);
    if (!profiles.Start(Seconds(), &error)) {
        PrintLine("Error: " + error + ".");
        return 2;
    }

    OwnedHeap owned;
    const DWORD opened = OpenSharedHeap(OpenMode::Create, &owned.Shared);
    if (opened != ERROR_SUCCESS) {
        PrintLine("Error: cannot create the FreeTrack mapping " + std::string(kMappingName) + " (" +
                  SystemMessage(opened) + ").");
        return 3;
    }
    FTHeap* heap = owned.Shared.heap;
    // A game's client library may have made the mapping already; a tracker
    // that owns it writes frames all the time.
    if (owned.Shared.existed && SomeoneWrites(heap, 300)) {
        PrintLine(std::string("Error: ") + kForeign +
                  ". Stop its tracking (or its FreeTrack output), then run Aurxconf freetrack again.");
        return 3;
    }
    uint32_t written;
    {
        MutexHold hold(owned.Shared.mutex, 1000);
        written = StartPublishing(heap);
    }

    aurx::win32::UniqueHandle stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_stopped = stopped.Get();
    SetConsoleCtrlHandler(OnCtrl, TRUE);
    PrintLine("FreeTrack: " + ClientFolderText() + ".");
    PrintLine("Publishing the HMD to FreeTrack games through " + aurxPath + ", reading up to " +
              std::to_string(options.rate) + " times a second and writing each change" +
              (options.frames ? "" : "; Ctrl+C stops"));
    aurx::centre::Listener centre;
    centre.Open();
    aurx::centre::CentreKey centreKey;
    PrintLine(kCentreHint);
    PassClock clock(options.rate);
    CentreMirror mirror;
    ForegroundProgram foreground;
    FramePose lastPose = {}, lastRaw = {};
    bool absent = false, wroteAny = false;
    double lastChange = Seconds();
    int32_t gameId = 0;
    long published = 0;
    int result = 0;
    for (long pass = 0; !g_stop && (options.frames == 0 || pass < options.frames); ++pass) {
        if (CentreNow(centre, centreKey) && setCentering(AURX_HMD) == AURX_OK) {
            mirror.Centred();
            profiles.Reset();  // the new centre at once, not filtered towards
        }
        HMDData hmd = {};
        const int32_t r = getHMD(&hmd);
        const double now = Seconds();
        const HMDData raw = mirror.Uncentred(hmd);
        // Only another tracker moves DataID: one load a pass sees it, also
        // while the pose stays.
        if (LoadDataId(heap) != written) {
            PrintLine(std::string("Error: ") + kForeign +
                      " as well; stopping, so that games get one "
                      "tracker's frames. Stop the other one, then run Aurxconf freetrack again.");
            result = 3;
            break;
        }
        // The game number stands alone: nothing else is ordered by it.
        const int32_t id = heap->GameID.load(std::memory_order_relaxed);
        if (id != gameId) {
            gameId = id;
            heap->GameID2.store(id, std::memory_order_relaxed);
            PrintLine(id ? "Game registered: FreeTrack game number " + std::to_string(id) + "."
                         : std::string("Game registration cleared."));
        }
        profiles.Pass(now, gameId, foreground.Name(now));
        if (r != AURX_OK) {
            if (!absent)
                PrintLine("HMD absent (Aurx answers " + std::to_string(r) +
                          "): games keep the last frame; Aurxconf status tells why.");
            absent = true;
        } else {
            if (absent) {
                PrintLine("HMD present again.");
                profiles.Reset();
            }
            absent = false;
            const FramePose pose = FromHmd(profiles.Process(hmd, now));
            const FramePose rawFrame = RawFromHmd(raw);
            // An unchanged pose is no new frame: games' FTGetData answers
            // false, as for a tracker between two camera frames.
            if (!wroteAny || !SamePose(pose, lastPose) || !SamePose(rawFrame, lastRaw)) {
                MutexHold hold(owned.Shared.mutex, kMutexWaitMs);
                if (hold.held() && LoadDataId(heap) == written) {
                    written = NextDataId(written);
                    WriteFrame(heap, pose, rawFrame, written);
                    lastPose = pose;
                    lastRaw = rawFrame;
                    lastChange = now;
                    wroteAny = true;
                    ++published;
                }
            }
        }
        if (options.frames == 0 || pass + 1 < options.frames)
            clock.WaitForNextPass(Seconds() - lastChange > kRestAfterSeconds);
    }
    SetEvent(g_stopped);
    SetConsoleCtrlHandler(OnCtrl, FALSE);
    if (result == 0)
        PrintLine("Stopped after " + std::to_string(published) + " frames; games keep the last one.");
    return result;
}

namespace {

// Where games find the client library, and whose the libraries there are.
std::string ClientFolderText()
{
    std::string line;
    wchar_t path[MAX_PATH + 1] = {};
    DWORD size = sizeof(path) - sizeof(wchar_t);
    const LONG r = RegGetValueW(HKEY_CURRENT_USER, kClientKey, L"Path", RRF_RT_REG_SZ, nullptr, path, &size);
    if (r != ERROR_SUCCESS || !path[0]) {
        line += std::string(
                    "no client folder registered (HKEY_CURRENT_USER\\Software\\Freetrack\\FreetrackClient, "
                    "Path ") +
                (r == ERROR_SUCCESS          ? "empty"
                 : r == ERROR_FILE_NOT_FOUND ? "missing"
                                             : "not a readable folder name") +
                "), so games find no tracker: install Aurivex, or name the folder of "
                "FreeTrackClient.dll there";
    } else {
        std::wstring folder = path;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        line += "games load from " + Utf8FromWide(folder) + ":";
        const wchar_t* files[] = {L"FreeTrackClient64.dll", L"FreeTrackClient.dll"};
        for (const wchar_t* file : files) {
            const std::wstring full = folder + file;
            std::string owner = "missing";
            if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) {
                owner = "another tracker's";
                DWORD ignored = 0;
                const DWORD n = GetFileVersionInfoSizeW(full.c_str(), &ignored);
                std::vector<unsigned char> info(n);
                wchar_t* product = nullptr;
                UINT length = 0;
                if (n && GetFileVersionInfoW(full.c_str(), 0, n, info.data()) &&
                    VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                                   reinterpret_cast<void**>(&product), &length) &&
                    product && std::wcscmp(product, L"Aurivex") == 0)
                    owner = "Aurivex's";
            }
            line += " " + Utf8FromWide(file) + " " + owner + (file == files[0] ? "," : "");
        }
    }
    return line;
}

}  // namespace

std::string FreeTrackStatusLine()
{
    std::string line = "FreeTrack: " + ClientFolderText() + ";";
    aurx::win32::UniqueHandle ours(OpenMutexW(SYNCHRONIZE, FALSE, kPublisherName));
    if (ours) {
        line += " publisher: Aurxconf freetrack runs";
    } else {
        OwnedHeap owned;
        if (OpenSharedHeap(OpenMode::Existing, &owned.Shared) == ERROR_SUCCESS && SomeoneWrites(owned.Shared.heap, 100))
            line += " publisher: another program runs";
        else
            line += " publisher: none runs (start Aurxconf freetrack)";
    }
    return line;
}

// Exit codes: 0 stopped, 1 no usable Aurx, 2 bad options, 3 another
// publisher owns the mapping.
extern const CommandInfo kFreeTrackCommand = {"freetrack",
                                              0,
                                              0,
                                              "",
                                              "",
                                              false,
                                              false,
                                              "freetrack [--profile NAME] [--rate HZ]\n"
                                              "                        publish the HMD to FreeTrack games (reads up "
                                              "to 1000\n"
                                              "                        times a second); --frames N stops after N reads",
                                              RunFreeTrack,
                                              true};

}  // namespace aurx::aurxconf
