#include "orbsense.h"

#include <cstddef>
#include <cstring>
#include <thread>

#include "records.h"

namespace aurx::orbsense {

namespace {

const char* const kHost = "localhost";
const char* const kPort = "9512";
const int32_t kTimeout = 1000;
// The stream options asked for: position, physics, calibrated sensor and
// raw tracker data.
enum StreamFlag : uint32_t {
    kStreamPosition = 1u << 0,
    kStreamPhysics = 1u << 1,
    kStreamCalibratedSensors = 1u << 3,
    kStreamRawTracker = 1u << 4,
};
const uint32_t kStreamFlags = kStreamPosition | kStreamPhysics | kStreamCalibratedSensors | kStreamRawTracker;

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

// The raw values of one cycle, as the client library left them.
struct RawControllers {
    DevicePose Pose[2];
    ControllerInput Input[2];
};

// The pose converted, and re-based when the base is known.
ConvertedPose Publishable(const DevicePose& raw, const float* base)
{
    ConvertedPose p = ConvertPose(raw);
    if (base)
        for (int i = 0; i < 3; ++i)
            p.Angles[i] = WrapSingle(p.Angles[i], base[i]);
    return p;
}

HMDSample Convert(const DevicePose& raw, const float* base)
{
    return HMDSample{Publishable(raw, base), base ? 1u : 0u};
}

ControllersSample Convert(const RawControllers& raw, const float* base)
{
    ControllersSample c;
    for (int i = 0; i < 2; ++i) {
        c.Controller[i].Pose = Publishable(raw.Pose[i], base ? base + 3 * i : nullptr);
        c.Controller[i].Input = raw.Input[i];
    }
    c.Rebased = base ? 1u : 0u;
    return c;
}

// The reads take each field straight from the ring's slot (see Words).
using HMDWords = SampleRing<HMDSample>::Words;
using ControllerWords = SampleRing<ControllersSample>::Words;

// The pose at byte At of a slot into the record: the position, and the
// angles as reported when the sample is re-based, else into `angles`.
template <size_t At, class Words, class Record>
void LoadPose(const Words& w, bool rebased, Record* r, float* angles)
{
    const size_t position = At + offsetof(ConvertedPose, Position);
    const size_t angle = At + offsetof(ConvertedPose, Angles);
    r->X = w.template Get<float>(position);
    r->Y = w.template Get<float>(position + 4);
    r->Z = w.template Get<float>(position + 8);
    if (rebased) {
        r->Yaw = w.template Get<float>(angle);
        r->Pitch = w.template Get<float>(angle + 4);
        r->Roll = w.template Get<float>(angle + 8);
    } else {
        angles[0] = w.template Get<float>(angle);
        angles[1] = w.template Get<float>(angle + 4);
        angles[2] = w.template Get<float>(angle + 8);
    }
}

template <int Index>
void LoadController(const ControllerWords& w, bool rebased, ControllerData* r, float* angles)
{
    constexpr size_t at = offsetof(ControllersSample, Controller) + Index * sizeof(ControllerSample);
    LoadPose<at + offsetof(ControllerSample, Pose)>(w, rebased, r, angles);
    const size_t input = at + offsetof(ControllerSample, Input);
    r->Buttons = static_cast<uint16_t>(w.Get<uint32_t>(input + offsetof(ControllerInput, Buttons)));
    r->Trigger = w.Get<float>(input + offsetof(ControllerInput, Trigger));
    r->AxisX = w.Get<float>(input + offsetof(ControllerInput, AxisX));
    r->AxisY = w.Get<float>(input + offsetof(ControllerInput, AxisY));
}

}  // namespace

void ConnectOnce(Service& s, StartPollingFn startPolling)
{
    s.Connection.Run([&] { Connect(s, startPolling); });
}

void PollService(Service& s)
{
    // The library hands out each controller's state record; it updates the
    // record inside PSM_Update, so the values are read here, after it.
    const PsmControllerState* state[2] = {nullptr, nullptr};
    DevicePose hmd = {}, publishedHmd = {};
    RawControllers controllers = {}, publishedControllers = {};
    const float *hmdBase = nullptr, *controllersBase = nullptr;  // as last published
    while (s.Running.load(std::memory_order_acquire)) {
        PSM_Update();
        if (HmdCount(s) >= 1)
            PollDevice(true, s.HMDList.FirstId, hmd);
        for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
            const int32_t id = ControllerId(s, i);
            PollDevice(false, id, controllers.Pose[i]);
            state[i] = PSM_GetController(id);
            controllers.Input[i] = ReadControllerInput(reinterpret_cast<const unsigned char*>(state[i]), i + 1);
        }
        // The loop spins far faster than the service sends: only a change,
        // or a base just taken, is converted and published, which also
        // keeps the readers' cache lines quiet. Until then the rings hold
        // zeros, which is what an all-zero sample converts to.
        const float* base = s.HMDBase.Taken();
        if (std::memcmp(&hmd, &publishedHmd, sizeof hmd) != 0 || base != hmdBase) {
            s.HMDSamples.Publish(Convert(hmd, base));
            publishedHmd = hmd;
            hmdBase = base;
        }
        base = s.ControllersBase.Taken();
        if (std::memcmp(&controllers, &publishedControllers, sizeof controllers) != 0 || base != controllersBase) {
            s.ControllerSamples.Publish(Convert(controllers, base));
            publishedControllers = controllers;
            controllersBase = base;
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
    bool rebased = false;
    float angles[3] = {};
    s.HMDSamples.Read([&](const HMDWords& w) {
        rebased = w.Get<uint32_t>(offsetof(HMDSample, Rebased)) != 0;
        LoadPose<offsetof(HMDSample, Hmd)>(w, rebased, hmd, angles);
    });
    if (!rebased)
        ReportAngles(angles, s.HMDBase.Take(angles), hmd);
    return AURX_OK;
}

int32_t ReadControllers(Service& s, ControllerData* first, ControllerData* second)
{
    if (!s.Running.load(std::memory_order_acquire)) {
        ZeroController(first);
        ZeroController(second);
        return AURX_NO_DEVICE;
    }
    const int32_t count = ControllerCount(s);
    // A record is cleared on every call; one that is filled has every
    // field written below, which clears it just the same.
    if (count < 1)
        ZeroController(first);
    if (count < 2)
        ZeroController(second);
    if (count < 1)
        return AURX_OK;
    bool rebased = false;
    float angles[6] = {};  // the second three stay 0 with one controller listed
    s.ControllerSamples.Read([&](const ControllerWords& w) {
        rebased = w.Get<uint32_t>(offsetof(ControllersSample, Rebased)) != 0;
        LoadController<0>(w, rebased, first, angles);
        if (count >= 2)
            LoadController<1>(w, rebased, second, angles + 3);
    });
    if (rebased)
        return AURX_OK;
    // Both controllers take their bases in the same call, from one sample.
    const float* base = s.ControllersBase.Take(angles);
    ReportAngles(angles, base, first);
    if (count >= 2)
        ReportAngles(angles + 3, base + 3, second);
    return AURX_OK;
}

}  // namespace aurx::orbsense
