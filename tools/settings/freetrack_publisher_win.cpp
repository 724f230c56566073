#include "freetrack_publisher_win.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "candidate_win.h"
#include "driver_load_win.h"
#include "play_keys_win.h"
#include "receiver_diagnosis.h"
#include "settings_win.h"
#include "steady_clock.h"

using namespace aurx::freetrack;
using aurx::win32::SteadySeconds;

namespace aurx::aurxconf {

const wchar_t* const kFreeTrackPublisherName = L"AurivexFreeTrackPublisher";
const char* const kForeignFreeTrackPublisher =
    "another program (opentrack, FreeTrack or a similar tracker) is publishing head poses to games through "
    "FreeTrack";

namespace {

const wchar_t* const kClientKey = L"Software\\Freetrack\\FreetrackClient";
constexpr DWORD kMutexWaitMs = 5;
// A pose that has not changed for this long is at rest (a tracker never
// holds still to the last bit; a stopped one, or a driver at rest, does).
constexpr double kRestAfterSeconds = 1.0;
// At rest the passes slow to this rate until the next change, which is then
// seen at most 1/kRestRate late.
constexpr double kRestRate = 200;
// A still head is a live tracker: games that read DataID take a counter that
// stops as a paused or lost tracker, so an unchanged pose goes out again
// once this long has passed since the last frame (every resting pass).
constexpr double kRepeatSeconds = 0.004;

// Bit for bit: a value that changed in its last bit is a new frame.
bool SamePose(const FramePose& a, const FramePose& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Whether DataID moves within about ms milliseconds: someone writes frames.
bool FreeTrackFramesMove(const FTHeap* heap, int ms)
{
    const uint32_t first = LoadDataId(heap);
    for (int waited = 0; waited < ms; waited += 10) {
        Sleep(10);
        if (LoadDataId(heap) != first)
            return true;
    }
    return false;
}

// Where games find the client library, and whose the libraries there are.
std::string FreeTrackClientFolderText()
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

FreeTrackPublisher::FreeTrackPublisher(const FreeTrackOptions& options) : options_(options), profiles_(options.profile)
{
}

FreeTrackPublisher::~FreeTrackPublisher() = default;

int FreeTrackPublisher::Start()
{
    claim_.Reset(CreateMutexW(nullptr, FALSE, kFreeTrackPublisherName));
    if (!claim_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        PrintLine(
            "Error: another Aurxconf freetrack is already publishing to games; one is enough. Stop it with "
            "Ctrl+C in its window first to start a new one.");
        return 3;
    }
    // The driver runs in this process: one whose start-up never returns is
    // named here instead of hanging the publisher.
    if (SayIfConfiguredDriverIsStuck())
        return 1;
    if (!LoadCommandAurx(&aurx_))
        return 1;
    aurx::LoadVerdict choice;
    if (aurx::ReadDriverChoice(&choice) && _stricmp(choice.file.c_str(), aurx::udp::kUdpFile) == 0)
        udpWatch_.emplace();
    std::string error;
    if (!profiles_.Start(SteadySeconds(), &error)) {
        PrintLine("Error: " + error + ".");
        return 2;
    }
    const DWORD opened = OpenSharedHeap(OpenMode::Create, &shared_);
    if (opened != ERROR_SUCCESS) {
        PrintLine("Error: cannot create the FreeTrack mapping " + std::string(kMappingName) + " (" +
                  SystemMessage(opened) + ").");
        return 3;
    }
    heap_ = shared_.heap;
    // A game's client library may have made the mapping already; a tracker
    // that owns it writes frames all the time.
    if (shared_.existed && FreeTrackFramesMove(heap_, 300)) {
        PrintLine(std::string("Error: ") + kForeignFreeTrackPublisher +
                  ". Stop its tracking (or its FreeTrack output), then run Aurxconf freetrack again.");
        return 3;
    }
    MutexHold hold(shared_.mutex, 1000);
    written_ = StartPublishing(heap_);
    return 0;
}

void FreeTrackPublisher::Announce(bool untilStopped)
{
    PrintLine("FreeTrack: " + FreeTrackClientFolderText() + ".");
    PrintLine("Publishing the HMD to FreeTrack games through " + Utf8FromWide(aurx_.path) + ", reading up to " +
              std::to_string(options_.rate) +
              " times a second and writing each change (a still pose again every 5 ms)" +
              (untilStopped ? "; Ctrl+C stops" : ""));
    keys_.Start(SteadySeconds());
    // Sleep calls, not the timer: at 1000 passes a second they cost less.
    pacer_.emplace(static_cast<double>(options_.rate), aurx::win32::Pacer::Wait::Sleep);
    lastChange_ = SteadySeconds();
}

bool FreeTrackPublisher::Pass()
{
    CentreIfRequested();
    HMDData hmd = {};
    const int32_t r = aurx_.functions.getHMD(&hmd);
    const double now = SteadySeconds();
    const HMDData raw = mirror_.Uncentred(hmd);
    if (AnotherTrackerWrites()) {
        result_ = 3;
        return false;
    }
    FollowGame();
    SayUdpChange(now);
    profiles_.Pass(now, gameId_, foreground_.Name(now));
    if (r != AURX_OK) {
        SayAbsent(r);
        return true;
    }
    SayPresent();
    Publish(hmd, raw, now);
    return true;
}

void FreeTrackPublisher::WaitForNextPass()
{
    const bool resting = SteadySeconds() - lastChange_ > kRestAfterSeconds;
    const double rate = static_cast<double>(options_.rate);
    pacer_->SetRate(resting ? std::min(rate, kRestRate) : rate);
    pacer_->WaitForNextPass();
}

int FreeTrackPublisher::Stop()
{
    if (result_ == 0)
        PrintLine("Stopped after " + std::to_string(published_) + " frames; games keep the last one.");
    return result_;
}

void FreeTrackPublisher::CentreIfRequested()
{
    if (keys_.Pass(SteadySeconds(), profiles_) && aurx_.functions.setCentering(AURX_HMD) == AURX_OK) {
        keys_.Centred();
        mirror_.Centred();
        profiles_.Centred();  // the new centre at once, not filtered towards
    }
}

bool FreeTrackPublisher::AnotherTrackerWrites()
{
    // Only another tracker moves DataID: one load a pass sees it, also
    // while the pose stays.
    if (LoadDataId(heap_) == written_)
        return false;
    PrintLine(std::string("Error: ") + kForeignFreeTrackPublisher +
              " as well; stopping, so that games get one "
              "tracker's frames. Stop the other one, then run Aurxconf freetrack again.");
    return true;
}

void FreeTrackPublisher::FollowGame()
{
    // The game number stands alone: nothing else is ordered by it.
    const int32_t id = heap_->GameID.load(std::memory_order_relaxed);
    if (id == gameId_)
        return;
    gameId_ = id;
    heap_->GameID2.store(id, std::memory_order_relaxed);
    PrintLine(GameRegisteredLine(id));
}

void FreeTrackPublisher::SayAbsent(int32_t result)
{
    if (!absent_)
        PrintLine("HMD absent (Aurx answers " + std::to_string(result) +
                  "): games keep the last frame; Aurxconf status tells why.");
    absent_ = true;
}

void FreeTrackPublisher::SayUdpChange(double now)
{
    aurx::udp::SettingsReading values;
    if (!udpWatch_ || now < udpCheckAt_)
        return;
    udpCheckAt_ = now + 0.1;
    if (udpWatch_->Changed(&values))
        PrintLine(aurx::udp::SettingsTakenUpText(values.Ok(), values.values));
}

void FreeTrackPublisher::SayPresent()
{
    if (absent_) {
        PrintLine("HMD present again.");
        profiles_.Reset();
    }
    absent_ = false;
}

void FreeTrackPublisher::Publish(const HMDData& hmd, const HMDData& raw, double now)
{
    const FramePose pose = FromHmd(keys_.Output(profiles_.Process(hmd, now)));
    const FramePose rawFrame = RawFromHmd(raw);
    // A change goes out at once; an unchanged pose again every few
    // milliseconds, with DataID advancing as for any frame.
    const bool changed = !wroteAny_ || !SamePose(pose, lastPose_) || !SamePose(rawFrame, lastRaw_);
    if (!changed && now - lastWrite_ < kRepeatSeconds)
        return;
    MutexHold hold(shared_.mutex, kMutexWaitMs);
    if (!hold.held() || LoadDataId(heap_) != written_)
        return;
    written_ = NextDataId(written_);
    WriteFrame(heap_, pose, rawFrame, written_);
    lastPose_ = pose;
    lastRaw_ = rawFrame;
    lastWrite_ = now;
    if (changed)
        lastChange_ = now;
    wroteAny_ = true;
    ++published_;
}

}  // namespace aurx::aurxconf
