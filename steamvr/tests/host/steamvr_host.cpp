// SteamVR's stand-in: loads driver_aurivex.dll as SteamVR's server does and
// drives it through recording fakes of the host's interfaces. Built for the
// MSVC C++ ABI (clang for x86_64-pc-windows-msvc, lld-link, no C runtime:
// the system DLLs' functions through import libraries made from their
// names), so every slot is called as SteamVR calls it, records returned by
// value included.
//
//   steamvr_host.exe SCENARIO     exit code 0 when every check passed
//
// The process gives itself a private HKCU for the configuration key.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#define AURX_NO_PROTOTYPES
#include "aurivex_inputs.h"
#include "aurx.h"
#include "openvr_abi.h"

using namespace aurx::steamvr;

// ---- The few system and C library functions used, declared here.
extern "C" {
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HKEY;
typedef struct {
    // 40 bytes is the size of this structure on 64-bit Windows. The code here only passes its
    // address to the system and never looks inside.
    unsigned char opaque[40];
} CRITICAL_SECTION;
// No system header checks these declarations, so each parameter and return type has to match the
// system's own by size and calling convention.
__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char*);
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE, const char*);
__declspec(dllimport) int __stdcall FreeLibrary(HMODULE);
__declspec(dllimport) HMODULE __stdcall GetModuleHandleA(const char*);
__declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(HMODULE, char*, unsigned long);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long);
__declspec(dllimport) int __stdcall WriteFile(HANDLE, const void*, unsigned long, unsigned long*, void*);
__declspec(dllimport) void __stdcall Sleep(unsigned long);
__declspec(dllimport) unsigned long long __stdcall GetTickCount64(void);
__declspec(dllimport) void __stdcall InitializeCriticalSection(CRITICAL_SECTION*);
__declspec(dllimport) void __stdcall EnterCriticalSection(CRITICAL_SECTION*);
__declspec(dllimport) void __stdcall LeaveCriticalSection(CRITICAL_SECTION*);
__declspec(dllimport) const char* __stdcall GetCommandLineA(void);
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) HANDLE __stdcall CreateToolhelp32Snapshot(unsigned long, unsigned long);
__declspec(dllimport) int __stdcall Thread32First(HANDLE, void*);
__declspec(dllimport) int __stdcall Thread32Next(HANDLE, void*);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE);
__declspec(dllimport) long __stdcall RegCreateKeyExA(HKEY, const char*, unsigned long, char*, unsigned long,
                                                     unsigned long, void*, HKEY*, unsigned long*);
__declspec(dllimport) long __stdcall RegSetValueExA(HKEY, const char*, unsigned long, unsigned long,
                                                    const unsigned char*, unsigned long);
__declspec(dllimport) long __stdcall RegCloseKey(HKEY);
__declspec(dllimport) long __stdcall RegOverridePredefKey(HKEY, HKEY);
__declspec(dllimport) long __stdcall RegDeleteTreeA(HKEY, const char*);
__declspec(dllimport) unsigned int __stdcall SendInput(unsigned int, void*, int);
__declspec(dllimport) HANDLE
    __stdcall CreateFileMappingA(HANDLE, void*, unsigned long, unsigned long, unsigned long, const char*);
__declspec(dllimport) void* __stdcall MapViewOfFile(HANDLE, unsigned long, unsigned long, unsigned long, size_t);
__declspec(dllimport) int __stdcall UnmapViewOfFile(const void*);
int sprintf(char*, const char*, ...);
int vsprintf(char*, const char*, va_list);
int strcmp(const char*, const char*);
const char* strstr(const char*, const char*);
size_t strlen(const char*);
void* memset(void*, int, size_t);
void* memcpy(void*, const void*, size_t);
int memcmp(const void*, const void*, size_t);
double cos(double);
double sin(double);
double fabs(double);
double sqrt(double);
char* strcpy(char*, const char*);
char* strcat(char*, const char*);
// What the compiler may refer to without a C runtime.
int _fltused = 0;
// Called when a pure virtual slot is reached that no class has filled. The exit code 70 tells this
// apart from failed checks, which end with 1.
int __cdecl _purecall(void)
{
    ExitProcess(70);
    return 0;
}
}

// The cast through a signed 32-bit integer extends the sign, giving 0xFFFFFFFF80000001, the value
// the system uses for this predefined key in 64-bit programs.
#define HKCU reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001)))

namespace {

// ---- Output and checks.

int g_failures;

// Formats into one static buffer, adds the newline and writes the line straight to the standard
// output handle (-11), as there is no C runtime stream to print to.
void Print(const char* format, ...)
{
    static char line[2048];
    va_list args;
    va_start(args, format);
    vsprintf(line, format, args);
    va_end(args);
    strcat(line, "\n");
    // WriteFile requires a place for the count when, as here, no overlapped structure is given,
    // although the count is not used.
    unsigned long written;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), line, static_cast<unsigned long>(strlen(line)), &written,
              nullptr);
}

// Counts a failure, prints it and goes on, so one run can report several. It does not leave the
// function: code that needs the checked pointer has to test it again. The message's arguments are
// evaluated only on failure, and the do-while makes the macro one statement that fits under an if
// without braces.
#define CHECK(cond, ...)                                \
    do {                                                \
        if (!(cond)) {                                  \
            ++g_failures;                               \
            Print("FAIL line %d: %s", __LINE__, #cond); \
            Print(__VA_ARGS__);                         \
        }                                               \
    } while (0)

// Waits (bounded) until ready() holds.
template <class F>
bool WaitFor(F ready, unsigned long long ms = 10000)
{
    // The condition is tried before the clock, so one that already holds returns at once, and one
    // that turns true during the last sleep still counts. The default limit of 10 seconds only
    // bounds a hang; it is no measure of speed.
    const unsigned long long end = GetTickCount64() + ms;
    while (!ready()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(2);
    }
    return true;
}

// Holds a critical section for the length of a scope, so early returns in the fakes give it back
// too. The same thread may enter it again while it holds it.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Lock() { LeaveCriticalSection(cs_); }

private:
    CRITICAL_SECTION* cs_;
};

// ---- Recording fakes of SteamVR's interfaces.

CRITICAL_SECTION g_lock;

constexpr uint32_t kFirstId = 3;  // SteamVR's ids need not start at 0
// A device's container is this base plus its id, 0x500000003 for the first. A driver that passed a
// bare device id where a container is wanted would match no record here.
constexpr ovr::PropertyContainerHandle kContainerBase = 0x500000000ull;
constexpr int kMaxDevices = 4;
constexpr int kMaxComponents = 64;
constexpr int kMaxProperties = 256;

// One device the driver has added. The driver object still belongs to the driver, so the pointer
// is good only while the module is loaded. The activated flag is set in ActivateAll and is not
// taken back by Deactivate.
struct AddedDevice {
    char serial[64];
    ovr::TrackedDeviceClass deviceClass;
    ovr::TrackedDeviceServerDriver* driver;
    uint32_t id;
    bool activated;
    long long poses;
    ovr::DriverPose lastPose;
};
AddedDevice g_devices[kMaxDevices];
int g_deviceCount;
// Counts of calls that should not happen. The fakes only count, and the check comes in Cleanup,
// when no more calls can arrive.
long long g_posesBeforeActivate, g_badPoseSize, g_badEventSize, g_posesForUnknown;

// One created component; its handle is 0x7000 plus its index in g_components. Entries are only
// appended, so a second activation of a device adds new ones beside the old. Booleans are kept in
// value as 0 or 1, and updates counts calls even when the value stays the same.
struct Component {
    ovr::PropertyContainerHandle container;
    char name[64];
    int kind;  // 0 boolean, 1 scalar, 2 haptic
    int units;
    float value;
    long long updates;
};
Component g_components[kMaxComponents];
int g_componentCount;

// One written property. The tag says which of text, i and f holds the value; the others stay zero.
// Writing a property again appends another record instead of replacing the first.
struct PropertyRecord {
    ovr::PropertyContainerHandle container;
    int32_t prop;
    uint32_t tag;
    char text[160];
    int32_t i;
    float f;
};
PropertyRecord g_properties[kMaxProperties];
int g_propertyCount;

char g_log[32][512];
int g_logCount;

// Events waiting for the driver: scenarios append at g_eventCount and PollNextEvent reads at
// g_eventNext. Neither index goes back to zero, so a run has room for eight events in all;
// Alignment, for one, queues three.
ovr::Event g_events[8];
int g_eventCount, g_eventNext;

// Takes no lock itself; TrackedDevicePoseUpdated calls it while holding g_lock.
AddedDevice* DeviceById(uint32_t id)
{
    for (int i = 0; i < g_deviceCount; ++i)
        if (g_devices[i].id == id)
            return &g_devices[i];
    return nullptr;
}

// Gives null for an unknown serial. At most one device can match, because TrackedDeviceAdded
// refuses a serial it already has.
AddedDevice* DeviceBySerial(const char* serial)
{
    for (int i = 0; i < g_deviceCount; ++i)
        if (strcmp(g_devices[i].serial, serial) == 0)
            return &g_devices[i];
    return nullptr;
}

// The driver calls these through the base class's virtual slots. Only adding devices, updating
// poses and polling events keep a record; the other methods do nothing or give a fixed answer.
class FakeHost : public ovr::ServerDriverHost {
public:
    bool TrackedDeviceAdded(const char* serial, ovr::TrackedDeviceClass deviceClass,
                            ovr::TrackedDeviceServerDriver* driver) override
    {
        Lock hold(&g_lock);
        // A full table and a serial seen before are both refused with false, and nothing is
        // recorded.
        if (g_deviceCount == kMaxDevices || DeviceBySerial(serial))
            return false;
        AddedDevice& d = g_devices[g_deviceCount];
        // Clears the activated flag, the pose count and the last pose before the fields are
        // filled.
        memset(&d, 0, sizeof d);
        strcpy(d.serial, serial);
        d.deviceClass = deviceClass;
        d.driver = driver;
        // The first device gets id 3, the second 4 and so on; a driver that used its own index as
        // the id would be noticed through g_posesForUnknown.
        d.id = kFirstId + static_cast<uint32_t>(g_deviceCount);
        ++g_deviceCount;
        return true;  // Activate comes later, from the scenario
    }
    void TrackedDevicePoseUpdated(uint32_t id, const ovr::DriverPose& pose, uint32_t size) override
    {
        Lock hold(&g_lock);
        // A wrong size points to a record layout that differs from SteamVR's. It is only counted
        // here, and Cleanup reports it.
        if (size != sizeof(ovr::DriverPose))
            ++g_badPoseSize;
        AddedDevice* d = DeviceById(id);
        if (!d) {
            ++g_posesForUnknown;
            return;
        }
        // An early pose is counted as an error but stored all the same, so the later checks still
        // see the newest one.
        if (!d->activated)
            ++g_posesBeforeActivate;
        d->lastPose = pose;
        ++d->poses;
    }
    void VsyncEvent(double) override {}
    void VendorSpecificEvent(uint32_t, uint32_t, const ovr::EventData&, double) override {}
    bool IsExiting() override { return false; }
    bool PollNextEvent(ovr::Event* event, uint32_t size) override
    {
        Lock hold(&g_lock);
        if (size != sizeof(ovr::Event))
            ++g_badEventSize;
        // False ends the driver's polling for this frame; an event that has been read is not given
        // out a second time.
        if (g_eventNext == g_eventCount)
            return false;
        *event = g_events[g_eventNext++];
        return true;
    }
    void GetRawTrackedDevicePoses(float, void*, uint32_t) override {}
    void RequestRestart(const char*, const char*, const char*, const char*) override {}
    uint32_t GetFrameTimings(void*, uint32_t) override { return 0; }
    void SetDisplayEyeToHead(uint32_t, const void*, const void*) override {}
    void SetDisplayProjectionRaw(uint32_t, const void*, const void*) override {}
    void SetRecommendedRenderTargetSize(uint32_t, uint32_t, uint32_t) override {}
};

// Components of three kinds share one table and one range of handles, with the kind stored so that
// an update through the wrong method is refused.
class FakeInput : public ovr::DriverInput {
public:
    ovr::InputError CreateBooleanComponent(ovr::PropertyContainerHandle c, const char* name,
                                           ovr::InputComponentHandle* handle) override
    {
        return Create(c, name, 0, 0, handle);
    }
    ovr::InputError UpdateBooleanComponent(ovr::InputComponentHandle h, bool value, double) override
    {
        // A boolean is stored as 1 or 0, which lets ComponentValue read buttons and axes in the
        // same way.
        return Update(h, value ? 1.0f : 0.0f, 0);
    }
    ovr::InputError CreateScalarComponent(ovr::PropertyContainerHandle c, const char* name,
                                          ovr::InputComponentHandle* handle, ovr::ScalarType,
                                          ovr::ScalarUnits units) override
    {
        return Create(c, name, 1, units, handle);
    }
    ovr::InputError UpdateScalarComponent(ovr::InputComponentHandle h, float value, double) override
    {
        return Update(h, value, 1);
    }
    ovr::InputError CreateHapticComponent(ovr::PropertyContainerHandle c, const char* name,
                                          ovr::InputComponentHandle* handle) override
    {
        return Create(c, name, 2, 0, handle);
    }
    ovr::InputError CreateSkeletonComponent(ovr::PropertyContainerHandle, const char*, const char*, const char*,
                                            int32_t, const void*, uint32_t, ovr::InputComponentHandle*) override
    {
        // Skeletons are not supported here, so a driver that asked for one would get an error and
        // no handle.
        return static_cast<ovr::InputError>(1);
    }
    ovr::InputError UpdateSkeletonComponent(ovr::InputComponentHandle, int32_t, const void*, uint32_t) override
    {
        return static_cast<ovr::InputError>(1);
    }

private:
    ovr::InputError Create(ovr::PropertyContainerHandle c, const char* name, int kind, int units,
                           ovr::InputComponentHandle* handle)
    {
        Lock hold(&g_lock);
        // When the table is full an error is returned and the caller's handle is left untouched.
        if (g_componentCount == kMaxComponents)
            return static_cast<ovr::InputError>(6);
        Component& k = g_components[g_componentCount];
        memset(&k, 0, sizeof k);
        k.container = c;
        strcpy(k.name, name);
        k.kind = kind;
        k.units = units;
        *handle = 0x7000 + static_cast<ovr::InputComponentHandle>(g_componentCount++);
        return ovr::InputNone;
    }
    ovr::InputError Update(ovr::InputComponentHandle h, float value, int kind)
    {
        Lock hold(&g_lock);
        // One comparison covers both ends: a handle below 0x7000 wraps around to a huge unsigned
        // index and is refused by the same test as one that is too large.
        const uint64_t i = h - 0x7000;
        // The kind has to match as well, so setting a trigger's value through the boolean method
        // gives an error and changes nothing.
        if (i >= static_cast<uint64_t>(g_componentCount) || g_components[i].kind != kind)
            return static_cast<ovr::InputError>(3);
        g_components[i].value = value;
        // Counted for each accepted call, also when the value is the same; ScriptedReactivate
        // needs this to tell a component that was set to 0 from one that was never set.
        ++g_components[i].updates;
        return ovr::InputNone;
    }
};

class FakeProperties : public ovr::Properties {
public:
    ovr::PropertyError ReadPropertyBatch(ovr::PropertyContainerHandle, void*, uint32_t) override
    {
        return static_cast<ovr::PropertyError>(1);
    }
    ovr::PropertyError WritePropertyBatch(ovr::PropertyContainerHandle c, ovr::PropertyWrite* batch,
                                          uint32_t count) override
    {
        Lock hold(&g_lock);
        for (uint32_t n = 0; n < count && g_propertyCount < kMaxProperties; ++n) {
            PropertyRecord& r = g_properties[g_propertyCount++];
            // The zeroes serve as the string's terminator and as the upper bytes of a value
            // shorter than four bytes.
            memset(&r, 0, sizeof r);
            r.container = c;
            r.prop = batch[n].prop;
            r.tag = batch[n].tag;
            // Strictly shorter than the field, so at least one zero byte stays behind the copied
            // text. A longer string leaves the text empty.
            if (r.tag == ovr::kStringTag && batch[n].bufferSize < sizeof r.text)
                memcpy(r.text, batch[n].buffer, batch[n].bufferSize);
            // A bool may be one byte long. It lands in the lowest byte of the cleared integer,
            // since x64 stores that byte first, and true reads as 1.
            if ((r.tag == ovr::kInt32Tag || r.tag == ovr::kBoolTag) && batch[n].bufferSize <= 4)
                memcpy(&r.i, batch[n].buffer, batch[n].bufferSize);
            if (r.tag == ovr::kFloatTag)
                memcpy(&r.f, batch[n].buffer, 4);
            batch[n].error = ovr::PropertySuccess;
        }
        return ovr::PropertySuccess;
    }
    const char* GetPropErrorNameFromEnum(ovr::PropertyError) override { return "?"; }
    ovr::PropertyContainerHandle TrackedDeviceToPropertyContainer(uint32_t id) override { return kContainerBase + id; }
};

// What FakeSettings answers. A scenario changes these fields and, while the driver is running,
// tells it so with SettingsChanged.
struct ScenarioSettings {
    bool enableHmd;
    int32_t poseRate;
    float standingHeight, forwardDistance;
    bool swapHands;  // unset until hasSwapHands
    // While this is false swapHands is reported as unset, so a scenario that says nothing about it
    // shows the driver's behaviour without the setting.
    bool hasSwapHands;
} g_settings = {false, 500, 1.5f, 0.5f, false, false};

// The controllers' offsets, set when a scenario gives them a value.
struct FloatSetting {
    const char* key;
    float value;
    // As with hasSwapHands: until SetOffset has been called for a key, GetFloat reports it as
    // unset rather than as 0.
    bool set;
} g_offsets[] = {
    {"leftOffsetX", 0, false},    {"leftOffsetY", 0, false},      {"leftOffsetZ", 0, false},
    {"leftOffsetYaw", 0, false},  {"leftOffsetPitch", 0, false},  {"leftOffsetRoll", 0, false},
    {"rightOffsetX", 0, false},   {"rightOffsetY", 0, false},     {"rightOffsetZ", 0, false},
    {"rightOffsetYaw", 0, false}, {"rightOffsetPitch", 0, false}, {"rightOffsetRoll", 0, false},
};

// Gives a value to the entry with this key and marks it as set. A key that is not in the list
// changes nothing.
void SetOffset(const char* key, float value)
{
    for (FloatSetting& f : g_offsets)
        if (strcmp(f.key, key) == 0) {
            f.value = value;
            f.set = true;
        }
}

class FakeSettings : public ovr::Settings {
public:
    const char* GetSettingsErrorNameFromEnum(ovr::SettingsError) override { return "?"; }
    void SetBool(const char*, const char*, bool, ovr::SettingsError*) override {}
    void SetInt32(const char*, const char*, int32_t, ovr::SettingsError*) override {}
    void SetFloat(const char*, const char*, float, ovr::SettingsError*) override {}
    void SetString(const char*, const char*, const char*, ovr::SettingsError*) override {}
    bool GetBool(const char* section, const char* key, ovr::SettingsError* e) override
    {
        // Known also writes the error, and the last call decides what the driver sees. A swapHands
        // request returns right here with success; for another key the call below writes the error
        // again.
        if (g_settings.hasSwapHands && Known(section, key, "swapHands", e))
            return g_settings.swapHands;
        return Known(section, key, "enableHmd", e) ? g_settings.enableHmd : false;
    }
    int32_t GetInt32(const char* section, const char* key, ovr::SettingsError* e) override
    {
        return Known(section, key, "poseRateHz", e) ? g_settings.poseRate : 0;
    }
    float GetFloat(const char* section, const char* key, ovr::SettingsError* e) override
    {
        // The keys are tried one after the other. Each miss leaves the "unset" error behind and
        // the hit replaces it with success and returns, so the order of the tests has no effect on
        // the result.
        if (Known(section, key, "standingHeight", e))
            return g_settings.standingHeight;
        if (Known(section, key, "forwardDistance", e))
            return g_settings.forwardDistance;
        for (const FloatSetting& f : g_offsets)
            if (f.set && Known(section, key, f.key, e))
                return f.value;
        // Reached only when no key matched, with the error of the last miss still in place, so the
        // driver can tell this 0 from a real one.
        return 0.0f;
    }
    void GetString(const char*, const char*, char* value, uint32_t size, ovr::SettingsError* e) override
    {
        // No string setting exists here. The text is made empty if there is room for the
        // terminator, and the error says unset.
        if (size)
            value[0] = 0;
        if (e)
            *e = static_cast<ovr::SettingsError>(5);
    }
    void RemoveSection(const char*, ovr::SettingsError*) override {}
    void RemoveKeyInSection(const char*, const char*, ovr::SettingsError*) override {}

private:
    // Anything else is unset (VRSettingsError_UnsetSettingHasNoDefault).
    static bool Known(const char* section, const char* key, const char* wanted, ovr::SettingsError* e)
    {
        // Both the section and the key have to match, so a driver that asked in another section
        // would get nothing.
        const bool known = strcmp(section, "driver_aurivex") == 0 && strcmp(key, wanted) == 0;
        if (e)
            *e = known ? ovr::SettingsNone : static_cast<ovr::SettingsError>(5);
        return known;
    }
};

class FakeLog : public ovr::DriverLog {
public:
    void Log(const char* message) override
    {
        Lock hold(&g_lock);
        // Keeps the first 32 messages shorter than 512 characters for the scenarios to search.
        // Longer or later ones are still printed below.
        if (g_logCount < 32 && strlen(message) < 512)
            strcpy(g_log[g_logCount++], message);
        Print("driver log: %s", message);
    }
};

// Stands for IVRDriverManager_001 and IVRResources_001, never called.
class Unused {
public:
    // The exit code 71 shows that a slot of an interface was called that the driver should only
    // ask for, and differs from the 70 of _purecall.
    virtual void Slot0() { ExitProcess(71); }
    virtual void Slot1() { ExitProcess(71); }
    virtual void Slot2() { ExitProcess(71); }
    virtual void Slot3() { ExitProcess(71); }
};

char g_asked[16][64];
int g_askedCount;
const char* g_withhold = "";  // a version the context does not give

// The root object handed to Init. It owns the fakes, so it has to live until the driver's Cleanup
// is over; Start keeps it on its stack for the whole run.
class FakeContext : public ovr::DriverContext {
public:
    FakeHost host;
    FakeInput input;
    FakeProperties properties;
    FakeSettings settings;
    FakeLog log;
    Unused manager, resources;

    void* GetGenericInterface(const char* version, ovr::InitError* error) override
    {
        // Noted before the answer is chosen, so a version that is then withheld or unknown is on
        // the list as well.
        if (g_askedCount < 16 && strlen(version) < 64)
            strcpy(g_asked[g_askedCount++], version);
        // The result goes out as void*, which keeps no type. Each fake is therefore first
        // converted to the interface the version names, so that the address is that of the
        // interface's virtual table pointer.
        void* found = nullptr;
        if (strcmp(version, g_withhold) == 0)
            found = nullptr;
        else if (strcmp(version, ovr::kServerDriverHost) == 0)
            found = static_cast<ovr::ServerDriverHost*>(&host);
        else if (strcmp(version, ovr::kDriverInput) == 0)
            found = static_cast<ovr::DriverInput*>(&input);
        else if (strcmp(version, ovr::kProperties) == 0)
            found = static_cast<ovr::Properties*>(&properties);
        else if (strcmp(version, ovr::kSettings) == 0)
            found = static_cast<ovr::Settings*>(&settings);
        else if (strcmp(version, ovr::kDriverLog) == 0)
            found = static_cast<ovr::DriverLog*>(&log);
        else if (strcmp(version, ovr::kDriverManager) == 0)
            found = &manager;
        else if (strcmp(version, ovr::kResources) == 0)
            found = &resources;
        // Success depends only on whether something was found, so a withheld version looks to the
        // driver just like one that SteamVR does not know.
        if (error)
            *error = found ? ovr::InitNone : ovr::InitInterfaceNotFound;
        return found;
    }
    ovr::DriverHandle GetDriverHandle() override { return 0x300000001ull; }
};

// Tells whether the driver has asked the context for this version, whatever the answer was.
bool Asked(const char* version)
{
    for (int i = 0; i < g_askedCount; ++i)
        if (strcmp(g_asked[i], version) == 0)
            return true;
    return false;
}

// Goes through the whole list and keeps the last match, so a property written twice shows its
// newest value.
const PropertyRecord* FindProperty(ovr::PropertyContainerHandle c, int32_t prop)
{
    const PropertyRecord* found = nullptr;
    for (int i = 0; i < g_propertyCount; ++i)
        if (g_properties[i].container == c && g_properties[i].prop == prop)
            found = &g_properties[i];
    return found;
}

// Returns the first match. After a device has been activated twice that is the component of the
// first activation, so ScriptedReactivate looks through the table by index instead.
Component* FindComponent(ovr::PropertyContainerHandle c, const char* name)
{
    for (int i = 0; i < g_componentCount; ++i)
        if (g_components[i].container == c && strcmp(g_components[i].name, name) == 0)
            return &g_components[i];
    return nullptr;
}

// ---- The process: paths, registry, threads.

char g_bin[512];  // this program's folder, with its backslash

// Cuts the program's path after the last backslash: "C:\t\steamvr_host.exe" becomes "C:\t\", to
// which BinPath can add a file name directly.
void FindBin()
{
    GetModuleFileNameA(nullptr, g_bin, sizeof g_bin);
    char* slash = nullptr;
    for (char* p = g_bin; *p; ++p)
        if (*p == '\\')
            slash = p;
    if (slash)
        slash[1] = 0;
}

// Hands out one of four static buffers in turn. A result stays good for three more calls and is
// overwritten by the fourth, so it is not for keeping.
const char* BinPath(const char* file)
{
    static char path[4][600];
    static int next;
    char* p = path[next++ % 4];
    strcpy(p, g_bin);
    strcat(p, file);
    return p;
}

char g_privateKey[128];

// A private HKCU for this process, with the configuration key in it.
void PrivateConfig(const char* driverFile)
{
    // The process id in the name gives each running host a key of its own, so scenarios can run
    // side by side.
    sprintf(g_privateKey, "Software\\AurivexSteamVRHost%lu", GetCurrentProcessId());
    HKEY root = nullptr;
    // This key is still made in the user's real HKCU. Only after the next call do accesses to HKCU
    // from this process, the driver's and Aurx's included, end up inside it.
    RegCreateKeyExA(HKCU, g_privateKey, 0, nullptr, 0, 0xF003F, nullptr, &root, nullptr);
    RegOverridePredefKey(HKCU, root);
    RegCloseKey(root);
    // Without a driver file the private HKCU gets no configuration key, which is what NoAurx wants
    // to see handled.
    if (!driverFile)
        return;
    HKEY key = nullptr;
    // HKCU already means the private key here, so the user's own configuration is neither read nor
    // changed.
    RegCreateKeyExA(HKCU, "Software\\Aurivex", 0, nullptr, 0, 0xF003F, nullptr, &key, nullptr);
    const char* aurx = BinPath("Aurx.dll");
    // Type 1 is REG_SZ, whose length counts the terminating zero, hence the + 1 here and below.
    RegSetValueExA(key, "Library64", 0, 1, reinterpret_cast<const unsigned char*>(aurx),
                   static_cast<unsigned long>(strlen(aurx) + 1));
    RegSetValueExA(key, "Drivers", 0, 1, reinterpret_cast<const unsigned char*>(g_bin),
                   static_cast<unsigned long>(strlen(g_bin) + 1));
    RegSetValueExA(key, "Driver64", 0, 1, reinterpret_cast<const unsigned char*>(driverFile),
                   static_cast<unsigned long>(strlen(driverFile) + 1));
    RegCloseKey(key);
}

void DropPrivateConfig()
{
    // The override has to go first: g_privateKey is a path in the real HKCU, and while the
    // override held it would be looked up inside the private key itself and not be found.
    RegOverridePredefKey(HKCU, nullptr);
    RegDeleteTreeA(HKCU, g_privateKey);
}

// Counts this process's threads. Scenarios take the number before the driver is loaded and compare
// it afterwards to see whether a pose thread is running or was left behind.
int ThreadCount()
{
    struct {
        // Follows the layout of the system's THREADENTRY32: seven 4-byte fields, 28 bytes, as long
        // has 4 bytes on Windows.
        unsigned long size, usage, threadId, ownerProcessId;
        long basePri, deltaPri;
        unsigned long flags;
    } entry;
    HANDLE snap = CreateToolhelp32Snapshot(0x4 /* TH32CS_SNAPTHREAD */, 0);
    int n = 0;
    // Thread32First fails unless the size has been filled in beforehand.
    entry.size = sizeof entry;
    for (int ok = Thread32First(snap, &entry); ok; ok = Thread32Next(snap, &entry))
        if (entry.ownerProcessId == GetCurrentProcessId())
            ++n;
    CloseHandle(snap);
    return n;
}

// ---- The driver.

using Factory = void* (*)(const char*, int*);

// The provider lives inside the module, so it may be used only until FreeLibrary is called on the
// module.
struct Loaded {
    HMODULE module;
    ovr::ServerTrackedDeviceProvider* provider;
};

Loaded LoadDriver()
{
    Loaded l = {LoadLibraryA(BinPath("driver_aurivex.dll")), nullptr};
    CHECK(l.module, "driver_aurivex.dll does not load from %s", g_bin);
    // The one failure that ends the run here: without the module there is no factory to ask.
    if (!l.module)
        ExitProcess(1);
    Factory factory = reinterpret_cast<Factory>(GetProcAddress(l.module, "HmdDriverFactory"));
    CHECK(factory, "no HmdDriverFactory export");
    // Starts at a value other than success and is handed to the factory, which reports its own
    // error through it.
    int rc = -1;
    l.provider = static_cast<ovr::ServerTrackedDeviceProvider*>(factory(ovr::kServerTrackedDeviceProvider, &rc));
    CHECK(l.provider, "the factory gives no provider for %s", ovr::kServerTrackedDeviceProvider);
    return l;
}

// TestScripted's controls, in the module Aurx loads (same path, same module).
using TestScriptFn = void (*)(const HMDData*, const ControllerData*, const ControllerData*, int32_t, int32_t);
using TestRumbleLogFn = int32_t (*)(int32_t*, int32_t*);
TestScriptFn g_script;
TestRumbleLogFn g_rumbleLog;
using TestReadsFn = int32_t (*)();
TestReadsFn g_reads;  // null until TestScripted is loaded

// Finds the functions that script TestScripted's answers and read its counters. Called before the
// driver is loaded, so that a script is in place before the first read.
void LoadScripted()
{
    HMODULE m = LoadLibraryA(BinPath("TestScripted.dll"));
    g_script = reinterpret_cast<TestScriptFn>(GetProcAddress(m, "TestScript"));
    g_rumbleLog = reinterpret_cast<TestRumbleLogFn>(GetProcAddress(m, "TestRumbleLog"));
    g_reads = reinterpret_cast<TestReadsFn>(GetProcAddress(m, "TestReads"));
    CHECK(g_script && g_rumbleLog && g_reads, "TestScripted.dll has no test controls");
}

// What SteamVR's server does after Init: runs frames, then activates what
// was added (so Activate may come after RunFrame), ids from kFirstId.
void ActivateAll(ovr::ServerTrackedDeviceProvider* provider, int expected)
{
    CHECK(WaitFor([&] {
              Lock hold(&g_lock);
              return g_deviceCount >= expected;
          }),
          "%d devices added, %d expected", g_deviceCount, expected);
    // A frame before the first Activate: the driver must cope with being run while its devices are
    // added but have no id yet.
    provider->RunFrame();
    // Poses of added but inactive devices would show while the pose thread
    // goes on: TestScripted counts its passes; the others give it a moment.
    if (g_reads) {
        // Three more reads mean that the pose thread has made at least two full passes since the
        // count was taken, time enough for a pose sent too early to be counted in
        // g_posesBeforeActivate.
        const int32_t from = g_reads();
        CHECK(WaitFor([&] { return g_reads() >= from + 3; }), "the pose thread stopped reading");
    } else {
        Sleep(20);
    }
    for (int i = 0; i < g_deviceCount; ++i) {
        // Devices from an earlier call are passed over, so Activate is not given to the same
        // device twice.
        if (g_devices[i].activated)
            continue;
        const ovr::InitError e = g_devices[i].driver->Activate(g_devices[i].id);
        CHECK(e == ovr::InitNone, "Activate(%u) gave %d", g_devices[i].id, e);
        Lock hold(&g_lock);
        g_devices[i].activated = true;
    }
}

bool Near(double a, double b, double tolerance)
{
    return fabs(a - b) <= tolerance;
}

// The rotation of Aurivex's angles, built independently of the driver:
// z(yaw) * y(pitch) * x(roll).
ovr::Quaternion Expected(double yaw, double pitch, double roll)
{
    // Degrees to half the angle in radians, in one factor: 15 degrees times pi / 360 is 0.1309,
    // which is 7.5 degrees.
    const double d = 3.141592653589793 / 360.0;
    const ovr::Quaternion z = {cos(yaw * d), 0, 0, sin(yaw * d)};
    const ovr::Quaternion y = {cos(pitch * d), 0, sin(pitch * d), 0};
    const ovr::Quaternion x = {cos(roll * d), sin(roll * d), 0, 0};
    auto mul = [](const ovr::Quaternion& a, const ovr::Quaternion& b) {
        return ovr::Quaternion{
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    };
    // The roll acts first, then the pitch, then the yaw. Expected(0, 15, 0) is (cos 7.5, 0, sin
    // 7.5, 0), a turn about the up axis alone.
    return mul(mul(z, y), x);
}

// True when a equals b or -b within the tolerance in each part, since both stand for one rotation.
// The two cases are not mixed: all four parts must agree with the same sign.
bool SameRotation(const ovr::Quaternion& a, const ovr::Quaternion& b, double tolerance)
{
    const bool plus = Near(a.w, b.w, tolerance) && Near(a.x, b.x, tolerance) && Near(a.y, b.y, tolerance) &&
                      Near(a.z, b.z, tolerance);
    const bool minus = Near(a.w, -b.w, tolerance) && Near(a.x, -b.x, tolerance) && Near(a.y, -b.y, tolerance) &&
                       Near(a.z, -b.z, tolerance);
    return plus || minus;
}

// Returns a copy taken under the lock, so its fields all belong to one update while the pose
// thread goes on writing. An unknown serial gives a zeroed pose, which reads as not connected.
ovr::DriverPose LastPose(const char* serial)
{
    Lock hold(&g_lock);
    AddedDevice* d = DeviceBySerial(serial);
    ovr::DriverPose p;
    memset(&p, 0, sizeof p);
    if (d)
        p = d->lastPose;
    return p;
}

// The number of poses received so far, 0 for a device that has not been added, so it can be polled
// early.
long long Poses(const char* serial)
{
    Lock hold(&g_lock);
    AddedDevice* d = DeviceBySerial(serial);
    return d ? d->poses : 0;
}

// The checks every pose of a present device passes.
void CheckPresentPose(const ovr::DriverPose& p, const char* what)
{
    CHECK(p.poseIsValid && p.deviceIsConnected && p.result == ovr::TrackingRunningOK, "%s: not a valid pose", what);
    // Requires the identity for the device's own frame too, so it suits only devices without a
    // rotation offset. Alignment calls it before it sets the offsets.
    CHECK(p.qWorldFromDriverRotation.w == 1.0 && p.qDriverFromHeadRotation.w == 1.0,
          "%s: world and head rotations are not the identity", what);
    // With the default settings the world offset is 1.5 up and -0.5 along Z, because forward is
    // -Z. The tolerance allows for the settings being floats.
    CHECK(Near(p.vecWorldFromDriverTranslation[1], g_settings.standingHeight, 1e-6) &&
              Near(p.vecWorldFromDriverTranslation[2], -g_settings.forwardDistance, 1e-6),
          "%s: world offset (%f, %f, %f)", what, p.vecWorldFromDriverTranslation[0], p.vecWorldFromDriverTranslation[1],
          p.vecWorldFromDriverTranslation[2]);
}

// Builds a record whose X depends on the yaw: 30 gives 0.13 and -150 gives -0.05. The two
// controllers can therefore be told apart by X alone, which Alignment relies on after swapping the
// hands.
ControllerData Controller(double yaw, double pitch, double roll, uint16_t buttons, float trigger)
{
    ControllerData c;
    memset(&c, 0, sizeof c);
    c.X = 0.1 + yaw * 0.001;
    c.Y = -0.2;
    c.Z = 0.3;
    c.Yaw = yaw;
    c.Pitch = pitch;
    c.Roll = roll;
    c.Buttons = buttons;
    c.Trigger = trigger;
    c.AxisX = -0.5f;
    c.AxisY = 0.25f;
    return c;
}

// threadsBefore < 0: a driver behind Aurx keeps a system pool thread (Orbsense).
void Cleanup(Loaded& l, int threadsBefore)
{
    // The devices go first and the provider after them. The count is taken between the two, so a
    // pose that arrives later, even during the provider's Cleanup, makes the difference below
    // nonzero.
    for (int i = 0; i < g_deviceCount; ++i)
        g_devices[i].driver->Deactivate();
    long long before = 0;
    for (int i = 0; i < g_deviceCount; ++i)
        before += Poses(g_devices[i].serial);
    l.provider->Cleanup();
    // Once the pose thread is gone nothing more can come (Cleanup joins it;
    // behind Orbsense a pool thread stays, so there Cleanup's join it is).
    CHECK(threadsBefore < 0 || WaitFor([&] { return ThreadCount() <= threadsBefore; }),
          "%d threads after Cleanup, %d before", ThreadCount(), threadsBefore);
    long long after = 0;
    for (int i = 0; i < g_deviceCount; ++i)
        after += Poses(g_devices[i].serial);
    CHECK(after == before, "%lld poses arrived after Deactivate and Cleanup", after - before);
    // Checked before the driver itself is freed: it is the provider's Cleanup that has to let go
    // of Aurx, not the unloading of the module.
    CHECK(!GetModuleHandleA("Aurx.dll"), "Cleanup left Aurx loaded");
    FreeLibrary(l.module);
    // The module disappears only when its last reference is gone, so this also finds a LoadLibrary
    // of the driver that was not paired with a FreeLibrary.
    CHECK(!GetModuleHandleA("driver_aurivex.dll"), "the driver did not unload");
    // The fakes' error counters are read last, when the driver can no longer call them.
    CHECK(g_badPoseSize == 0 && g_badEventSize == 0 && g_posesForUnknown == 0,
          "pose size wrong %lld times, event size %lld times, %lld poses for unknown ids", g_badPoseSize,
          g_badEventSize, g_posesForUnknown);
    CHECK(g_posesBeforeActivate == 0, "%lld poses before Activate", g_posesBeforeActivate);
}

// ---- Scenarios.

void Factory_()
{
    // Looks only at what the driver offers before Init, so there is no session to clean up at the
    // end.
    Loaded l = LoadDriver();
    Factory factory = reinterpret_cast<Factory>(GetProcAddress(l.module, "HmdDriverFactory"));
    // Starts at 0 so that the error checked below must have been written by the factory.
    int rc = 0;
    CHECK(!factory("IServerTrackedDeviceProvider_999", &rc), "an unknown version gives a provider");
    CHECK(rc == ovr::InitInterfaceNotFound, "an unknown version gives error %d", rc);
    bool listed = false;
    // The list ends with a null pointer. Other versions may be on it; the one for tracked devices
    // has to be.
    for (const char* const* v = l.provider->GetInterfaceVersions(); *v; ++v) {
        Print("interface version: %s", *v);
        listed = listed || strcmp(*v, ovr::kTrackedDeviceServerDriver) == 0;
    }
    CHECK(listed, "GetInterfaceVersions lacks %s", ovr::kTrackedDeviceServerDriver);
    CHECK(!l.provider->ShouldBlockStandbyMode(), "blocks standby");
    FreeLibrary(l.module);
}

void MissingInterface(FakeContext& context)
{
    // Set before Init, where the driver asks for its interfaces. The rest of the configuration is
    // complete, so the missing interface is the only reason for Init to fail.
    g_withhold = ovr::kResources;
    PrivateConfig("TestScripted.dll");
    Loaded l = LoadDriver();
    const ovr::InitError e = l.provider->Init(&context);
    CHECK(e == ovr::InitInterfaceNotFound, "Init without %s gave %d", ovr::kResources, e);
    // Cleanup has to work after an Init that failed partway, too.
    l.provider->Cleanup();
    FreeLibrary(l.module);
    DropPrivateConfig();
}

void NoAurx(FakeContext& context)
{
    PrivateConfig(nullptr);  // no configuration key at all
    // Taken before the driver is loaded, so a thread started by loading or by Init shows up as one
    // too many.
    const int threads = ThreadCount();
    Loaded l = LoadDriver();
    // Success is required on purpose: an error here would count against SteamVR's own start, so
    // the missing library is reported in the log and not as an error.
    CHECK(l.provider->Init(&context) == ovr::InitNone, "Init fails without Aurx: SteamVR would not start");
    const char* const wanted[] = {ovr::kServerDriverHost, ovr::kSettings,  ovr::kProperties, ovr::kDriverLog,
                                  ovr::kDriverManager,    ovr::kResources, ovr::kDriverInput};
    for (const char* v : wanted)
        CHECK(Asked(v), "Init does not ask for %s", v);
    // Comparing the found position with the start of the line makes this a test for the beginning
    // and not just for the text somewhere in it.
    CHECK(g_logCount >= 1 && strstr(g_log[0], "Aurivex: ") == g_log[0], "no log line starting \"Aurivex: \"");
    CHECK(g_logCount >= 1 && strstr(g_log[0], "set-library"), "the log names no fix: %s", g_log[0]);
    // RunFrame still has to work when no pose thread has been started.
    l.provider->RunFrame();
    // Devices come from the pose thread: none runs, none can come.
    CHECK(ThreadCount() <= threads, "a pose thread runs without Aurx");
    CHECK(g_deviceCount == 0, "%d devices without Aurx", g_deviceCount);
    Cleanup(l, threads);
    DropPrivateConfig();
}

// Library64 naming no file, then a driver instead of Aurx: each logged with
// its fix, no device, Init still succeeds.
void WrongLibrary(FakeContext& context)
{
    const struct {
        // A path starting with Z is used as it stands; another name is looked up in this program's
        // folder, where Fake.dll is a real library but not an Aurx.
        const char* library;
        const char* said;
    } cases[] = {{"Z:\\no\\such\\Aurx.dll", "does not exist"}, {"Fake.dll", "is not an Aurx"}};
    for (const auto& c : cases) {
        PrivateConfig("Fake.dll");
        HKEY key = nullptr;
        // Opens the key that PrivateConfig has just made, so only Library64 is replaced and the
        // other values stay.
        RegCreateKeyExA(HKCU, "Software\\Aurivex", 0, nullptr, 0, 0xF003F, nullptr, &key, nullptr);
        const char* path = c.library[0] == 'Z' ? c.library : BinPath(c.library);
        RegSetValueExA(key, "Library64", 0, 1, reinterpret_cast<const unsigned char*>(path),
                       static_cast<unsigned long>(strlen(path) + 1));
        RegCloseKey(key);
        const int threads = ThreadCount();
        // The log is kept across the cases of this loop, so it is emptied for the check that
        // exactly one line is written in each.
        g_logCount = 0;
        Loaded l = LoadDriver();
        CHECK(l.provider->Init(&context) == ovr::InitNone, "Init fails for %s", path);
        CHECK(g_logCount == 1 && strstr(g_log[0], c.said) && strstr(g_log[0], "set-library"), "%s: the log says \"%s\"",
              path, g_logCount ? g_log[0] : "");
        CHECK(ThreadCount() <= threads, "%s: a pose thread runs without Aurx", path);
        CHECK(g_deviceCount == 0, "%d devices", g_deviceCount);
        Cleanup(l, threads);
        DropPrivateConfig();
    }
}

// ---- TestScripted behind Aurx: one session, its scenarios in turn.

// The driver loaded with TestScripted scripted as below, Init run and every
// device activated.
struct ScriptedSession {
    // The three records are what TestScripted was last told to answer. A scenario changes them and
    // calls ScriptAgain, and the checks then compare the poses with the same records.
    bool hmd;
    int threads;
    Loaded loaded;
    HMDData head;
    ControllerData left, right;
    ovr::PropertyContainerHandle leftC, rightC;
};

// Puts the session's records in force from the next read on. With readResult 0 the controllers are
// reported; ScriptedDisconnect passes 1 to make them go away.
void ScriptAgain(const ScriptedSession& s, int32_t readResult)
{
    g_script(&s.head, &s.left, &s.right, readResult, 0);
}

void StartScripted(FakeContext& context, bool hmd, ScriptedSession& s)
{
    // Set before Init, so that the driver finds it when it reads its settings.
    g_settings.enableHmd = hmd;
    PrivateConfig("TestScripted.dll");
    LoadScripted();
    s.hmd = hmd;
    memset(&s.head, 0, sizeof s.head);
    s.head.X = 0.01;
    s.head.Y = 0.02;
    s.head.Z = -0.03;
    s.head.Yaw = 5;
    s.head.Pitch = -40;
    s.head.Roll = 12;
    // Buttons 17 are grip and application menu, and a trigger of 0.8 lies above the click limit.
    // The right controller gets button 32, system, and 0.2, below the limit, so the two differ in
    // each checked input.
    s.left = Controller(30, -20, 10, 1 | 16, 0.8f);
    s.right = Controller(-150, 60, -170, 32, 0.2f);
    // Scripted before the driver is loaded, so its first read already gives these records.
    ScriptAgain(s, 0);
    // Counted after TestScripted is loaded and before the driver is, so the difference at the end
    // is the driver's alone.
    s.threads = ThreadCount();
    s.loaded = LoadDriver();
    CHECK(s.loaded.provider->Init(&context) == ovr::InitNone, "Init failed");
    ActivateAll(s.loaded.provider, hmd ? 3 : 2);
    CHECK(g_deviceCount == (hmd ? 3 : 2), "%d devices", g_deviceCount);
    AddedDevice* left = DeviceBySerial("AURX-LEFT");
    AddedDevice* right = DeviceBySerial("AURX-RIGHT");
    CHECK(left && right, "no controllers added");
    // The scenarios use both devices without testing them again, so there is no point in going on.
    if (!left || !right)
        ExitProcess(1);
    s.leftC = kContainerBase + left->id;
    s.rightC = kContainerBase + right->id;
}

void StopScripted(ScriptedSession& s)
{
    Cleanup(s.loaded, s.threads);
    DropPrivateConfig();
}

// Each device's class, serial and role; the controllers' input profile and
// components.
void ScriptedDevices(const ScriptedSession& s)
{
    // The HMD stands last, so the loop below can leave it out by stopping after two. Its role 0
    // means that it has none and skips the controller checks.
    struct Expect {
        const char* serial;
        ovr::TrackedDeviceClass deviceClass;
        int32_t role;
    } expect[] = {{"AURX-LEFT", ovr::ClassController, ovr::RoleLeftHand},
                  {"AURX-RIGHT", ovr::ClassController, ovr::RoleRightHand},
                  {"AURX-HMD", ovr::ClassHMD, 0}};
    for (int i = 0; i < (s.hmd ? 3 : 2); ++i) {
        AddedDevice* d = DeviceBySerial(expect[i].serial);
        CHECK(d, "no device %s", expect[i].serial);
        if (!d)
            continue;
        CHECK(d->deviceClass == expect[i].deviceClass, "%s: class %d", d->serial, d->deviceClass);
        const ovr::PropertyContainerHandle c = kContainerBase + d->id;
        const PropertyRecord* serial = FindProperty(c, ovr::PropSerialNumber);
        CHECK(serial && strcmp(serial->text, d->serial) == 0, "%s: serial property", d->serial);
        if (expect[i].role) {
            const PropertyRecord* role = FindProperty(c, ovr::PropControllerRoleHint);
            CHECK(role && role->tag == ovr::kInt32Tag && role->i == expect[i].role, "%s: role", d->serial);
            const PropertyRecord* profile = FindProperty(c, ovr::PropInputProfilePath);
            CHECK(profile && strcmp(profile->text, "{aurivex}/input/aurivex_controller_profile.json") == 0,
                  "%s: input profile", d->serial);
            // Every row of the generated table, of its kind, and the haptic output.
            for (const InputRow& row : kInputRows) {
                const Component* k = FindComponent(c, row.component);
                CHECK(k, "%s: no component %s", d->serial, row.component);
                // A missing component was already reported by the check above, so it passes here
                // and is not counted twice. Boolean rows must be of kind 0 and the scalar ones of
                // kind 1.
                CHECK(!k || k->kind == (row.kind == InputKind::Boolean ? 0 : 1), "%s: %s is of kind %d", d->serial,
                      row.component, k ? k->kind : -1);
            }
            CHECK(FindComponent(c, "/output/haptic"), "%s: no component /output/haptic", d->serial);
        }
    }
    if (!s.hmd)
        CHECK(!DeviceBySerial("AURX-HMD"), "an HMD although enableHmd is off");
}

// Gives -99 for a component that does not exist, a value outside the range of the inputs, so a
// wrong name cannot pass for a released button or a centred stick.
float ComponentValue(ovr::PropertyContainerHandle c, const char* name)
{
    Lock hold(&g_lock);
    Component* k = FindComponent(c, name);
    return k ? k->value : -99.0f;
}

// The controllers' poses and inputs as scripted, and a changed input as an
// update.
void ScriptedControllers(ScriptedSession& s)
{
    CHECK(WaitFor([] { return Poses("AURX-LEFT") > 5 && Poses("AURX-RIGHT") > 5; }), "no poses");
    const ControllerData* records[2] = {&s.left, &s.right};
    const char* serials[2] = {"AURX-LEFT", "AURX-RIGHT"};
    for (int i = 0; i < 2; ++i) {
        const ovr::DriverPose p = LastPose(serials[i]);
        CheckPresentPose(p, serials[i]);
        const ControllerData& r = *records[i];
        // Compared without tolerance: the position is expected to pass through the driver
        // unchanged.
        CHECK(p.vecPosition[0] == r.X && p.vecPosition[1] == r.Y && p.vecPosition[2] == r.Z,
              "%s: position (%f, %f, %f)", serials[i], p.vecPosition[0], p.vecPosition[1], p.vecPosition[2]);
        const ovr::Quaternion q = Expected(r.Yaw, r.Pitch, r.Roll);
        // A small tolerance is needed here, as the driver and Expected compute sines and cosines
        // each in its own way.
        CHECK(SameRotation(p.qRotation, q, 1e-12), "%s: rotation (%f %f %f %f), expected (%f %f %f %f)", serials[i],
              p.qRotation.w, p.qRotation.x, p.qRotation.y, p.qRotation.z, q.w, q.x, q.y, q.z);
        // GetPose returns DriverPose_t by value: called through MSVC's sequence.
        const ovr::DriverPose byValue = DeviceBySerial(serials[i])->driver->GetPose();
        CHECK(byValue.poseIsValid && SameRotation(byValue.qRotation, q, 1e-12) && byValue.vecPosition[0] == r.X,
              "%s: GetPose by value gave another pose", serials[i]);
    }
    const ovr::PropertyContainerHandle leftC = s.leftC, rightC = s.rightC;
    // Waits for the first button only: inputs are sent from another thread and need not be there
    // when the first poses are.
    CHECK(WaitFor([&] { return ComponentValue(leftC, "/input/grip/click") == 1.0f; }), "left grip (bit 1) not pressed");
    CHECK(ComponentValue(leftC, "/input/application_menu/click") == 1.0f, "left menu (bit 16) not pressed");
    CHECK(ComponentValue(leftC, "/input/system/click") == 0.0f, "left system pressed");
    CHECK(
        ComponentValue(leftC, "/input/trigger/value") == 0.8f && ComponentValue(leftC, "/input/trigger/click") == 1.0f,
        "left trigger %f", ComponentValue(leftC, "/input/trigger/value"));
    CHECK(ComponentValue(leftC, "/input/joystick/x") == -0.5f && ComponentValue(leftC, "/input/joystick/y") == 0.25f,
          "left stick");
    CHECK(ComponentValue(rightC, "/input/system/click") == 1.0f && ComponentValue(rightC, "/input/grip/click") == 0.0f,
          "right buttons (bit 32)");
    CHECK(ComponentValue(rightC, "/input/trigger/click") == 0.0f, "right trigger clicked at 0.2");

    // New inputs arrive as updates.
    s.left.Buttons = 4;
    // 0.1 lies below the release limit, so the click set at 0.8 has to go. The new button word 4
    // replaces 17, so grip has to be released along with it.
    s.left.Trigger = 0.1f;
    ScriptAgain(s, 0);
    CHECK(WaitFor([&] { return ComponentValue(leftC, "/input/a/click") == 1.0f; }), "bit 4 is not /input/a/click");
    CHECK(WaitFor([&] { return ComponentValue(leftC, "/input/trigger/click") == 0.0f; }), "trigger click not released");
    CHECK(ComponentValue(leftC, "/input/grip/click") == 0.0f, "grip still pressed");
}

// The HMD's pose and its display component, records returned by value
// included.
void ScriptedHmd(const ScriptedSession& s)
{
    AddedDevice* h = DeviceBySerial("AURX-HMD");
    CHECK(h, "no HMD");
    // The check above only reports; the code below would use a null pointer.
    if (!h)
        return;
    CHECK(WaitFor([] { return Poses("AURX-HMD") > 3; }), "no HMD poses");
    const ovr::DriverPose p = LastPose("AURX-HMD");
    CheckPresentPose(p, "HMD");
    CHECK(SameRotation(p.qRotation, Expected(s.head.Yaw, s.head.Pitch, s.head.Roll), 1e-12), "HMD rotation");
    CHECK(p.vecPosition[2] == s.head.Z, "HMD position");
    auto* display = static_cast<ovr::DisplayComponent*>(h->driver->GetComponent(ovr::kDisplayComponent));
    CHECK(display, "the HMD has no %s", ovr::kDisplayComponent);
    if (display) {
        CHECK(display->IsDisplayOnDesktop() && !display->IsDisplayRealDisplay(), "not a desktop window");
        // Values the driver would not leave in place by chance: with w and h at 0 an empty
        // GetWindowBounds fails the next check.
        int32_t x = -1, y = -1;
        uint32_t w = 0, hgt = 0;
        display->GetWindowBounds(&x, &y, &w, &hgt);
        CHECK(w > 0 && hgt > 0, "window %dx%d", w, hgt);
        // Filled with values that do not fit the expected viewport, so an output the driver
        // forgets to write is noticed.
        uint32_t vx = 9, vy = 9, vw = 0, vh = 0;
        display->GetEyeOutputViewport(ovr::EyeRight, &vx, &vy, &vw, &vh);
        // The eyes share the window side by side: the right one starts at half the width and takes
        // the other half at full height. A window 1280 wide gives x = 640 and a width of 640.
        CHECK(vx == w / 2 && vw == w / 2 && vh == hgt, "right eye viewport");
        // A record returned by value, through MSVC's sequence.
        const ovr::DistortionCoordinates d = display->ComputeDistortion(ovr::EyeLeft, 0.25f, 0.75f);
        // The coordinates have to come back unchanged, in all colours looked at. 0.25 and 0.75 are
        // exact as floats, so plain equality will do.
        CHECK(d.red[0] == 0.25f && d.red[1] == 0.75f && d.green[0] == 0.25f && d.blue[1] == 0.75f,
              "ComputeDistortion gave (%f %f)", d.red[0], d.red[1]);
        ovr::Vector2 inverse = {{0, 0}};
        CHECK(display->ComputeInverseDistortion(&inverse, ovr::EyeRight, 1, 0.5f, 0.125f) && inverse.v[0] == 0.5f &&
                  inverse.v[1] == 0.125f,
              "ComputeInverseDistortion");
    }
    const ovr::DriverPose byValue = h->driver->GetPose();
    CHECK(byValue.vecPosition[2] == s.head.Z, "HMD GetPose by value");
    // Asking a controller for a display must give null, or SteamVR would take it for a headset.
    CHECK(!DeviceBySerial("AURX-LEFT")->driver->GetComponent(ovr::kDisplayComponent), "a controller has a display");
}

// The handle of a controller's haptic component, as the fake input made it.
ovr::InputComponentHandle HapticOf(ovr::PropertyContainerHandle container)
{
    // Keeps the last match, so after a second activation this is the newer component. The 0 for
    // "none" lies below the fake's first handle and cannot be mistaken for one.
    ovr::InputComponentHandle handle = 0;
    for (int i = 0; i < g_componentCount; ++i)
        if (g_components[i].kind == 2 && g_components[i].container == container)
            handle = 0x7000 + static_cast<uint64_t>(i);
    return handle;
}

// Haptics: an event for another component is ignored; one for the left
// controller's haptic component reaches SetControllerData(1, ...), and speed
// 0 follows when its duration ends.
void ScriptedHaptics(const ScriptedSession& s)
{
    const ovr::InputComponentHandle leftHaptic = HapticOf(s.leftC);
    {
        // Both events go in under one lock, so a single RunFrame finds them together, the foreign
        // one first.
        Lock hold(&g_lock);
        ovr::Event& other = g_events[g_eventCount++];
        memset(&other, 0, sizeof other);
        other.eventType = ovr::kEventHapticVibration;
        // One below the fake's first handle, so no component has it. Its full amplitude would show
        // as speed 255 if the driver took the event for its own.
        other.data.hapticVibration.componentHandle = 0x6FFF;
        other.data.hapticVibration.amplitude = 1.0f;
        other.data.hapticVibration.durationSeconds = 5.0f;
        ovr::Event& e = g_events[g_eventCount++];
        memset(&e, 0, sizeof e);
        e.eventType = ovr::kEventHapticVibration;
        e.data.hapticVibration.containerHandle = s.leftC;
        e.data.hapticVibration.componentHandle = leftHaptic;
        e.data.hapticVibration.durationSeconds = 0.2f;
        e.data.hapticVibration.frequency = 160.0f;
        e.data.hapticVibration.amplitude = 0.5f;
    }
    int32_t index = 0, speed = 0;
    // The count before the event. TestRumbleLog gives the number of calls so far and stores the
    // index and speed of the newest one.
    const int32_t callsBefore = g_rumbleLog(&index, &speed);
    // Taken before RunFrame, so the time measured below covers the whole vibration.
    const unsigned long long sent = GetTickCount64();
    s.loaded.provider->RunFrame();
    CHECK(WaitFor([&] { return g_rumbleLog(&index, &speed) > callsBefore; }), "no SetControllerData");
    // 0.5 * 255 is 127.5, which is rounded up to 128; index 1 is the first controller, shown as
    // the left hand.
    CHECK(index == 1 && speed == 128, "SetControllerData(%d, %d), not (1, 128)", index, speed);
    CHECK(WaitFor([&] {
              g_rumbleLog(&index, &speed);
              return speed == 0;
          }),
          "the motor did not stop");
    // 180 and not 200, because GetTickCount64 moves in steps of some 10 to 16 ms and may show the
    // interval shorter than it was.
    CHECK(GetTickCount64() - sent >= 180, "stopped after %llu ms, before the 200 ms of the event",
          GetTickCount64() - sent);
    // Exactly two calls, the start and the stop. A third would mean that the foreign event got
    // through or that the speed was sent again without need.
    CHECK(index == 1 && g_rumbleLog(&index, &speed) == callsBefore + 2, "other rumble calls");
}

// Aurx stops reporting the controllers: shown disconnected; and back.
void ScriptedDisconnect(const ScriptedSession& s)
{
    ScriptAgain(s, 1);
    CHECK(WaitFor([] {
              const ovr::DriverPose a = LastPose("AURX-LEFT"), b = LastPose("AURX-RIGHT");
              return !a.deviceIsConnected && !b.deviceIsConnected;
          }),
          "not disconnected when Aurx answers 1");
    const ovr::DriverPose gone = LastPose("AURX-LEFT");
    // Even while disconnected the rotations have to be the identity and not zeroes, which would be
    // no rotation.
    CHECK(!gone.poseIsValid && gone.qRotation.w == 1.0 && gone.qWorldFromDriverRotation.w == 1.0,
          "a disconnected pose");
    ScriptAgain(s, 0);
    CHECK(WaitFor([] { return LastPose("AURX-LEFT").deviceIsConnected; }), "not connected again");
}

// Deactivated: no more poses. Activated again: its components are made anew
// and each gets its value, though no input changed.
void ScriptedReactivate()
{
    AddedDevice* again = DeviceBySerial("AURX-LEFT");
    again->driver->Deactivate();
    // Read after Deactivate has returned; from then on the left count may not move while the right
    // one does.
    const long long posesAtDeactivate = Poses("AURX-LEFT"), right = Poses("AURX-RIGHT");
    // The other controller's poses go on: the pose thread has had its passes.
    CHECK(WaitFor([&] { return Poses("AURX-RIGHT") >= right + 3; }), "no more poses of the right controller");
    CHECK(Poses("AURX-LEFT") == posesAtDeactivate, "poses after Deactivate");
    // The table only grows, so the components made from here on are those of the second
    // activation.
    const int firstNew = g_componentCount;
    CHECK(again->driver->Activate(again->id) == ovr::InitNone, "Activate again");
    CHECK(WaitFor([&] {
              Lock hold(&g_lock);
              int fresh = 0;
              for (int i = firstNew; i < g_componentCount; ++i) {
                  // A haptic component is an output and gets no value from the driver, so waiting
                  // for an update of one would never end.
                  if (g_components[i].kind == 2)
                      continue;
                  // One component without a value means not ready yet. Counting updates and not
                  // comparing values matters here, because most of the values are 0 anyway.
                  if (g_components[i].updates == 0)
                      return false;
                  ++fresh;
              }
              // The number must match the table as well; otherwise the condition would hold at
              // once, before a single component had been made.
              return fresh == static_cast<int>(sizeof kInputRows / sizeof kInputRows[0]);
          }),
          "the components made on the second Activate did not all get their values");
    CHECK(WaitFor([&] { return Poses("AURX-LEFT") > posesAtDeactivate; }), "no poses after Activate again");
}

// The order matters. ScriptedControllers leaves changed inputs behind, and ScriptedReactivate
// comes last because it makes the left controller's components a second time, after which
// ComponentValue would still read the old ones.
void Scripted(FakeContext& context, bool hmd)
{
    ScriptedSession s;
    StartScripted(context, hmd, s);
    ScriptedDevices(s);
    ScriptedControllers(s);
    if (hmd)
        ScriptedHmd(s);
    ScriptedHaptics(s);
    ScriptedDisconnect(s);
    ScriptedReactivate();
    StopScripted(s);
}

// ---- Alignment: swapHands, the offsets and the centre request, live.

void Rotate(const ovr::Quaternion& q, const double v[3], double out[3])
{
    // The matrix of a unit quaternion, written again here so that Forward does not depend on the
    // driver's own arithmetic.
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

// Where a device points as SteamVR shows it: its rotation, then the
// rotation of its own frame.
void Forward(const ovr::DriverPose& p, double out[3])
{
    // Forward is -Z in the device's frame. The offset's rotation acts first and the tracked
    // rotation second, the order in which SteamVR joins them. The world rotation is left out, as
    // the driver keeps it at the identity.
    const double forward[3] = {0, 0, -1};
    double local[3];
    Rotate(p.qDriverFromHeadRotation, forward, local);
    Rotate(p.qRotation, local, out);
}

// SteamVR telling the driver that a setting of its section changed.
void SettingsChanged(const ScriptedSession& s)
{
    {
        // The inner scope gives the lock back before RunFrame, so the driver's threads can go on
        // using the fakes during the frame.
        Lock hold(&g_lock);
        ovr::Event& e = g_events[g_eventCount++];
        memset(&e, 0, sizeof e);
        e.eventType = ovr::kEventOtherSectionSettingChanged;
    }
    s.loaded.provider->RunFrame();
}

// What Aurxconf centre does: the session's request counter, raised.
void RaiseCentreRequest()
{
    // The handle -1 asks for memory backed by the page file and 0x04 for read and write access. If
    // a block with this name exists already, as when the driver holds it, that one is opened;
    // otherwise a new one starts out as zeroes.
    HANDLE mapping = CreateFileMappingA(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)), nullptr, 0x04, 0, 64,
                                        "Local\\Aurivex.Centre");
    uint32_t* block = mapping ? static_cast<uint32_t*>(MapViewOfFile(mapping, 0x0006, 0, 0, 64)) : nullptr;
    CHECK(block, "the session's centre block does not map");
    if (block) {
        // Raised atomically and not set to a value: the request is the change itself, so two
        // requests from different processes both count and neither has to be cleared.
        __atomic_fetch_add(block, 1u, __ATOMIC_SEQ_CST);
        // The block lives on only while somebody holds it. After this and CloseHandle the new
        // count is kept by the driver's own mapping.
        UnmapViewOfFile(block);
    }
    if (mapping)
        CloseHandle(mapping);
}

void Alignment(FakeContext& context)
{
    ScriptedSession s;
    StartScripted(context, false, s);
    CHECK(WaitFor([] { return Poses("AURX-LEFT") > 5 && Poses("AURX-RIGHT") > 5; }), "no poses");
    CHECK(LastPose("AURX-LEFT").vecPosition[0] == s.left.X, "before swapHands, the left hand shows the first record");

    // swapHands, live: each hand shows the other record, and its rumble
    // reaches that controller.
    g_settings.swapHands = true;
    // Without this flag FakeSettings would go on reporting swapHands as unset and the change would
    // have no effect.
    g_settings.hasSwapHands = true;
    SettingsChanged(s);
    // The X positions tell the records apart: the left hand goes from 0.13 to -0.05 when it takes
    // over the right record.
    CHECK(WaitFor([&] { return LastPose("AURX-LEFT").vecPosition[0] == s.right.X; }), "swapHands not taken up");
    CHECK(WaitFor([&] { return LastPose("AURX-RIGHT").vecPosition[0] == s.left.X; }), "the right hand not swapped");
    CHECK(SameRotation(LastPose("AURX-LEFT").qRotation, Expected(s.right.Yaw, s.right.Pitch, s.right.Roll), 1e-12),
          "the left hand's rotation is not the second record's");
    // Has to come before the offsets below, as it demands an identity rotation for the device's
    // own frame.
    CheckPresentPose(LastPose("AURX-LEFT"), "swapped left");
    const ovr::InputComponentHandle leftHaptic = HapticOf(s.leftC);
    {
        Lock hold(&g_lock);
        ovr::Event& e = g_events[g_eventCount++];
        memset(&e, 0, sizeof e);
        e.eventType = ovr::kEventHapticVibration;
        e.data.hapticVibration.componentHandle = leftHaptic;
        e.data.hapticVibration.durationSeconds = 0.05f;
        e.data.hapticVibration.amplitude = 1.0f;
    }
    int32_t index = 0, speed = 0;
    const int32_t callsBefore = g_rumbleLog(&index, &speed);
    s.loaded.provider->RunFrame();
    CHECK(WaitFor([&] { return g_rumbleLog(&index, &speed) > callsBefore; }), "no rumble");
    // The left hand's component has to reach controller 2 now, since that is the one whose pose
    // the left hand shows. Amplitude 1 gives the full speed, 255.
    CHECK(index == 2 && speed == 255, "the swapped left hand rumbled controller %d at %d, not 2 at 255", index, speed);

    // Offsets, live: in the controller's own frame, as SteamVR's
    // driver-from-head transform; the record's pose itself stays.
    SetOffset("leftOffsetZ", -0.05f);
    SetOffset("leftOffsetY", 0.02f);
    SetOffset("leftOffsetRoll", -30.0f);
    SetOffset("rightOffsetPitch", 15.0f);
    SettingsChanged(s);
    // The setting is a float, and -0.05 has no exact form in it, so the comparison with the double
    // needs a tolerance.
    CHECK(WaitFor([] { return Near(LastPose("AURX-LEFT").vecDriverFromHeadTranslation[2], -0.05, 1e-6); }),
          "the left offset not taken up");
    CHECK(
        WaitFor([] { return SameRotation(LastPose("AURX-RIGHT").qDriverFromHeadRotation, Expected(0, 15, 0), 1e-6); }),
        "the right rotation offset (Pitch, the turn, about Y)");
    {
        // One copy for the checks that follow, so they all look at the same pose.
        const ovr::DriverPose left = LastPose("AURX-LEFT");
        CHECK(Near(left.vecDriverFromHeadTranslation[1], 0.02, 1e-6) && left.vecDriverFromHeadTranslation[0] == 0,
              "left offset (%f %f %f)", left.vecDriverFromHeadTranslation[0], left.vecDriverFromHeadTranslation[1],
              left.vecDriverFromHeadTranslation[2]);
        CHECK(SameRotation(left.qDriverFromHeadRotation, Expected(0, 0, -30), 1e-6),
              "left rotation offset (Roll, the nod)");
        // The left hand still shows the right record. Its position must match exactly, which shows
        // that the offset was not worked into the pose itself.
        CHECK(left.vecPosition[0] == s.right.X &&
                  SameRotation(left.qRotation, Expected(s.right.Yaw, s.right.Pitch, s.right.Roll), 1e-12),
              "an offset changed the record's own pose");
    }

    // The centre request: each controller, as shown, points forward (-Z);
    // its height of aim stays. The turn holds for later poses.
    double before[3];
    // The height of the aim before the request, with the offsets already in it, to compare with
    // afterwards.
    Forward(LastPose("AURX-LEFT"), before);
    RaiseCentreRequest();
    CHECK(WaitFor([] {
              double f[3];
              Forward(LastPose("AURX-LEFT"), f);
              double g[3];
              Forward(LastPose("AURX-RIGHT"), g);
              // x = 0 alone would also fit a controller pointing backward, so z has to be negative
              // too. Both controllers are tested in one condition because each gets a turn of its
              // own.
              return Near(f[0], 0, 1e-6) && f[2] < 0 && Near(g[0], 0, 1e-6) && g[2] < 0;
          }),
          "after a centre request the controllers do not point forward");
    double after[3];
    Forward(LastPose("AURX-LEFT"), after);
    // A turn about the up axis cannot change the y of the direction; a difference would mean that
    // the driver had tilted the controller as well.
    CHECK(Near(after[1], before[1], 1e-9), "the centre changed the left controller's aim up or down (%f, %f)",
          before[1], after[1]);
    CHECK(LastPose("AURX-LEFT").vecPosition[0] == s.right.X, "the centre moved the controller");
    // The turn is about the up axis alone, and it holds for later poses.
    auto turnOf = [](const ovr::DriverPose& p, const ControllerData& r) {
        // The driver shows turn * record, so multiplying by the inverse of the record's rotation
        // on the right leaves the turn. For a unit quaternion the inverse only has the signs of x,
        // y and z changed.
        const ovr::Quaternion e = Expected(r.Yaw, r.Pitch, r.Roll), q = p.qRotation;
        const ovr::Quaternion inverse = {e.w, -e.x, -e.y, -e.z};
        return ovr::Quaternion{q.w * inverse.w - q.x * inverse.x - q.y * inverse.y - q.z * inverse.z,
                               q.w * inverse.x + q.x * inverse.w + q.y * inverse.z - q.z * inverse.y,
                               q.w * inverse.y - q.x * inverse.z + q.y * inverse.w + q.z * inverse.x,
                               q.w * inverse.z + q.x * inverse.y - q.y * inverse.x + q.z * inverse.w};
    };
    const ovr::Quaternion turn = turnOf(LastPose("AURX-LEFT"), s.right);
    // With x and z at zero only the up axis Y is left. w away from 1 and -1 shows that a turn took
    // place at all, since the identity would pass the first two conditions.
    CHECK(Near(turn.x, 0, 1e-9) && Near(turn.z, 0, 1e-9) && !Near(turn.w, 1, 1e-6) && !Near(turn.w, -1, 1e-6),
          "the centre's turn (%f %f %f %f) is not about the up axis", turn.w, turn.x, turn.y, turn.z);
    // The controller now points elsewhere. Had the driver worked out the turn again from each new
    // pose, it would come out different, and the comparison below would fail.
    s.right.Pitch += 20;
    // The new X is the sign that the changed record has arrived; without it the old pose could be
    // checked by mistake.
    s.right.X += 0.01;
    ScriptAgain(s, 0);
    CHECK(WaitFor([&] { return LastPose("AURX-LEFT").vecPosition[0] == s.right.X; }), "the new record not shown");
    CHECK(SameRotation(turnOf(LastPose("AURX-LEFT"), s.right), turn, 1e-9), "the centre's turn did not hold");
    StopScripted(s);
}

// Orbsense behind Aurx, with the tracking service's stand-in: its
// quaternions reach SteamVR as it reports them.
void Orbsense(FakeContext& context)
{
    PrivateConfig("Orbsense.dll");
    // Loaded here first, so that the devices and their poses are set up before the driver starts
    // to read them.
    HMODULE standIn = LoadLibraryA(BinPath("PSMoveClient_CAPI.dll"));
    using SetDevicesFn = void (*)(int32_t, const int32_t*, int32_t, const int32_t*);
    using SetPoseFn = void (*)(int32_t, int32_t, const float*, const float*);
    auto setDevices = reinterpret_cast<SetDevicesFn>(GetProcAddress(standIn, "StandIn_SetDevices"));
    auto setPose = reinterpret_cast<SetPoseFn>(GetProcAddress(standIn, "StandIn_SetPose"));
    CHECK(setDevices && setPose, "no stand-in controls");
    if (!setDevices || !setPose)
        return;
    const int32_t ids[2] = {0, 1};
    setDevices(0, nullptr, 2, ids);
    const float identity[4] = {1, 0, 0, 0}, origin[3] = {0, 0, 0};
    setPose(0, 0, origin, identity);
    setPose(0, 1, origin, identity);
    Loaded l = LoadDriver();
    CHECK(l.provider->Init(&context) == ovr::InitNone, "Init failed");
    ActivateAll(l.provider, 2);
    // Several poses have to be through before the next change, so that the identity set above is
    // the first reading and thus the base.
    CHECK(WaitFor([] { return Poses("AURX-LEFT") > 3 && Poses("AURX-RIGHT") > 3; }), "no poses");
    // Unit quaternions (w, x, y, z) as the service's floats; the first
    // reading (identity) was the base.
    const float q1[4] = {0.91464901f, 0.18606209f, -0.16633651f, 0.31800976f};  // yaw 35, pitch -25, roll 15
    const float q2[4] = {0.43912718f, -0.38271457f, 0.80965483f, 0.07180492f};  // yaw -120, pitch 50, roll -160
    const float p1[3] = {150.0f, -50.0f, 20.0f}, p2[3] = {-10.0f, 5.0f, 80.0f};
    setPose(0, 0, p1, q1);
    setPose(0, 1, p2, q2);
    const float* qs[2] = {q1, q2};
    const float* ps[2] = {p1, p2};
    const char* serials[2] = {"AURX-LEFT", "AURX-RIGHT"};
    for (int i = 0; i < 2; ++i) {
        // The service's numbers are floats and only nearly of length 1, so they are normalised in
        // double precision before the comparison.
        const double n = sqrt(double(qs[i][0]) * qs[i][0] + double(qs[i][1]) * qs[i][1] + double(qs[i][2]) * qs[i][2] +
                              double(qs[i][3]) * qs[i][3]);
        const ovr::Quaternion want = {qs[i][0] / n, qs[i][1] / n, qs[i][2] / n, qs[i][3] / n};
        // The values passed through single precision on their way, which leaves an error of about
        // 1e-7; the 1e-12 used with TestScripted would be too strict.
        CHECK(WaitFor([&] { return SameRotation(LastPose(serials[i]).qRotation, want, 1e-6); }),
              "%s: the service's quaternion (%f %f %f %f) arrives as (%f %f %f %f)", serials[i], want.w, want.x, want.y,
              want.z, LastPose(serials[i]).qRotation.w, LastPose(serials[i]).qRotation.x,
              LastPose(serials[i]).qRotation.y, LastPose(serials[i]).qRotation.z);
        const ovr::DriverPose p = LastPose(serials[i]);
        CheckPresentPose(p, serials[i]);
        // The service's positions arrive divided by 100: 150 becomes 1.5 and 20 becomes 0.2.
        CHECK(Near(p.vecPosition[0], ps[i][0] * 0.01, 1e-6) && Near(p.vecPosition[2], ps[i][2] * 0.01, 1e-6),
              "%s: position (%f %f %f)", serials[i], p.vecPosition[0], p.vecPosition[1], p.vecPosition[2]);
    }
    // The -1 leaves out the comparison of thread counts, as explained at Cleanup.
    Cleanup(l, -1);
    // Freed only after the driver is gone, as its tracking code may use this library until then.
    FreeLibrary(standIn);
    DropPrivateConfig();
}

// Fake's HMD sweep (Ctrl+Alt+1 held while the driver reads): the HMD's
// poses move, and its controllers, answered with 1, never appear.
void Fake(FakeContext& context)
{
    g_settings.enableHmd = true;
    PrivateConfig("Fake.dll");
    const int threads = ThreadCount();
    Loaded l = LoadDriver();
    CHECK(l.provider->Init(&context) == ovr::InitNone, "Init failed");
    // Only one device is expected, the HMD, as Fake does not report controllers.
    ActivateAll(l.provider, 1);
    struct Key {
        // Follows the system's INPUT record on 64-bit Windows: the key data starts at byte 8,
        // extra is aligned to byte 24, and rest fills the space of the larger mouse variant, 40
        // bytes in all. SendInput refuses a call with another size.
        unsigned long type;
        unsigned long pad;
        unsigned short vk, scan;
        unsigned long flags, time;
        uintptr_t extra;
        unsigned char rest[8];
    };
    static_assert(sizeof(Key) == 40, "INPUT");
    // The virtual key codes of Ctrl, Alt and the digit 1.
    const unsigned short keys[3] = {0x11, 0x12, 0x31};
    Key input[3];
    for (int i = 0; i < 3; ++i) {
        memset(&input[i], 0, sizeof input[i]);
        input[i].type = 1;  // INPUT_KEYBOARD
        input[i].vk = keys[i];
    }
    SendInput(3, input, sizeof(Key));
    // The sweep is measured against this pose, so it does not matter where the HMD starts out.
    const double startX = LastPose("AURX-HMD").vecPosition[0];
    CHECK(WaitFor([&] { return LastPose("AURX-HMD").vecPosition[0] > startX + 0.01; }), "the HMD does not sweep");
    for (int i = 0; i < 3; ++i)
        input[i].flags = 2;  // KEYEVENTF_KEYUP
    // The keys are held for the whole desktop session and not just for this process, so they have
    // to be let go again. The check above does not leave the function, so this is reached even
    // when the sweep failed.
    SendInput(3, input, sizeof(Key));
    CheckPresentPose(LastPose("AURX-HMD"), "HMD");
    CHECK(!DeviceBySerial("AURX-LEFT") && !DeviceBySerial("AURX-RIGHT"), "Fake's controllers (result 1) added");
    Cleanup(l, threads);
    DropPrivateConfig();
}

}  // namespace

// The program's entry point, called by the system directly: there is no C runtime that would split
// the command line, call main or end the process with its result.
extern "C" void __stdcall Start(void)
{
    // Comes before anything else, as the fakes enter this lock whenever the driver calls them.
    InitializeCriticalSection(&g_lock);
    FindBin();
    const char* line = GetCommandLineA();
    // The scenario is what follows the last space of the command line, so spaces in the program's
    // path do no harm. Without an argument some part of the path is left, which matches no
    // scenario and ends with exit code 2.
    const char* scenario = line;
    for (const char* p = line; *p; ++p)
        if (*p == ' ')
            scenario = p + 1;
    // Lives until the process ends, so the interfaces inside it outlast each driver that is loaded
    // below.
    FakeContext context;
    if (strcmp(scenario, "factory") == 0)
        Factory_();
    else if (strcmp(scenario, "missing-interface") == 0)
        MissingInterface(context);
    else if (strcmp(scenario, "no-aurx") == 0)
        NoAurx(context);
    else if (strcmp(scenario, "wrong-library") == 0)
        WrongLibrary(context);
    else if (strcmp(scenario, "controllers") == 0)
        Scripted(context, false);
    else if (strcmp(scenario, "hmd") == 0)
        Scripted(context, true);
    else if (strcmp(scenario, "alignment") == 0)
        Alignment(context);
    else if (strcmp(scenario, "orbsense") == 0)
        Orbsense(context);
    else if (strcmp(scenario, "fake") == 0)
        Fake(context);
    else {
        Print("unknown scenario \"%s\"", scenario);
        ExitProcess(2);
    }
    // The count is passed in both cases; the text without a placeholder simply ignores it.
    Print(g_failures ? "%d checks failed" : "all checks passed", g_failures);
    // Ends the process explicitly, also when other threads are still there; returning from an
    // entry point would end only this thread.
    ExitProcess(g_failures ? 1 : 0);
}
