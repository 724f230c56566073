#include "orbsense.h"

#include <cstring>
#include <thread>

#include "records.h"

namespace orbsense {

namespace {

const char* const kHost = "localhost";
const char* const kPort = "9512";
const int32_t kTimeout = 1000;
const uint32_t kStreamFlags = 27;

int32_t HmdCount(const Service& s)
{
    return s.HMDList.Count;
}

int32_t ControllerCount(const Service& s)
{
    return s.ControllerList.Count;
}

int32_t ControllerId(const Service& s, int index)
{
    return s.ControllerList.Ids[index];
}

void Connect(Service& s, StartPollingFn startPolling)
{
    bool started = false;
    if (PSM_Initialize(kHost, kPort, kTimeout) == PSM_SUCCESS) {
        // Whatever the library leaves in the cleared lists decides the devices.
        std::memset(&s.ControllerList, 0, sizeof s.ControllerList);
        PSM_GetControllerList(&s.ControllerList, kTimeout);
        std::memset(&s.HMDList, 0, sizeof s.HMDList);
        PSM_GetHmdList(&s.HMDList, kTimeout);
    }
    if (HmdCount(s) >= 1 && PSM_AllocateHmdListener(s.HMDList.FirstId) == PSM_SUCCESS &&
        PSM_StartHmdDataStream(s.HMDList.FirstId, kStreamFlags, kTimeout) == PSM_SUCCESS)
        started = true;
    for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
        const int32_t id = ControllerId(s, i);
        if (PSM_AllocateControllerListener(id) == PSM_SUCCESS &&
            PSM_StartControllerDataStream(id, kStreamFlags, kTimeout) == PSM_SUCCESS)
            started = true;
    }
    if (!started)
        return;  // idle for the rest of the load
    s.StreamsStarted = true;
    s.Running.store(true, std::memory_order_release);
    s.ThreadStarted = startPolling(s);
    // Without a thread there are no samples: report no device, but still
    // stop the streams at unload.
    if (!s.ThreadStarted)
        s.Running.store(false, std::memory_order_release);
}

void PollDevice(bool hmd, int32_t id, DevicePose& pose)
{
    if (hmd) {
        PSM_GetHmdPosition(id, pose.Position);
        PSM_GetHmdOrientation(id, pose.Orientation);
    } else {
        PSM_GetControllerPosition(id, pose.Position);
        PSM_GetControllerOrientation(id, pose.Orientation);
    }
}

void FillPose(const DevicePose& pose, const double* base, const EulerAngles& a, double* out)
{
    out[0] = ScalePosition(pose.Position[0]);
    out[1] = ScalePosition(pose.Position[1]);
    out[2] = ScalePosition(pose.Position[2]);
    out[3] = WrapAngle(a.Yaw, base[0]);
    out[4] = WrapAngle(a.Pitch, base[1]);
    out[5] = WrapAngle(a.Roll, base[2]);
}

EulerAngles Angles(const DevicePose& pose)
{
    const float* q = pose.Orientation;
    return QuaternionToEuler(q[0], q[1], q[2], q[3]);
}

void FillController(const DevicePose& pose, const ControllerInput& in, const double* base, const EulerAngles& a,
                    ControllerData* r)
{
    double v[6];
    FillPose(pose, base, a, v);
    r->X = v[0];
    r->Y = v[1];
    r->Z = v[2];
    r->Yaw = v[3];
    r->Pitch = v[4];
    r->Roll = v[5];
    r->Buttons = static_cast<uint16_t>(in.Buttons);
    r->Trigger = in.Trigger;
    r->AxisX = in.AxisX;
    r->AxisY = in.AxisY;
}

}  // namespace

const double* AngleBase::Take(const double* angles)
{
    if (state_.load(std::memory_order_acquire) == 2)
        return angles_;
    int expected = 0;
    if (state_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        std::memcpy(angles_, angles, sizeof angles_);
        state_.store(2, std::memory_order_release);
    } else {
        // Another first caller is storing six doubles right now.
        while (state_.load(std::memory_order_acquire) != 2)
            std::this_thread::yield();
    }
    return angles_;
}

void EnsureConnected(Service& s, StartPollingFn startPolling)
{
    if (s.ConnectState.load(std::memory_order_acquire) == 2)
        return;
    int expected = 0;
    if (s.ConnectState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        Connect(s, startPolling);
        s.ConnectState.store(2, std::memory_order_release);
        return;
    }
    // Only the first calls of a load come here, while the winner connects.
    while (s.ConnectState.load(std::memory_order_acquire) != 2)
        std::this_thread::yield();
}

void PollService(Service& s)
{
    // The library hands out each controller's state record; it updates the
    // record inside PSM_Update, so the values are read here, after it.
    const PsmControllerState* state[2] = {nullptr, nullptr};
    Sample sample = {};
    Sample published = {};
    while (s.Running.load(std::memory_order_acquire)) {
        PSM_Update();
        if (HmdCount(s) >= 1)
            PollDevice(true, s.HMDList.FirstId, sample.Hmd);
        for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
            const int32_t id = ControllerId(s, i);
            PollDevice(false, id, sample.Controller[i]);
            state[i] = PSM_GetController(id);
            sample.Input[i] = ReadControllerInput(reinterpret_cast<const unsigned char*>(state[i]), i + 1);
        }
        // The loop spins far faster than the service sends; publishing only
        // changes keeps the readers' cache lines quiet.
        if (std::memcmp(&sample, &published, sizeof sample) != 0) {
            s.Samples.Publish(sample);
            published = sample;
        }
    }
}

void StopService(Service& s, WaitPollingFn waitPolling)
{
    if (!s.StreamsStarted)
        return;
    s.Running.store(false, std::memory_order_release);
    // No polling call may overlap the stop, free and shutdown calls.
    if (s.ThreadStarted)
        waitPolling(s);
    if (HmdCount(s) >= 1) {
        PSM_StopHmdDataStream(s.HMDList.FirstId, kTimeout);
        PSM_FreeHmdListener(s.HMDList.FirstId);
    }
    for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
        PSM_StopControllerDataStream(ControllerId(s, i), kTimeout);
        PSM_FreeControllerListener(ControllerId(s, i));
    }
    PSM_Shutdown();
}

int32_t ReadHMD(Service& s, HMDData* hmd)
{
    if (!s.Running.load(std::memory_order_acquire) || HmdCount(s) < 1) {
        ZeroHMD(hmd);
        return AURX_NO_DEVICE;
    }
    Sample sample;
    s.Samples.Read(sample);
    const EulerAngles a = Angles(sample.Hmd);
    const double angles[6] = {a.Yaw, a.Pitch, a.Roll, 0.0, 0.0, 0.0};
    double v[6];
    FillPose(sample.Hmd, s.HMDBase.Take(angles), a, v);
    hmd->X = v[0];
    hmd->Y = v[1];
    hmd->Z = v[2];
    hmd->Yaw = v[3];
    hmd->Pitch = v[4];
    hmd->Roll = v[5];
    return AURX_OK;
}

int32_t ReadControllers(Service& s, ControllerData* first, ControllerData* second)
{
    ZeroController(first);
    ZeroController(second);
    if (!s.Running.load(std::memory_order_acquire))
        return AURX_NO_DEVICE;
    const int32_t count = ControllerCount(s);
    if (count < 1)
        return AURX_OK;
    Sample sample;
    s.Samples.Read(sample);
    // Both controllers take their bases in the same call, from one sample.
    const EulerAngles a1 = Angles(sample.Controller[0]);
    const EulerAngles a2 = count >= 2 ? Angles(sample.Controller[1]) : EulerAngles{0.0, 0.0, 0.0};
    const double angles[6] = {a1.Yaw, a1.Pitch, a1.Roll, a2.Yaw, a2.Pitch, a2.Roll};
    const double* base = s.ControllersBase.Take(angles);
    FillController(sample.Controller[0], sample.Input[0], base, a1, first);
    if (count >= 2)
        FillController(sample.Controller[1], sample.Input[1], base + 3, a2, second);
    return AURX_OK;
}

}  // namespace orbsense
