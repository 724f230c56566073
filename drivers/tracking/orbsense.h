// Orbsense's portable core: the once-only connection to the tracking
// service, the polling loop, the orderly stop, and the two read exports.
// The platform binding supplies the polling thread (orbsense_win.cpp on
// Windows, std::thread in the native tests).
//
// Threads: the callers' threads run EnsureConnected and the reads; the
// polling thread is the only one that calls the client library after the
// connection step, and the only writer of the samples: it converts each
// changed sample and hands it to the readers through a SampleRing, so a
// read is a copy and a re-basing.
#pragma once
#include <atomic>
#include <cstring>

#include "aurx.h"
#include "psmove_client.h"
#include "pose.h"
#include "run_once.h"
#include "sample_ring.h"

namespace aurx::orbsense {

// What readers copy: the latest samples, converted on the polling thread.
// Once a device's base has been taken, the polling thread also re-bases
// the angles and marks the sample Rebased: a read is then a plain copy. A
// sample converted before that carries the angles as converted, and the
// reader re-bases them itself.
struct HMDSample {
    ConvertedPose hmd;
    uint32_t rebased;
};
struct ControllerSample {
    ConvertedPose pose;
    ControllerInput input;  // from the state record, on the polling thread
};
struct ControllersSample {
    ControllerSample controller[2];
    uint32_t rebased;
};

// The angles of the first reported pose: of the HMD (N = 3) or of both
// controllers (N = 6). Taken once, by one caller; read by the polling
// thread too, which re-bases the samples from then on.
template <int N>
class AngleBase {
public:
    // The stored base, or null while none has been taken.
    const float* Taken() const { return taken_.Done() ? angles_ : nullptr; }

    // The stored base; the first caller stores `angles` (N values).
    const float* Take(const float* angles)
    {
        taken_.Run([&] { std::memcpy(angles_, angles, sizeof angles_); });
        return angles_;
    }

private:
    aurx::lazy::RunOnce taken_;
    float angles_[N] = {};
};

// One per loaded driver; all zero at load.
struct Service {
    aurx::lazy::RunOnce connection;    // the connection step
    std::atomic<bool> running{false};  // the polling loop runs while set
    bool streamsStarted = false;       // the unload steps are due
    bool threadStarted = false;
    PsmHmdList hmdList = {};
    PsmControllerList controllerList = {};
    SampleRing<HMDSample> hmdSamples;
    SampleRing<ControllersSample> controllerSamples;
    AngleBase<3> hmdBase;
    AngleBase<6> controllersBase;  // both controllers, from one read
};

// Starts a thread that runs PollService(service); returns once it runs,
// false when no thread could be started.
using StartPollingFn = bool (*)(Service& service);
// Returns once the polling thread has left PollService for good.
using WaitPollingFn = void (*)(Service& service);

// The connection step, run exactly once by the first caller; concurrent
// first callers wait until it is done.
void ConnectOnce(Service& service, StartPollingFn startPolling);
// Every read: one load once connected.
inline void EnsureConnected(Service& service, StartPollingFn startPolling)
{
    if (!service.connection.Done())
        ConnectOnce(service, startPolling);
}

// The polling loop: cycles while Running is set, without pause.
void PollService(Service& service);

// The unload steps: ends the polling loop, waits for it, then stops the
// streams, frees the listeners and shuts the client library down. Nothing
// when no stream was ever started.
void StopService(Service& service, WaitPollingFn waitPolling);

// The read exports, after EnsureConnected.
int32_t ReadHMD(Service& service, HMDData* hmd);
int32_t ReadControllers(Service& service, ControllerData* first, ControllerData* second);

}  // namespace aurx::orbsense
