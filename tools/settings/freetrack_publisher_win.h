// The FreeTrack publisher, phase by phase: start-up, the lines a user reads,
// one pass at a time, the wait between passes and the stop. Aurxconf
// freetrack runs it in its console; another host runs the same phases with
// a stop of its own.
#pragma once
#define AURX_NO_PROTOTYPES
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "aurx_client_win.h"
#include "play_keys_win.h"
#include "freetrack.h"
#include "ft_frame.h"
#include "ft_shared_win.h"
#include "owners.h"
#include "pacer.h"
#include "pose_profiles_win.h"
#include "settings_watch_win.h"

namespace aurx::aurxconf {

// Held while a publisher of ours runs: a second one, and Aurxconf status,
// find it by name.
extern const wchar_t* const kFreeTrackPublisherName;
// Who else writes the mapping, as the messages name it.
extern const char* const kForeignFreeTrackPublisher;

// Whether DataID moves within about ms milliseconds: someone writes frames.
bool FreeTrackFramesMove(const aurx::freetrack::FTHeap* heap, int ms);
// Where games find the client library, and whose the libraries there are.
std::string FreeTrackClientFolderText();

class FreeTrackPublisher {
public:
    explicit FreeTrackPublisher(const FreeTrackOptions& options);
    ~FreeTrackPublisher();
    FreeTrackPublisher(const FreeTrackPublisher&) = delete;
    FreeTrackPublisher& operator=(const FreeTrackPublisher&) = delete;

    // The single-publisher claim, Aurx, the profiles and the mapping. 0, or
    // the exit code with its message printed.
    int Start();
    // Where games look, what is published and how to stop it (with
    // untilStopped, "Ctrl+C stops"); the pacing starts here.
    void Announce(bool untilStopped);
    // One pass: the keys and the centre request, the read, the other tracker, the game's
    // number, the profile and the frame. False when publishing must end
    // (Stop then gives the exit code).
    bool Pass();
    // Until the next pass is due: slower while the pose is at rest.
    void WaitForNextPass();
    // The last line; the exit code.
    int Stop();

private:
    void CentreIfRequested();
    bool AnotherTrackerWrites();
    void FollowGame();
    void SayAbsent(int32_t result);
    void SayPresent();
    void SayUdpChange(double now);
    void Publish(const HMDData& hmd, const HMDData& raw, double now);

    const FreeTrackOptions options_;
    aurx::win32::UniqueHandle claim_;
    aurx::client::AurxClient aurx_;
    PoseProfiles profiles_;
    aurx::freetrack::SharedHeap shared_;
    aurx::freetrack::FTHeap* heap_ = nullptr;
    uint32_t written_ = 0;  // the DataID of our last frame
    PlayKeys keys_;         // Keys.ini's actions and the session's centre request
    std::optional<aurx::win32::Pacer> pacer_;
    CentreMirror mirror_;
    ForegroundProgram foreground_;
    aurx::freetrack::FramePose lastPose_ = {}, lastRaw_ = {};
    bool absent_ = false, wroteAny_ = false;
    double lastChange_ = 0, lastWrite_ = 0;
    int32_t gameId_ = 0;
    long published_ = 0;
    int result_ = 0;
    // While Udp is the driver: its values, looked at ten times a second.
    std::optional<aurx::udp::SettingsWatch> udpWatch_;
    double udpCheckAt_ = 0;
};

}  // namespace aurx::aurxconf
