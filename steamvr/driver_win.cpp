// driver_aurivex.dll: Aurivex's controllers (and, when enabled, its HMD) as
// SteamVR devices. SteamVR's server loads it and calls HmdDriverFactory.
//
// Threads: SteamVR calls the provider and the devices on threads of its own;
// one pose thread of ours makes every Aurx call (Aurx takes no lock), adds
// devices as Aurx first reports them and sends their poses and inputs once
// SteamVR has activated them. Haptic events reach the pose thread through
// one atomic word per controller.
#include <windows.h>

#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#define AURX_NO_PROTOTYPES
#include "aurx_client_win.h"
#include "centre_request_win.h"
#include "keys_win.h"
#include "driver_core.h"
#include "encoding.h"
#include "owners.h"
#include "pacer.h"
#include "steady_clock.h"

namespace aurx::steamvr {

namespace {

const char kSection[] = "driver_aurivex";

enum class DeviceKind {
    Hmd,
    Left,
    Right
};

// Null until Init fills them and again after Cleanup. The devices hold a reference to the
// provider's one instance, so they see both changes without being told.
struct HostInterfaces {
    ovr::ServerDriverHost* host = nullptr;
    ovr::DriverInput* input = nullptr;
    ovr::Properties* properties = nullptr;
    ovr::Settings* settings = nullptr;
    ovr::DriverLog* log = nullptr;
};

// The values here stand for each setting that is absent or rejected. ReadSettings writes them
// before the pose thread starts and nothing writes them afterwards, which is why that thread reads
// them without a lock.
struct Config {
    bool enableHmd = false;
    int32_t poseRate = kDefaultPoseRate;
    WorldOffset offset = {1.0, 0.0};
    int32_t windowX = 0, windowY = 0;
    uint32_t windowWidth = 1280, windowHeight = 720;
    uint32_t renderWidth = 1024, renderHeight = 1024;
    float displayFrequency = 60.0f;
};

void Log(const HostInterfaces& h, const std::string& text)
{
    if (h.log)
        h.log->Log(("Aurivex: " + text).c_str());
}

// Writes one property as a batch of one. The tag must match the type and size of data, so callers
// go through the typed helpers below. The const_cast is there because the entry's buffer pointer
// is not const, although this is a write from data.
void SetProperty(const HostInterfaces& h, ovr::PropertyContainerHandle c, ovr::Property prop, const void* data,
                 uint32_t size, uint32_t tag)
{
    ovr::PropertyWrite w = {};
    w.prop = prop;
    w.writeType = ovr::PropertyWriteSet;
    w.buffer = const_cast<void*>(data);
    w.bufferSize = size;
    w.tag = tag;
    h.properties->WritePropertyBatch(c, &w, 1);
}
void SetString(const HostInterfaces& h, ovr::PropertyContainerHandle c, ovr::Property prop, const char* s)
{
    // The size counts the terminating zero: "aurivex" is written as 8 bytes.
    SetProperty(h, c, prop, s, static_cast<uint32_t>(std::strlen(s) + 1), ovr::kStringTag);
}
void SetInt32(const HostInterfaces& h, ovr::PropertyContainerHandle c, ovr::Property prop, int32_t v)
{
    SetProperty(h, c, prop, &v, sizeof v, ovr::kInt32Tag);
}
void SetFloat(const HostInterfaces& h, ovr::PropertyContainerHandle c, ovr::Property prop, float v)
{
    SetProperty(h, c, prop, &v, sizeof v, ovr::kFloatTag);
}
void SetBool(const HostInterfaces& h, ovr::PropertyContainerHandle c, ovr::Property prop, bool v)
{
    SetProperty(h, c, prop, &v, sizeof v, ovr::kBoolTag);
}

// A plain desktop window, as SteamVR's null-display drivers present.
class DesktopDisplay : public ovr::DisplayComponent {
public:
    explicit DesktopDisplay(const Config& c) : config_(c) {}
    void GetWindowBounds(int32_t* x, int32_t* y, uint32_t* width, uint32_t* height) override
    {
        *x = config_.windowX;
        *y = config_.windowY;
        *width = config_.windowWidth;
        *height = config_.windowHeight;
    }
    bool IsDisplayOnDesktop() override { return true; }
    bool IsDisplayRealDisplay() override { return false; }
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) override
    {
        *width = config_.renderWidth;
        *height = config_.renderHeight;
    }
    // The eyes share the window side by side: at 1280 x 720 each gets 640 x 720, the right one
    // starting at x = 640. With an odd width the halves round down, so one column at the right
    // edge belongs to neither eye.
    void GetEyeOutputViewport(ovr::Eye eye, uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) override
    {
        *width = config_.windowWidth / 2;
        *height = config_.windowHeight;
        *x = eye == ovr::EyeLeft ? 0 : config_.windowWidth / 2;
        *y = 0;
    }
    // The four values are tangents of the half angles, so 1 on each side is 45 degrees, a square
    // view of 90 by 90 degrees. Both eyes get the same one.
    void GetProjectionRaw(ovr::Eye, float* left, float* right, float* top, float* bottom) override
    {
        *left = -1.0f;
        *right = 1.0f;
        *top = -1.0f;
        *bottom = 1.0f;
    }
#if defined(_MSC_VER)
    // SteamVR calls by Microsoft's C++ convention, where the address of a returned struct comes
    // after this. Other compilers can order the two differently, so the other branch spells that
    // address out as the first parameter and returns it. GetPose is split for the same reason.
    ovr::DistortionCoordinates ComputeDistortion(ovr::Eye, float u, float v) override
    {
        ovr::DistortionCoordinates d;
        Undistorted(&d, u, v);
        return d;
    }
#else
    ovr::DistortionCoordinates* ComputeDistortion(ovr::DistortionCoordinates* result, ovr::Eye, float u,
                                                  float v) override
    {
        Undistorted(result, u, v);
        return result;
    }
#endif
    // The forward mapping changes nothing, so its inverse gives the same coordinates back.
    bool ComputeInverseDistortion(ovr::Vector2* result, ovr::Eye, uint32_t, float u, float v) override
    {
        result->v[0] = u;
        result->v[1] = v;
        return true;
    }

private:
    // All three colour channels sample the same point, so the image is neither warped nor
    // colour-corrected for a lens.
    static void Undistorted(ovr::DistortionCoordinates* d, float u, float v)
    {
        d->red[0] = d->green[0] = d->blue[0] = u;
        d->red[1] = d->green[1] = d->blue[1] = v;
    }
    const Config& config_;
};

// One SteamVR device, used from two sides. SteamVR's threads call the overrides, while the pose
// thread calls Report and owns the public flags. The sides meet only in the atomics, in lastPose_
// under its lock, and in id_ and components_, which Activate writes before it sets active_.
class Device : public ovr::TrackedDeviceServerDriver {
public:
    // Only references are kept here and nothing is read through them: the devices are built with
    // the provider, before Init has fetched the interfaces or read the settings.
    Device(DeviceKind kind, const HostInterfaces& h, const Config& c) : kind_(kind), h_(h), display_(c), config_(c) {}

    // Used both when the device is offered to SteamVR and for its serial number property, so the
    // two agree. It must stay different for each kind.
    const char* Serial() const
    {
        return kind_ == DeviceKind::Hmd ? "AURX-HMD" : (kind_ == DeviceKind::Left ? "AURX-LEFT" : "AURX-RIGHT");
    }
    DeviceKind Kind() const { return kind_; }

    ovr::InitError Activate(uint32_t deviceId) override
    {
        id_ = deviceId;
        const ovr::PropertyContainerHandle c = h_.properties->TrackedDeviceToPropertyContainer(deviceId);
        SetString(h_, c, ovr::PropTrackingSystemName, "aurivex");
        SetString(h_, c, ovr::PropManufacturerName, "Aurivex");
        SetString(h_, c, ovr::PropSerialNumber, Serial());
        SetString(h_, c, ovr::PropDriverVersion, "1.0.0");
        if (kind_ == DeviceKind::Hmd) {
            SetString(h_, c, ovr::PropModelNumber, "Aurivex HMD");
            SetString(h_, c, ovr::PropRenderModelName, "generic_hmd");
            SetFloat(h_, c, ovr::PropUserIpdMeters, 0.063f);
            SetFloat(h_, c, ovr::PropDisplayFrequency, config_.displayFrequency);
            SetFloat(h_, c, ovr::PropSecondsFromVsyncToPhotons, 0.0f);
            SetFloat(h_, c, ovr::PropUserHeadToEyeDepthMeters, 0.0f);
            SetBool(h_, c, ovr::PropIsOnDesktop, true);
            SetBool(h_, c, ovr::PropHasDisplayComponent, true);
            SetString(h_, c, ovr::PropNamedIconPathDeviceOff, "{aurivex}/icons/hmd_off.png");
            SetString(h_, c, ovr::PropNamedIconPathDeviceSearching, "{aurivex}/icons/hmd_off.png");
            SetString(h_, c, ovr::PropNamedIconPathDeviceReady, "{aurivex}/icons/hmd_ready.png");
            SetString(h_, c, ovr::PropNamedIconPathDeviceNotReady, "{aurivex}/icons/hmd_off.png");
        } else {
            SetString(h_, c, ovr::PropModelNumber, "Aurivex Controller");
            SetString(h_, c, ovr::PropRenderModelName, "vr_controller_vive_1_5");
            SetInt32(h_, c, ovr::PropControllerRoleHint,
                     kind_ == DeviceKind::Left ? ovr::RoleLeftHand : ovr::RoleRightHand);
            SetString(h_, c, ovr::PropControllerType, kControllerType);
            SetString(h_, c, ovr::PropInputProfilePath, "{aurivex}/input/aurivex_controller_profile.json");
            SetString(h_, c, ovr::PropNamedIconPathDeviceOff, "{aurivex}/icons/controller_off.png");
            SetString(h_, c, ovr::PropNamedIconPathDeviceSearching, "{aurivex}/icons/controller_off.png");
            SetString(h_, c, ovr::PropNamedIconPathDeviceReady, "{aurivex}/icons/controller_ready.png");
            SetString(h_, c, ovr::PropNamedIconPathDeviceNotReady, "{aurivex}/icons/controller_off.png");
            // A component's handle is kept at the index of its row in kInputRows. SendInputs
            // relies on that pairing to send each value to the right component.
            for (int i = 0; i < kInputCount; ++i) {
                const InputRow& row = kInputRows[i];
                if (row.kind == InputKind::Boolean)
                    h_.input->CreateBooleanComponent(c, row.component, &components_[i]);
                else
                    h_.input->CreateScalarComponent(
                        c, row.component, &components_[i], ovr::ScalarAbsolute,
                        row.kind == InputKind::ScalarOneSided ? ovr::NormalizedOneSided : ovr::NormalizedTwoSided);
            }
            // The call needs a plain handle to write to, so the result goes through a local before
            // the atomic. If it stays 0, RunFrame matches no haptic event to this controller.
            ovr::InputComponentHandle haptic = 0;
            h_.input->CreateHapticComponent(c, "/output/haptic", &haptic);
            haptic_.store(haptic);
        }
        // Whatever SteamVR knew of the device starts afresh: every input
        // value, and the state of an absent one, are sent again.
        fresh_.store(true);
        // This store comes last because it opens the device to the pose thread: once Report sees
        // it, id_, the component handles and fresh_ are all in place. Set any earlier, it would
        // let a pose go out with an old id.
        active_.store(true);
        return ovr::InitNone;
    }

    void Deactivate() override
    {
        // Cleared before busy_ is read, while Report sets busy_ before it reads active_. With both
        // orders kept, either Report sees the device inactive and sends nothing, or the loop below
        // sees it busy and waits.
        active_.store(false);
        // SteamVR's pose listener is not to be called once Deactivate
        // returns: wait out a cycle that saw the device active (bounded, and
        // never from within the pose thread itself).
        if (GetCurrentThreadId() == poseThreadId_.load())
            return;
        // At most 200 sleeps of a nominal 1 ms each, so a pose thread stuck in a call cannot hold
        // SteamVR here for ever.
        for (int i = 0; i < 200 && busy_.load(); ++i)
            Sleep(1);
    }

    void EnterStandby() override {}

    void* GetComponent(const char* nameAndVersion) override
    {
        // The cast to DisplayComponent comes before the loss of type to void*, so that the caller
        // gets the address of that very interface. Controllers answer null to every name, and the
        // HMD to all but the display's.
        if (kind_ == DeviceKind::Hmd && std::strcmp(nameAndVersion, ovr::kDisplayComponent) == 0)
            return static_cast<ovr::DisplayComponent*>(&display_);
        return nullptr;
    }

    void DebugRequest(const char*, char* response, uint32_t responseSize) override
    {
        if (response && responseSize)
            response[0] = '\0';
    }

#if defined(_MSC_VER)
    ovr::DriverPose GetPose() override
    {
        // Report may be writing the pose on the pose thread at this moment; the lock keeps the
        // copy from mixing two poses. Before the first report this is a disconnected pose with no
        // offset.
        std::lock_guard<std::mutex> hold(poseLock_);
        return lastPose_;
    }
#else
    ovr::DriverPose* GetPose(ovr::DriverPose* result) override
    {
        std::lock_guard<std::mutex> hold(poseLock_);
        *result = lastPose_;
        return result;
    }
#endif

    // ---- The pose thread's side.

    void SetPoseThread(DWORD id)
    {
        poseThreadId_.store(id);
    }

    // Sends the device's pose (and a controller's changed inputs) when
    // SteamVR has activated it. present: Aurx's answer was 0.
    void Report(bool present, const ovr::DriverPose& pose, const ControllerData* record)
    {
        {
            // The lock covers the copy alone and is released before SteamVR is called, so a
            // GetPose made from within that call does not deadlock. The pose is stored even while
            // the device is inactive.
            std::lock_guard<std::mutex> hold(poseLock_);
            lastPose_ = pose;
        }
        // Must come before active_ is read; Deactivate depends on this order.
        busy_.store(true);
        if (active_.load()) {
            // After an activation, pretending that the last pose sent was a present one forces one
            // update even for an absent device, and clearing inputsSent_ makes SendInputs send
            // every component. The exchange takes the flag once, so later cycles go back to
            // sending changes only.
            if (fresh_.exchange(false)) {
                sentPresent_ = true;
                inputsSent_ = false;
            }
            // An absent device is sent once, when it goes, and then left alone. Present, present,
            // absent, absent gives three updates.
            if (present || sentPresent_) {
                h_.host->TrackedDevicePoseUpdated(id_, pose, sizeof pose);
                sentPresent_ = present;
            }
            // The HMD passes a null record, as it has no inputs.
            if (present && record)
                SendInputs(*record);
        }
        busy_.store(false);
    }

    ovr::InputComponentHandle Haptic() const
    {
        return haptic_.load();
    }

    // The pose thread's record of the device.
    bool added = false;
    // A refusal is final: Track does not offer the device again for as long as this flag stands.
    bool addRefused = false;
    bool present = false;

private:
    void SendInputs(const ControllerData& record)
    {
        // Starts as a copy of the last values because ReadInputs needs the trigger click's
        // previous state to apply its hysteresis.
        InputValues now = values_;
        ReadInputs(record, &now);
        for (int i = 0; i < kInputCount; ++i) {
            // Plain equality is enough here: the values are clamped and never NaN, and a NaN would
            // differ from itself and be sent in every cycle.
            if (inputsSent_ && now.value[i] == values_.value[i])
                continue;
            if (kInputRows[i].kind == InputKind::Boolean)
                h_.input->UpdateBooleanComponent(components_[i], now.value[i] != 0.0f, 0.0);
            else
                h_.input->UpdateScalarComponent(components_[i], now.value[i], 0.0);
        }
        // Stored only after the loop, which compares each new value with the one before it.
        values_ = now;
        inputsSent_ = true;
    }

    const DeviceKind kind_;
    const HostInterfaces& h_;
    DesktopDisplay display_;
    const Config& config_;
    uint32_t id_ = 0;
    ovr::InputComponentHandle components_[kInputCount] = {};
    // Zero until Activate has created the component. Atomic because RunFrame reads it without
    // regard to an Activate in progress.
    std::atomic<ovr::InputComponentHandle> haptic_{0};
    std::atomic<bool> active_{false};
    std::atomic<bool> fresh_{false};
    std::atomic<bool> busy_{false};
    // Lets Deactivate tell whether it was called from inside Report, where busy_ is set by the
    // caller itself and waiting for it would only run out the time.
    std::atomic<DWORD> poseThreadId_{0};
    std::mutex poseLock_;
    ovr::DriverPose lastPose_ = DisconnectedPose({0.0, 0.0});
    // Pose thread only.
    bool sentPresent_ = true;
    bool inputsSent_ = false;
    InputValues values_ = {};
};

// A haptic request, from RunFrame to the pose thread: bit 63 set, the speed
// in bits 32-39, the duration in microseconds below.
constexpr uint64_t kRequestFlag = 1ull << 63;

class Provider : public ovr::ServerTrackedDeviceProvider {
public:
    // At process exit without Cleanup the system has ended the pose thread
    // already; a joinable std::thread would end the process in terminate.
    // Nor is Aurx freed there: the loader lock is held.
    ~Provider()
    {
        if (thread_.joinable()) {
            thread_.detach();
            stop_.Release();
            aurx_.module.Release();
        }
    }

    ovr::InitError Init(ovr::DriverContext* context) override
    {
        // The interfaces SteamVR's own driver-context set-up asks for; it
        // fails Init without any of them.
        struct Wanted {
            const char* version;
            void** slot;
        } wanted[] = {
            {ovr::kServerDriverHost, reinterpret_cast<void**>(&h_.host)},
            {ovr::kSettings, reinterpret_cast<void**>(&h_.settings)},
            {ovr::kProperties, reinterpret_cast<void**>(&h_.properties)},
            {ovr::kDriverLog, reinterpret_cast<void**>(&h_.log)},
            {ovr::kDriverManager, &driverManager_},
            {ovr::kResources, &resources_},
            {ovr::kDriverInput, reinterpret_cast<void**>(&h_.input)},
        };
        for (const Wanted& w : wanted) {
            ovr::InitError error = ovr::InitNone;
            *w.slot = context->GetGenericInterface(w.version, &error);
            if (!*w.slot) {
                h_ = HostInterfaces();
                return ovr::InitInterfaceNotFound;
            }
        }
        ReadSettings();
        if (!LoadAurx())
            return ovr::InitNone;  // logged; SteamVR starts without our devices
        Log(h_, "reading " + aurxPath_ + " at " + std::to_string(config_.poseRate) + " Hz; the HMD is " +
                    (config_.enableHmd ? "on" : "off (enableHmd in driver_aurivex)"));
        // Requests made before are not ours; without the block no request centres.
        if (!centre_.Open())
            Log(h_,
                "the session's centre request cannot be watched: a centre request leaves the controllers as they are");
        // Keys.ini's actions, read on a thread of their own; what is bound
        // goes to the log.
        keys_.reset(new aurx::keys::Keys(false));
        keys_->Start(win32::SteadySeconds(), &said_);
        LogSaid();
        stop_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        thread_ = std::thread([this] { PoseThread(); });
        return ovr::InitNone;
    }

    void Cleanup() override
    {
        if (thread_.joinable()) {
            SetEvent(stop_.Get());
            thread_.join();
        }
        keys_.reset();  // before this library may be unloaded
        stop_.Reset();
        aurx_ = client::AurxClient();
        h_ = HostInterfaces();
    }

    const char* const* GetInterfaceVersions() override
    {
        // Static, so the list outlives the call; the null at the end marks its length.
        static const char* const versions[] = {ovr::kSettings,
                                               ovr::kTrackedDeviceServerDriver,
                                               ovr::kDisplayComponent,
                                               ovr::kServerTrackedDeviceProvider,
                                               ovr::kDriverManager,
                                               ovr::kResources,
                                               nullptr};
        return versions;
    }

    void RunFrame() override
    {
        if (!h_.host)
            return;
        ovr::Event event;
        while (h_.host->PollNextEvent(&event, sizeof event)) {
            if (event.eventType == ovr::kEventOtherSectionSettingChanged ||
                event.eventType == ovr::kEventAnyDriverSettingsChanged) {
                TakeUpLiveSettings();
                continue;
            }
            if (event.eventType != ovr::kEventHapticVibration)
                continue;
            const ovr::HapticVibration& v = event.data.hapticVibration;
            for (int i = 0; i < 2; ++i) {
                const ovr::InputComponentHandle haptic = controllers_[i].Haptic();
                if (haptic && v.componentHandle == haptic) {
                    const uint64_t us = static_cast<uint64_t>(HapticMicroseconds(v.durationSeconds));
                    requests_[i].store(kRequestFlag | (uint64_t{HapticSpeed(v.amplitude)} << 32) | us);
                }
            }
        }
    }

    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

private:
    // swapHands and the controllers' offsets, which SteamVR's settings may
    // change while it runs; what a setting does not give stays as it was.
    LiveSettings ReadLiveSettings(LiveSettings s) const
    {
        ovr::SettingsError e = ovr::SettingsNone;
        const bool swap = h_.settings->GetBool(kSection, "swapHands", &e);
        if (e == ovr::SettingsNone)
            s.swapHands = swap;
        const char* const hands[2] = {"left", "right"};
        const char* const parts[6] = {"OffsetX", "OffsetY", "OffsetZ", "OffsetYaw", "OffsetPitch", "OffsetRoll"};
        for (int h = 0; h < 2; ++h) {
            ControllerOffset& o = s.hand[h];
            double* const to[6] = {&o.position[0], &o.position[1], &o.position[2], &o.yaw, &o.pitch, &o.roll};
            for (int i = 0; i < 6; ++i) {
                const std::string key = std::string(hands[h]) + parts[i];
                const float f = h_.settings->GetFloat(kSection, key.c_str(), &e);
                if (e == ovr::SettingsNone && std::isfinite(f))
                    *to[i] = f;
            }
        }
        return s;
    }

    // From RunFrame: the pose thread takes them up at its next cycle.
    void TakeUpLiveSettings()
    {
        std::lock_guard<std::mutex> hold(liveLock_);
        const LiveSettings before = pendingLive_;
        pendingLive_ = ReadLiveSettings(pendingLive_);
        liveChanged_.store(true);
        if (before.swapHands != pendingLive_.swapHands)
            Log(h_, pendingLive_.swapHands ? "swapHands on: the left hand shows the second controller"
                                           : "swapHands off: the left hand shows the first controller");
    }

    void ReadSettings()
    {
        ovr::SettingsError e = ovr::SettingsNone;
        auto ok = [&e] { return e == ovr::SettingsNone; };
        bool b = h_.settings->GetBool(kSection, "enableHmd", &e);
        if (ok())
            config_.enableHmd = b;
        int32_t rate = h_.settings->GetInt32(kSection, "poseRateHz", &e);
        config_.poseRate = PoseRate(ok() ? rate : 0);
        float f = h_.settings->GetFloat(kSection, "standingHeight", &e);
        if (ok() && f == f)
            config_.offset.standingHeight = f;
        f = h_.settings->GetFloat(kSection, "forwardDistance", &e);
        if (ok() && f == f)
            config_.offset.forwardDistance = f;
        int32_t i = h_.settings->GetInt32(kSection, "windowX", &e);
        if (ok())
            config_.windowX = i;
        i = h_.settings->GetInt32(kSection, "windowY", &e);
        if (ok())
            config_.windowY = i;
        const struct {
            const char* key;
            uint32_t* to;
        } sizes[] = {{"windowWidth", &config_.windowWidth},
                     {"windowHeight", &config_.windowHeight},
                     {"renderWidth", &config_.renderWidth},
                     {"renderHeight", &config_.renderHeight}};
        for (const auto& s : sizes) {
            i = h_.settings->GetInt32(kSection, s.key, &e);
            if (ok() && i > 0)
                *s.to = static_cast<uint32_t>(i);
        }
        f = h_.settings->GetFloat(kSection, "displayFrequency", &e);
        if (ok() && f > 0.0f)
            config_.displayFrequency = f;
        live_ = pendingLive_ = ReadLiveSettings(LiveSettings());
    }

    // The x64 Aurx that clients load: Library64, read as Cursorlook reads it.
    bool LoadAurx()
    {
        const char* fix =
            "Install Aurivex, or name the x64 Aurx.dll with: Aurxconf set-library \"<folder>\\x64\\Aurx.dll\"; "
            "then restart SteamVR. No Aurivex device is added.";
        aurx_ = client::LoadClientAurx(client::Unnamed::Fail);
        aurxPath_ = win32::Utf8FromWide(aurx_.path);
        switch (aurx_.verdict) {
        case client::ClientVerdict::Loaded:
            break;
        case client::ClientVerdict::NoKey:
            Log(h_, std::string("no configuration: HKEY_CURRENT_USER\\Software\\Aurivex does not open. ") + fix);
            return false;
        case client::ClientVerdict::NoValue:
        case client::ClientVerdict::EmptyValue:
            Log(h_, "Library64 in HKEY_CURRENT_USER\\Software\\Aurivex is missing or not a path. " + std::string(fix));
            return false;
        case client::ClientVerdict::NoFile:
            Log(h_, "Library64 names " + aurxPath_ + ", which does not exist. " + fix);
            return false;
        case client::ClientVerdict::LoadFailed:
            Log(h_, aurxPath_ + " does not load (error " + std::to_string(aurx_.error) +
                        "): it must be the x64 build of Aurx. " + fix);
            return false;
        case client::ClientVerdict::NotAurx:
            Log(h_, aurxPath_ + " is not an Aurx (a driver, or another DLL): Library64 must name Aurx.dll. " + fix);
            aurx_ = client::AurxClient();
            return false;
        }
        getHMDData_ = aurx_.functions.getHMD;
        getControllersData_ = aurx_.functions.getControllers;
        setControllerData_ = aurx_.functions.setControllerData;
        return true;
    }

    // Adds the device when Aurx first reports it, sends its state once
    // SteamVR has activated it, and says in the log when it comes and goes.
    void Track(Device& d, bool present, const ovr::DriverPose& pose, const ControllerData* record)
    {
        // Adding and logging happen only when the answer changes, so a steady state adds no lines
        // to the log at 500 cycles a second.
        if (present != d.present) {
            d.present = present;
            if (present && !d.added && !d.addRefused) {
                const ovr::TrackedDeviceClass c = d.Kind() == DeviceKind::Hmd ? ovr::ClassHMD : ovr::ClassController;
                // SteamVR is given the device's own address, so the device must not move or die
                // while SteamVR runs. It is a member of the one static provider for that reason
                // too.
                d.added = h_.host->TrackedDeviceAdded(d.Serial(), c, &d);
                d.addRefused = !d.added;
                Log(h_, std::string(d.Serial()) + (d.added ? ": reported by Aurx, added" : ": SteamVR refused it"));
            } else if (d.added) {
                Log(h_, std::string(d.Serial()) + (present ? ": reported by Aurx again"
                                                           : ": no longer reported by Aurx, shown disconnected"));
            }
        }
        // Runs in every cycle, not just on a change, because the pose moves all the time; Report
        // itself decides what is sent.
        if (d.added)
            d.Report(present, pose, record);
    }

    // The record (0 or 1) that hand i shows.
    int Source(int hand) const { return live_.swapHands ? 1 - hand : hand; }

    void Rumble(LONGLONG now, LONGLONG frequency)
    {
        for (int i = 0; i < 2; ++i) {
            const uint64_t r = requests_[i].exchange(0);
            if (r & kRequestFlag) {
                const int32_t speed = static_cast<int32_t>((r >> 32) & 0xFF);
                const LONGLONG us = static_cast<LONGLONG>(r & 0xFFFFFFFFu);
                // The controller in that hand: its own motor, and the same one stops.
                motorIndex_[i] = Source(i) + 1;
                setControllerData_(motorIndex_[i], static_cast<uint8_t>(speed));
                motorOn_[i] = speed != 0;
                motorStop_[i] = now + us * frequency / 1000000;
            } else if (motorOn_[i] && now >= motorStop_[i]) {
                setControllerData_(motorIndex_[i], 0);
                motorOn_[i] = false;
            }
        }
    }

    // A centre request: each controller's rotation turns about the up axis
    // so that where it points now, in the hand that shows it, is forward.
    void Centre(const ControllerData (&records)[2])
    {
        for (int hand = 0; hand < 2; ++hand) {
            const int from = Source(hand);
            const ControllerData& r = records[from];
            const ControllerOffset& o = live_.hand[hand];
            const Quaternion shown =
                Multiply(EulerToQuaternion(r.Yaw, r.Pitch, r.Roll), EulerToQuaternion(o.yaw, o.pitch, o.roll));
            if (std::isfinite(shown.w + shown.x + shown.y + shown.z))
                turn_[from] = TurnToForward(shown);
        }
        Log(h_, "centred: the controllers point forward");
    }

    void LogSaid()
    {
        for (const std::string& line : said_)
            Log(h_, line);
        said_.clear();
    }

    // Keys.ini's actions on the head: Centre raises the session's request,
    // which this driver answers too; Pause, HoldToTrack and Zero hold the
    // HMD's pose or put it at the centre.
    void Keys(LONGLONG now, LONGLONG frequency)
    {
        const aurx::keys::PassControls c =
            keys_->Pass(static_cast<double>(now) / static_cast<double>(frequency), &said_);
        LogSaid();
        if (c.centrePressed)
            aurx::centre::RequestCentre();
        if (c.pauseFlips % 2) {
            paused_ = !paused_;
            Log(h_, paused_ ? "paused: the HMD holds still" : "resumed: the HMD moves on from the pose of now");
        }
        holdHmd_ = paused_ || !c.follow;
        zeroHmd_ = c.zero;
    }

    void Cycle(LONGLONG now, LONGLONG frequency)
    {
        Keys(now, frequency);
        if (liveChanged_.exchange(false)) {
            std::lock_guard<std::mutex> hold(liveLock_);
            live_ = pendingLive_;
        }
        Rumble(now, frequency);
        ControllerData records[2] = {};
        const bool present = getControllersData_(&records[0], &records[1]) == 0;
        if (centre_.Pending() && present)
            Centre(records);
        for (int hand = 0; hand < 2; ++hand) {
            const ControllerData& r = records[Source(hand)];
            Track(controllers_[hand], present,
                  present ? ControllerPose(r, config_.offset, live_.hand[hand], turn_[Source(hand)])
                          : DisconnectedPose(config_.offset),
                  &r);
        }
        if (!config_.enableHmd)
            return;
        HMDData h = {};
        const bool hmdPresent = getHMDData_(&h) == 0;
        if (hmdPresent)
            h = hmdHold_.Apply(h, holdHmd_, zeroHmd_);
        Track(hmd_, hmdPresent,
              hmdPresent ? PresentPose(h.X, h.Y, h.Z, h.Yaw, h.Pitch, h.Roll, config_.offset)
                         : DisconnectedPose(config_.offset),
              nullptr);
    }

    void PoseThread()
    {
        const DWORD self = GetCurrentThreadId();
        for (Device* d : {&controllers_[0], &controllers_[1], &hmd_})
            d->SetPoseThread(self);
        // Slots on the steady clock: a wait that wakes late (timers round
        // up) is made good by the next one, so the rate holds; after a stall
        // of more than a period the missed slots are dropped instead of
        // rushed through.
        win32::Pacer pacer(static_cast<double>(config_.poseRate));
        do
            Cycle(win32::SteadyTicks(), win32::SteadyTicksPerSecond());
        while (pacer.WaitForNextPass(stop_.Get()));
        for (int i = 0; i < 2; ++i) {
            if (motorOn_[i])
                setControllerData_(motorIndex_[i], 0);
            motorOn_[i] = false;
        }
    }

    HostInterfaces h_;
    void* driverManager_ = nullptr;
    void* resources_ = nullptr;
    Config config_;
    client::AurxClient aurx_;
    std::string aurxPath_;
    AurxGetHMDData getHMDData_ = nullptr;
    AurxGetControllersData getControllersData_ = nullptr;
    AurxSetControllerData setControllerData_ = nullptr;
    Device controllers_[2] = {{DeviceKind::Left, h_, config_}, {DeviceKind::Right, h_, config_}};
    Device hmd_{DeviceKind::Hmd, h_, config_};
    std::atomic<uint64_t> requests_[2] = {};
    bool motorOn_[2] = {};
    int32_t motorIndex_[2] = {1, 2};
    LONGLONG motorStop_[2] = {};
    // The live settings: the pose thread's copy, and the one RunFrame reads.
    LiveSettings live_ = {};
    std::mutex liveLock_;
    LiveSettings pendingLive_ = {};
    std::atomic<bool> liveChanged_{false};
    aurx::centre::Listener centre_;
    std::unique_ptr<aurx::keys::Keys> keys_;
    std::vector<std::string> said_;
    aurx::keys::OutputHold hmdHold_;  // pose thread only, with the three below
    bool paused_ = false, holdHmd_ = false, zeroHmd_ = false;
    double turn_[2] = {};  // per record: the turn of the last centre request
    win32::UniqueHandle stop_;
    std::thread thread_;
};

// Static because SteamVR keeps pointers to it and to its devices for as long as the DLL is loaded.
Provider g_provider;

}  // namespace

}  // namespace aurx::steamvr

// Every matching call returns the same provider, which stays the DLL's own: the caller must not
// delete it. returnCode is written only when the name does not match, and may be null.
extern "C" __declspec(dllexport) void* HmdDriverFactory(const char* interfaceName, int* returnCode)
{
    using namespace aurx::steamvr;
    if (interfaceName && std::strcmp(interfaceName, ovr::kServerTrackedDeviceProvider) == 0)
        return static_cast<ovr::ServerTrackedDeviceProvider*>(&g_provider);
    if (returnCode)
        *returnCode = 105;  // VRInitError_Init_InterfaceNotFound
    return nullptr;
}
