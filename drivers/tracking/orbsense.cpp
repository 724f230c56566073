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
    return s.hmdList.Count;
}

int32_t ControllerCount(const Service& s)
{
    return s.controllerList.Count;
}

int32_t ControllerId(const Service& s, int index)
{
    return s.controllerList.Ids[index];
}

void Connect(Service& s, StartPollingFn startPolling)
{
    bool started = false;
    if (PSM_Initialize(kHost, kPort, kTimeout) == PSM_SUCCESS) {
        // Whatever the library leaves in the cleared lists decides the devices.
        std::memset(&s.controllerList, 0, sizeof s.controllerList);
        PSM_GetControllerList(&s.controllerList, kTimeout);
        std::memset(&s.hmdList, 0, sizeof s.hmdList);
        PSM_GetHmdList(&s.hmdList, kTimeout);
    }
    if (HmdCount(s) >= 1 && PSM_AllocateHmdListener(s.hmdList.FirstId) == PSM_SUCCESS &&
        PSM_StartHmdDataStream(s.hmdList.FirstId, kStreamFlags, kTimeout) == PSM_SUCCESS)
        started = true;
    for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
        const int32_t id = ControllerId(s, i);
        if (PSM_AllocateControllerListener(id) == PSM_SUCCESS &&
            PSM_StartControllerDataStream(id, kStreamFlags, kTimeout) == PSM_SUCCESS)
            started = true;
    }
    if (!started)
        return;  // idle for the rest of the load
    s.streamsStarted = true;
    s.running.store(true, std::memory_order_release);
    s.threadStarted = startPolling(s);
    // Without a thread there are no samples: report no device, but still
    // stop the streams at unload.
    if (!s.threadStarted)
        s.running.store(false, std::memory_order_release);
}

void PollDevice(bool hmd, int32_t id, DevicePose& pose)
{
    if (hmd) {
        PSM_GetHmdPosition(id, pose.position);
        PSM_GetHmdOrientation(id, pose.orientation);
    } else {
        PSM_GetControllerPosition(id, pose.position);
        PSM_GetControllerOrientation(id, pose.orientation);
    }
}

// The raw values of one cycle, as the client library left them.
struct RawControllers {
    DevicePose pose[2];
    ControllerInput input[2];
};

// The pose converted, and re-based when the base is known.
ConvertedPose Publishable(const DevicePose& raw, const float* base)
{
    ConvertedPose p = ConvertPose(raw);
    if (base)
        for (int i = 0; i < 3; ++i)
            p.angles[i] = WrapSingle(p.angles[i], base[i]);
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
        c.controller[i].pose = Publishable(raw.pose[i], base ? base + 3 * i : nullptr);
        c.controller[i].input = raw.input[i];
    }
    c.rebased = base ? 1u : 0u;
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
    const size_t position = At + offsetof(ConvertedPose, position);
    const size_t angle = At + offsetof(ConvertedPose, angles);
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
    constexpr size_t at = offsetof(ControllersSample, controller) + Index * sizeof(ControllerSample);
    LoadPose<at + offsetof(ControllerSample, pose)>(w, rebased, r, angles);
    const size_t input = at + offsetof(ControllerSample, input);
    r->Buttons = static_cast<uint16_t>(w.Get<uint32_t>(input + offsetof(ControllerInput, Buttons)));
    r->Trigger = w.Get<float>(input + offsetof(ControllerInput, Trigger));
    r->AxisX = w.Get<float>(input + offsetof(ControllerInput, AxisX));
    r->AxisY = w.Get<float>(input + offsetof(ControllerInput, AxisY));
}

}  // namespace

void ConnectOnce(Service& s, StartPollingFn startPolling)
{
    s.connection.Run([&] { Connect(s, startPolling); });
}

void PollService(Service& s)
{
    // The library hands out each controller's state record; it updates the
    // record inside PSM_Update, so the values are read here, after it.
    const PsmControllerState* state[2] = {nullptr, nullptr};
    DevicePose hmd = {}, publishedHmd = {};
    RawControllers controllers = {}, publishedControllers = {};
    const float *hmdBase = nullptr, *controllersBase = nullptr;  // as last published
    while (s.running.load(std::memory_order_acquire)) {
        PSM_Update();
        if (HmdCount(s) >= 1)
            PollDevice(true, s.hmdList.FirstId, hmd);
        for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
            const int32_t id = ControllerId(s, i);
            PollDevice(false, id, controllers.pose[i]);
            state[i] = PSM_GetController(id);
            controllers.input[i] = ReadControllerInput(reinterpret_cast<const unsigned char*>(state[i]), i + 1);
        }
        // The loop spins far faster than the service sends: only a change,
        // or a base just taken, is converted and published, which also
        // keeps the readers' cache lines quiet. Until then the rings hold
        // zeros, which is what an all-zero sample converts to.
        const float* base = s.hmdBase.Taken();
        if (std::memcmp(&hmd, &publishedHmd, sizeof hmd) != 0 || base != hmdBase) {
            s.hmdSamples.Publish(Convert(hmd, base));
            publishedHmd = hmd;
            hmdBase = base;
        }
        base = s.controllersBase.Taken();
        if (std::memcmp(&controllers, &publishedControllers, sizeof controllers) != 0 || base != controllersBase) {
            s.controllerSamples.Publish(Convert(controllers, base));
            publishedControllers = controllers;
            controllersBase = base;
        }
    }
}

void StopService(Service& s, WaitPollingFn waitPolling)
{
    if (!s.streamsStarted)
        return;
    s.running.store(false, std::memory_order_release);
    // No polling call may overlap the stop, free and shutdown calls.
    if (s.threadStarted)
        waitPolling(s);
    if (HmdCount(s) >= 1) {
        PSM_StopHmdDataStream(s.hmdList.FirstId, kTimeout);
        PSM_FreeHmdListener(s.hmdList.FirstId);
    }
    for (int i = 0; i < 2 && i < ControllerCount(s); ++i) {
        PSM_StopControllerDataStream(ControllerId(s, i), kTimeout);
        PSM_FreeControllerListener(ControllerId(s, i));
    }
    PSM_Shutdown();
}

int32_t ReadHMD(Service& s, HMDData* hmd)
{
    if (!s.running.load(std::memory_order_acquire) || HmdCount(s) < 1) {
        ZeroHMD(hmd);
        return AURX_NO_DEVICE;
    }
    bool rebased = false;
    float angles[3] = {};
    s.hmdSamples.Read([&](const HMDWords& w) {
        rebased = w.Get<uint32_t>(offsetof(HMDSample, rebased)) != 0;
        LoadPose<offsetof(HMDSample, hmd)>(w, rebased, hmd, angles);
    });
    if (!rebased)
        ReportAngles(angles, s.hmdBase.Take(angles), hmd);
    return AURX_OK;
}

int32_t ReadControllers(Service& s, ControllerData* first, ControllerData* second)
{
    if (!s.running.load(std::memory_order_acquire)) {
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
    s.controllerSamples.Read([&](const ControllerWords& w) {
        rebased = w.Get<uint32_t>(offsetof(ControllersSample, rebased)) != 0;
        LoadController<0>(w, rebased, first, angles);
        if (count >= 2)
            LoadController<1>(w, rebased, second, angles + 3);
    });
    if (rebased)
        return AURX_OK;
    // Both controllers take their bases in the same call, from one sample.
    const float* base = s.controllersBase.Take(angles);
    ReportAngles(angles, base, first);
    if (count >= 2)
        ReportAngles(angles + 3, base + 3, second);
    return AURX_OK;
}

}  // namespace aurx::orbsense
