/*
 * Turns the registry settings into a driver path, loads that file and resolves its three entries,
 * noting in one verdict where the process stopped. A step runs only when the one before it
 * succeeded, and a failing step sets the outcome before it returns. The entries are emptied first
 * and filled last, so the caller never sees a half-resolved driver.
 */
#include "driver_load_win.h"

#include <shlwapi.h>

#include "names.h"
#include "owners.h"
#include "proc_address.h"
#include "registry_win.h"

namespace aurx {

namespace {

bool ReadValue(HKEY key, const char* name, char (&buf)[kNarrowBufferBytes], LoadVerdict* v)
{
    const LONG status = QueryNarrow(key, name, buf);
    if (status == 0)
        return true;
    v->value = name;
    v->error = status;
    v->outcome = status == ERROR_FILE_NOT_FOUND ? LoadOutcome::ValueMissing : LoadOutcome::ValueRejected;
    if (v->outcome == LoadOutcome::ValueRejected) {
        // QueryNarrow hands back only a status, so the type takes a second query.
        DWORD type = REG_NONE;
        RegQueryValueExA(key, name, nullptr, &type, nullptr, nullptr);
        v->valueType = type;
    }
    return false;
}

// Only asked once the loader said "bad format": a wrong machine is the
// common case, and the header tells.
std::uint16_t MachineOfFile(const std::string& path)
{
    win32::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 0;
    unsigned char head[4096];
    DWORD got = 0;
    if (!ReadFile(file.Get(), head, sizeof head, &got, nullptr))
        return 0;
    // A header offset beyond these 4096 bytes yields 0, just like a file that is no image.
    return ImageMachine(head, got);
}

}  // namespace

bool ReadDriverChoice(LoadVerdict* v)
{
    win32::UniqueKey key;
    const LONG opened = OpenConfigKey(key.Put());
    if (opened != ERROR_SUCCESS) {
        v->outcome = LoadOutcome::NoKey;
        v->error = opened;
        return false;
    }
    char file[kNarrowBufferBytes], folder[kNarrowBufferBytes];
    // Drivers is only queried once the file name has been accepted.
    if (!ReadValue(key.Get(), kDriverValue, file, v))
        return false;
    // Stored before the next query, so a verdict about Drivers still carries the file name.
    v->file = file;
    if (!ReadValue(key.Get(), kDriversValue, folder, v))
        return false;
    v->folder = folder;
    // Tested after Drivers was read, so a missing Drivers is reported even when the file name is
    // empty too.
    if (v->file.empty()) {
        v->outcome = LoadOutcome::NoDriverChosen;
        v->value = kDriverValue;
        return false;
    }
    v->path = DriverPath(folder, file);
    if (v->path.size() > kMaxPathBytes) {
        v->outcome = LoadOutcome::PathTooLong;
        return false;
    }
    return true;
}

void LoadDriverFile(const std::string& path, HMODULE self, DriverEntries* entries, LoadVerdict* v)
{
    *entries = DriverEntries{};
    if (!PathFileExistsA(path.c_str())) {
        v->outcome = LoadOutcome::NoFile;
        return;
    }
    win32::UniqueModule module(LoadLibraryA(path.c_str()));
    if (!module) {
        // Read at once, because the file calls in MachineOfFile can overwrite the thread's last
        // error.
        v->error = static_cast<long>(GetLastError());
        v->outcome = LoadOutcome::LoadFailed;
        if (v->error == ERROR_BAD_EXE_FORMAT) {
            v->machine = MachineOfFile(path);
            // Machine 0 means the header told nothing; the outcome then stays LoadFailed, as it
            // does when the image has this build's own machine.
            if (v->machine && v->machine != kOwnMachine)
                v->outcome = LoadOutcome::WrongBitness;
        }
        return;
    }
    // Aurx named as its own driver would forward every call to itself until
    // the stack overflows; it is no driver, and the extra reference goes.
    if (module.Get() == self || (!self && win32::ProcAddress<AurxSetCentering>(module.Get(), kSetCenteringName))) {
        v->outcome = LoadOutcome::AurxItself;
        return;
    }
    auto hmd = win32::ProcAddress<AurxGetHMDData>(module.Get(), kGetHMDDataName);
    auto controllers = win32::ProcAddress<AurxGetControllersData>(module.Get(), kGetControllersDataName);
    auto rumble = win32::ProcAddress<AurxSetControllerData>(module.Get(), kSetControllerDataName);
    if (!hmd || !controllers || !rumble) {
        v->outcome = LoadOutcome::ExportMissing;
        // The first absent export in ordinal order is named: with the second and third both
        // absent, this is 1.
        v->missingExport = !hmd ? 0 : !controllers ? 1 : 2;
        // An incomplete driver stays loaded until the process ends, never called.
        module.Release();
        return;
    }
    v->outcome = LoadOutcome::Loaded;
    *entries = DriverEntries{module.Release(), hmd, controllers, rumble};
}

LoadVerdict LoadConfiguredDriver(HMODULE self, DriverEntries* entries)
{
    LoadVerdict v;
    *entries = DriverEntries{};
    // On false the verdict already says why, and entries stay empty.
    if (ReadDriverChoice(&v))
        LoadDriverFile(v.path, self, entries, &v);
    return v;
}

}  // namespace aurx
