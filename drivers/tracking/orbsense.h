// Orbsense's portable core: the once-only connection to the tracking
// service, the polling loop, the orderly stop, and the two read exports.
// The platform binding supplies the polling thread (orbsense_win.cpp on
// Windows, std::thread in the native tests).
//
// Threads: the callers' threads run EnsureConnected and the reads; the
// polling thread is the only one that calls the client library after the
// connection step, and the only writer of the samples, which it hands to
// the readers through a SampleRing once per cycle.
#pragma once
#include <atomic>

#include "aurx.h"
#include "psmove_client.h"
#include "pose.h"
#include "sample_ring.h"

namespace orbsense {

struct DevicePose {
    float Position[3];     // x, y, z, the service's centimetres
    float Orientation[4];  // w, x, y, z
};

// What one polling cycle left, copied out of the client library.
struct Sample {
    DevicePose Hmd;
    DevicePose Controller[2];
    ControllerInput Input[2];  // from the state record, on the polling thread
};

// The angles a device was first reported with; taken once, by one caller.
class AngleBase {
public:
    // The stored base; the first caller stores `angles` (six values).
    const double* Take(const double* angles);

private:
    std::atomic<int> state_{0};  // 0 not taken, 1 being taken, 2 taken
    double angles_[6] = {};
};

// One per loaded driver; all zero at load.
struct Service {
    std::atomic<int> ConnectState{0};  // 0 not tried, 1 connecting, 2 done
    std::atomic<bool> Running{false};  // the polling loop runs while set
    bool StreamsStarted = false;       // the unload steps are due
    bool ThreadStarted = false;
    PsmHmdList HMDList = {};
    PsmControllerList ControllerList = {};
    SampleRing<Sample> Samples;
    AngleBase HMDBase, ControllersBase;
};

// Starts a thread that runs PollService(service); returns once it runs,
// false when no thread could be started.
using StartPollingFn = bool (*)(Service& service);
// Returns once the polling thread has left PollService for good.
using WaitPollingFn = void (*)(Service& service);

// The connection step, run exactly once by the first caller; concurrent
// first callers wait until it is done.
void EnsureConnected(Service& service, StartPollingFn startPolling);

// The polling loop: cycles while Running is set, without pause.
void PollService(Service& service);

// The unload steps: ends the polling loop, waits for it, then stops the
// streams, frees the listeners and shuts the client library down. Nothing
// when no stream was ever started.
void StopService(Service& service, WaitPollingFn waitPolling);

// The read exports, after EnsureConnected.
int32_t ReadHMD(Service& service, HMDData* hmd);
int32_t ReadControllers(Service& service, ControllerData* first, ControllerData* second);

}  // namespace orbsense
