// The part of SteamVR's driver interface (OpenVR, openvr_driver.h) that this
// driver implements and calls, declared from the published interface: the
// version strings, the order of every method, the records with the sizes and
// offsets SteamVR's own build gives them on 64-bit Windows.
//
// SteamVR is built with MSVC. Where the two C++ ABIs differ for a method that
// SteamVR calls, the slot is declared in the form whose g++ calling sequence
// is MSVC's (see GetPose and ComputeDistortion). Portable: no system header.
#pragma once
// C headers: SteamVR's stand-in host includes this without a C++ library.
#include <stddef.h>
#include <stdint.h>

namespace aurx::steamvr::ovr {

// Each string names one exact method table, so a class below and its string have to change
// together: a different number promises a different slot order. Compare these by content, not by
// pointer, because a constexpr pointer has internal linkage and the peer's copy of the text lives
// at another address.
constexpr const char* kServerTrackedDeviceProvider = "IServerTrackedDeviceProvider_004";
constexpr const char* kTrackedDeviceServerDriver = "ITrackedDeviceServerDriver_005";
constexpr const char* kDisplayComponent = "IVRDisplayComponent_003";
constexpr const char* kServerDriverHost = "IVRServerDriverHost_006";
constexpr const char* kDriverInput = "IVRDriverInput_003";
constexpr const char* kProperties = "IVRProperties_001";
constexpr const char* kSettings = "IVRSettings_003";
constexpr const char* kDriverLog = "IVRDriverLog_001";
constexpr const char* kDriverManager = "IVRDriverManager_001";
constexpr const char* kResources = "IVRResources_001";

// The fixed int32_t base keeps the width the same under every compiler and lets the type hold
// codes that are not listed here, so a value received from SteamVR need not match one of these
// names.
enum InitError : int32_t {
    InitNone = 0,
    InitInterfaceNotFound = 105,  // VRInitError_Init_InterfaceNotFound
};

enum TrackedDeviceClass : int32_t {
    ClassInvalid = 0,
    ClassHMD = 1,
    ClassController = 2,
};

enum ControllerRole : int32_t {
    RoleInvalid = 0,
    RoleLeftHand = 1,
    RoleRightHand = 2,
};

// No enumerator is zero. A zero-filled DriverPose therefore carries a result outside this list,
// and code that builds a pose has to set it explicitly.
enum TrackingResult : int32_t {
    TrackingUninitialized = 1,
    TrackingRunningOK = 200,
    TrackingRunningOutOfRange = 201,
};

// The values are 0 and 1, so an Eye can index a two-element array directly.
enum Eye : int32_t {
    EyeLeft = 0,
    EyeRight = 1,
};

enum ScalarType : int32_t {
    ScalarAbsolute = 0,
};
// The unit chosen when a scalar component is created fixes the range its later updates have to
// stay in: one-sided suits a trigger, two-sided a stick axis.
enum ScalarUnits : int32_t {
    NormalizedOneSided = 0,  // 0..1
    NormalizedTwoSided = 1,  // -1..1
};

enum InputError : int32_t {
    InputNone = 0,
};
enum PropertyError : int32_t {
    PropertySuccess = 0,
};
enum SettingsError : int32_t {
    SettingsNone = 0,
};

// Property numbers (ETrackedDeviceProperty) and value tags.
enum Property : int32_t {
    // The number does not carry the value's type to the compiler. The writer has to pair each
    // property with the right tag and buffer; entries without a type note are strings, and the
    // list is not in numeric order.
    PropTrackingSystemName = 1000,
    PropModelNumber = 1001,
    PropSerialNumber = 1002,
    PropRenderModelName = 1003,
    PropManufacturerName = 1005,
    PropDeviceClass = 1029,  // Int32
    PropDriverVersion = 1031,
    PropInputProfilePath = 1037,
    PropUserIpdMeters = 2003,              // Float
    PropDisplayFrequency = 2002,           // Float
    PropSecondsFromVsyncToPhotons = 2001,  // Float
    PropIsOnDesktop = 2007,                // Bool
    PropUserHeadToEyeDepthMeters = 2026,   // Float
    PropControllerRoleHint = 3007,         // Int32
    PropNamedIconPathDeviceOff = 5001,
    PropNamedIconPathDeviceSearching = 5002,
    PropNamedIconPathDeviceReady = 5004,
    PropNamedIconPathDeviceNotReady = 5006,
    PropHasDisplayComponent = 6002,  // Bool
    PropControllerType = 7000,
};
// PropertyWrite's buffer is a void pointer, so the tag and bufferSize are all that describe the
// value. A float or int32 takes 4 bytes, a bool 1, and a string its length plus the terminating
// zero.
constexpr uint32_t kFloatTag = 1;
constexpr uint32_t kInt32Tag = 2;
constexpr uint32_t kBoolTag = 4;
constexpr uint32_t kStringTag = 5;

enum PropertyWriteType : int32_t {
    PropertyWriteSet = 0,
};

constexpr uint32_t kEventHapticVibration = 1700;  // VREvent_Input_HapticVibration
// A setting changed in a section SteamVR has no own event for (a driver's),
// and its newer event for any driver's settings.
constexpr uint32_t kEventOtherSectionSettingChanged = 871;  // VREvent_OtherSectionSettingChanged
constexpr uint32_t kEventAnyDriverSettingsChanged = 872;    // VREvent_AnyDriverSettingsChanged

using PropertyContainerHandle = uint64_t;
using InputComponentHandle = uint64_t;
using DriverHandle = uint64_t;

#pragma pack(push, 8)

// The scalar part comes first, so identity is {1, 0, 0, 0}. A zero-filled quaternion is not a
// rotation.
struct Quaternion {  // HmdQuaternion_t
    double w, x, y, z;
};

// The device's own position and rotation sit between two fixed transforms, world-from-driver and
// driver-from-head. Zero-filling the record is not enough to leave those transforms neutral: their
// quaternions need w = 1.
struct DriverPose {  // DriverPose_t
    double poseTimeOffset;
    Quaternion qWorldFromDriverRotation;
    double vecWorldFromDriverTranslation[3];
    Quaternion qDriverFromHeadRotation;
    double vecDriverFromHeadTranslation[3];
    double vecPosition[3];
    double vecVelocity[3];
    double vecAcceleration[3];
    Quaternion qRotation;
    double vecAngularVelocity[3];
    double vecAngularAcceleration[3];
    // 34 doubles precede this field, so it starts at 34 * 8 = 272. The four bools then fill bytes
    // 276 to 279 and the record ends at 280 without padding.
    TrackingResult result;
    bool poseIsValid;
    bool willDriftInYaw;
    bool shouldApplyHeadModel;
    bool deviceIsConnected;
};

// Six floats make 24 bytes, too large for a return register, which is why ComputeDistortion hands
// it back through a caller's buffer.
struct DistortionCoordinates {  // DistortionCoordinates_t
    float red[2], green[2], blue[2];
};

struct Vector2 {  // HmdVector2_t
    float v[2];
};

// One entry of a batch. The three 4-byte enums end at byte 12, and the pointer's alignment adds 4
// bytes of padding before buffer at 16. The record ends with 4 more, giving the 40-byte stride by
// which a batch array is walked.
struct PropertyWrite {  // PropertyWrite_t
    Property prop;
    PropertyWriteType writeType;
    PropertyError setError;
    void* buffer;
    uint32_t bufferSize;
    uint32_t tag;
    PropertyError error;
};

// The componentHandle tells which haptic component is meant; compare it with the handle that
// CreateHapticComponent gave out. The fields end at byte 28 and padding brings the record to 32.
struct HapticVibration {  // VREvent_HapticVibration_t
    uint64_t containerHandle;
    uint64_t componentHandle;
    float durationSeconds;
    float frequency;
    float amplitude;
};

// VREvent_Data_t: a union whose largest member is six 64-bit words.
union EventData {
    // This member sets the union's size to 48 and its alignment to 8. With the haptic record alone
    // the union would be 32 bytes, and Event would no longer have the size that SteamVR fills.
    uint64_t reserved[6];
    HapticVibration hapticVibration;
};

// VREvent_t. On Windows it has natural alignment: the data at 16, 64 bytes
// in all (Linux and macOS builds pack it to 4 and differ).
struct Event {
    // Three 4-byte fields end at 12, and the union's 8-byte alignment moves data to 16; 16 + 48 =
    // 64. Packing to 4 would put data at 12 and shrink the record to 60.
    uint32_t eventType;
    uint32_t trackedDeviceIndex;
    float eventAgeSeconds;
    EventData data;
};

#pragma pack(pop)

// The offsets below count on 8-byte pointers, so a 32-bit build stops here with a plain message.
static_assert(sizeof(void*) == 8, "SteamVR's server and its drivers are 64-bit");
static_assert(sizeof(Quaternion) == 32, "HmdQuaternion_t");
// The offsets are checked by name as well as the total size, because swapping two vectors of equal
// size would leave sizeof at 280 while SteamVR read one as the other.
static_assert(offsetof(DriverPose, qWorldFromDriverRotation) == 8, "DriverPose_t");
static_assert(offsetof(DriverPose, vecWorldFromDriverTranslation) == 40, "DriverPose_t");
static_assert(offsetof(DriverPose, qDriverFromHeadRotation) == 64, "DriverPose_t");
static_assert(offsetof(DriverPose, vecDriverFromHeadTranslation) == 96, "DriverPose_t");
static_assert(offsetof(DriverPose, vecPosition) == 120, "DriverPose_t");
static_assert(offsetof(DriverPose, vecVelocity) == 144, "DriverPose_t");
static_assert(offsetof(DriverPose, vecAcceleration) == 168, "DriverPose_t");
static_assert(offsetof(DriverPose, qRotation) == 192, "DriverPose_t");
static_assert(offsetof(DriverPose, vecAngularVelocity) == 224, "DriverPose_t");
static_assert(offsetof(DriverPose, vecAngularAcceleration) == 248, "DriverPose_t");
static_assert(offsetof(DriverPose, result) == 272, "DriverPose_t");
static_assert(offsetof(DriverPose, poseIsValid) == 276, "DriverPose_t");
static_assert(offsetof(DriverPose, willDriftInYaw) == 277, "DriverPose_t");
static_assert(offsetof(DriverPose, shouldApplyHeadModel) == 278, "DriverPose_t");
static_assert(offsetof(DriverPose, deviceIsConnected) == 279, "DriverPose_t");
static_assert(sizeof(DriverPose) == 280, "DriverPose_t");
static_assert(sizeof(DistortionCoordinates) == 24, "DistortionCoordinates_t");
static_assert(sizeof(Vector2) == 8, "HmdVector2_t");
// This pins the padding after the three enums; a change of packing would show here first.
static_assert(offsetof(PropertyWrite, buffer) == 16, "PropertyWrite_t");
static_assert(offsetof(PropertyWrite, bufferSize) == 24, "PropertyWrite_t");
static_assert(offsetof(PropertyWrite, tag) == 28, "PropertyWrite_t");
static_assert(offsetof(PropertyWrite, error) == 32, "PropertyWrite_t");
static_assert(sizeof(PropertyWrite) == 40, "PropertyWrite_t");
static_assert(offsetof(HapticVibration, componentHandle) == 8, "VREvent_HapticVibration_t");
static_assert(offsetof(HapticVibration, durationSeconds) == 16, "VREvent_HapticVibration_t");
static_assert(offsetof(HapticVibration, frequency) == 20, "VREvent_HapticVibration_t");
static_assert(offsetof(HapticVibration, amplitude) == 24, "VREvent_HapticVibration_t");
static_assert(sizeof(EventData) == 48, "VREvent_Data_t");
static_assert(offsetof(Event, eventAgeSeconds) == 8, "VREvent_t");
static_assert(offsetof(Event, data) == 16, "VREvent_t");
static_assert(sizeof(Event) == 64, "VREvent_t");

// ---- Interfaces SteamVR implements and the driver calls. Pure virtual, no
// destructor: both ABIs lay such a table out in declaration order. None of
// the methods called returns a record by value.

class DriverContext {  // IVRDriverContext
public:
    // The result is untyped. The caller casts it to the class that belongs to the version string
    // it passed, and nothing checks that the two match. The outcome is also reported through
    // error.
    virtual void* GetGenericInterface(const char* version, InitError* error) = 0;
    virtual DriverHandle GetDriverHandle() = 0;
};

// TrackedDeviceAdded needs just a pointer to this class, so a declaration is enough until the
// definition further down.
class TrackedDeviceServerDriver;

// A call goes through a slot number, not a name. Adding, removing or reordering a method shifts
// every later slot, so methods stay declared even where their records are plain void pointers.
class ServerDriverHost {  // IVRServerDriverHost_006
public:
    virtual bool TrackedDeviceAdded(const char* serial, TrackedDeviceClass deviceClass,
                                    TrackedDeviceServerDriver* driver) = 0;
    // The pose travels as an address, with its size beside it; pass sizeof(DriverPose), which is
    // 280.
    virtual void TrackedDevicePoseUpdated(uint32_t deviceId, const DriverPose& pose, uint32_t poseSize) = 0;
    virtual void VsyncEvent(double vsyncTimeOffsetSeconds) = 0;
    virtual void VendorSpecificEvent(uint32_t deviceId, uint32_t eventType, const EventData& data,
                                     double eventTimeOffset) = 0;
    virtual bool IsExiting() = 0;
    // Returns true when it has filled the event and false when the queue is empty, so a caller
    // drains it in a loop. eventSize is sizeof(Event), 64.
    virtual bool PollNextEvent(Event* event, uint32_t eventSize) = 0;
    virtual void GetRawTrackedDevicePoses(float predictedSecondsFromNow, void* poses, uint32_t count) = 0;
    virtual void RequestRestart(const char* reason, const char* executable, const char* arguments,
                                const char* workingDirectory) = 0;
    virtual uint32_t GetFrameTimings(void* timings, uint32_t frames) = 0;
    virtual void SetDisplayEyeToHead(uint32_t deviceId, const void* eyeToHeadLeft, const void* eyeToHeadRight) = 0;
    virtual void SetDisplayProjectionRaw(uint32_t deviceId, const void* eyeLeft, const void* eyeRight) = 0;
    virtual void SetRecommendedRenderTargetSize(uint32_t deviceId, uint32_t width, uint32_t height) = 0;
};

class DriverInput {  // IVRDriverInput_003
public:
    // The handle is an output. Later updates identify the component by it alone, so it has to be
    // kept after creation.
    virtual InputError CreateBooleanComponent(PropertyContainerHandle container, const char* name,
                                              InputComponentHandle* handle) = 0;
    virtual InputError UpdateBooleanComponent(InputComponentHandle component, bool value, double timeOffset) = 0;
    virtual InputError CreateScalarComponent(PropertyContainerHandle container, const char* name,
                                             InputComponentHandle* handle, ScalarType type, ScalarUnits units) = 0;
    virtual InputError UpdateScalarComponent(InputComponentHandle component, float value, double timeOffset) = 0;
    virtual InputError CreateHapticComponent(PropertyContainerHandle container, const char* name,
                                             InputComponentHandle* handle) = 0;
    virtual InputError CreateSkeletonComponent(PropertyContainerHandle container, const char* name,
                                               const char* skeletonPath, const char* basePosePath, int32_t level,
                                               const void* gripLimitTransforms, uint32_t gripLimitCount,
                                               InputComponentHandle* handle) = 0;
    virtual InputError UpdateSkeletonComponent(InputComponentHandle component, int32_t motionRange,
                                               const void* transforms, uint32_t transformCount) = 0;
};

class Properties {  // IVRProperties_001
public:
    virtual PropertyError ReadPropertyBatch(PropertyContainerHandle container, void* batch, uint32_t count) = 0;
    // count is a number of records, not bytes. Each record also has its own error field, so one
    // entry can fail apart from the call's overall result.
    virtual PropertyError WritePropertyBatch(PropertyContainerHandle container, PropertyWrite* batch,
                                             uint32_t count) = 0;
    virtual const char* GetPropErrorNameFromEnum(PropertyError error) = 0;
    // Turns a device id into the container handle that property writes and component creation
    // take, so this step comes before both.
    virtual PropertyContainerHandle TrackedDeviceToPropertyContainer(uint32_t deviceId) = 0;
};

// The getters return a bare value, so a missing key can be told from a real 0 or false by the
// error output and not by the result.
class Settings {  // IVRSettings_003
public:
    virtual const char* GetSettingsErrorNameFromEnum(SettingsError error) = 0;
    virtual void SetBool(const char* section, const char* key, bool value, SettingsError* error) = 0;
    virtual void SetInt32(const char* section, const char* key, int32_t value, SettingsError* error) = 0;
    virtual void SetFloat(const char* section, const char* key, float value, SettingsError* error) = 0;
    virtual void SetString(const char* section, const char* key, const char* value, SettingsError* error) = 0;
    virtual bool GetBool(const char* section, const char* key, SettingsError* error) = 0;
    virtual int32_t GetInt32(const char* section, const char* key, SettingsError* error) = 0;
    virtual float GetFloat(const char* section, const char* key, SettingsError* error) = 0;
    virtual void GetString(const char* section, const char* key, char* value, uint32_t valueSize,
                           SettingsError* error) = 0;
    virtual void RemoveSection(const char* section, SettingsError* error) = 0;
    virtual void RemoveKeyInSection(const char* section, const char* key, SettingsError* error) = 0;
};

class DriverLog {  // IVRDriverLog_001
public:
    virtual void Log(const char* message) = 0;
};

// ---- Interfaces the driver implements and SteamVR calls.

class ServerTrackedDeviceProvider {  // IServerTrackedDeviceProvider_004
public:
    virtual InitError Init(DriverContext* context) = 0;
    virtual void Cleanup() = 0;
    // The signature gives no count, so the array has to end with a null pointer. It must also
    // outlive the call, since just its address is returned.
    virtual const char* const* GetInterfaceVersions() = 0;
    // Runs on the server's own loop, so an implementation that blocks here holds the server up.
    virtual void RunFrame() = 0;
    virtual bool ShouldBlockStandbyMode() = 0;
    virtual void EnterStandby() = 0;
    virtual void LeaveStandby() = 0;
};

// Records returned by value (GetPose, ComputeDistortion): MSVC passes this
// first and the caller's result buffer second (rcx, rdx) and returns the
// buffer; g++ swaps the two. Under g++ these slots are declared with the
// buffer as an explicit first argument, which gives this, then the buffer:
// MSVC's sequence. A MinGW caller calls them that way too.
#if defined(_MSC_VER)
#define AURX_OVR_RETURNED(Type, name, ...) Type name(__VA_ARGS__)
#else
// The ## removes the comma when there are no further arguments: GetPose becomes DriverPose*
// GetPose(DriverPose* result). An implementation in this form has to fill the buffer and also
// return its address, because an MSVC caller may read the record through the returned pointer.
#define AURX_OVR_RETURNED(Type, name, ...) Type* name(Type* result, ##__VA_ARGS__)
#endif

// ITrackedDeviceServerDriver_005.
class TrackedDeviceServerDriver {
public:
    // The id given here is what the host's calls and the property container lookup expect, so work
    // that needs it waits until activation.
    virtual InitError Activate(uint32_t deviceId) = 0;
    virtual void Deactivate() = 0;
    virtual void EnterStandby() = 0;
    // The caller uses the returned address as the requested interface without adjusting it. A
    // class with several bases therefore has to convert to that interface before the pointer
    // becomes void*. Null means the component is not offered.
    virtual void* GetComponent(const char* nameAndVersion) = 0;
    virtual void DebugRequest(const char* request, char* response, uint32_t responseSize) = 0;
    virtual AURX_OVR_RETURNED(DriverPose, GetPose) = 0;
};

// IVRDisplayComponent_003.
class DisplayComponent {
public:
    virtual void GetWindowBounds(int32_t* x, int32_t* y, uint32_t* width, uint32_t* height) = 0;
    virtual bool IsDisplayOnDesktop() = 0;
    virtual bool IsDisplayRealDisplay() = 0;
    virtual void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) = 0;
    virtual void GetEyeOutputViewport(Eye eye, uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) = 0;
    virtual void GetProjectionRaw(Eye eye, float* left, float* right, float* top, float* bottom) = 0;
    // Windows assigns registers by position: this, the buffer and eye take the first three, u goes
    // in the fourth as a float, and v on the stack. Leaving out the buffer would shift all that
    // follow.
    virtual AURX_OVR_RETURNED(DistortionCoordinates, ComputeDistortion, Eye eye, float u, float v) = 0;
    // Needs no macro: the bool result fits a register, and the record is already an explicit
    // pointer in both ABIs.
    virtual bool ComputeInverseDistortion(Vector2* result, Eye eye, uint32_t channel, float u, float v) = 0;
};

}  // namespace aurx::steamvr::ovr
