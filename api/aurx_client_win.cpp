/*
 * Finds the Aurx library for a client program and binds its exports at run time. One step settles
 * on a path from the registry without loading anything, another loads a given path and resolves
 * the names, and LoadClientAurx chains them, going on only when a path was found. The outcome
 * travels in the returned AurxClient, whose module reference keeps the bound function pointers
 * callable.
 */
#define AURX_NO_PROTOTYPES
#include "aurx_client_win.h"

#include "names.h"
#include "proc_address.h"
#include "program_folder.h"
#include "registry_win.h"

namespace aurx::client {

const char* ClientFix(ClientVerdict verdict)
{
    switch (verdict) {
    case ClientVerdict::Loaded:
        return "nothing to do";
    case ClientVerdict::NoKey:
    case ClientVerdict::NoValue:
    case ClientVerdict::EmptyValue:
    case ClientVerdict::NoFile:
        return "install Aurivex, or name this build's Aurx.dll with Aurxconf set-library PATH";
    case ClientVerdict::LoadFailed:
        return "name an Aurx.dll of this program's build (x64 or x86) with Aurxconf set-library PATH";
    case ClientVerdict::NotAurx:
        return "the library path must name Aurx.dll, not a driver: Aurxconf set-library PATH";
    }
    // Reached only by a value outside the enum, since the switch covers every verdict.
    return "";
}

AurxClient FindClientAurx(Unnamed whenUnnamed)
{
    AurxClient found;
    aurx::win32::UniqueKey key;
    if (OpenConfigKey(key.Put()) != ERROR_SUCCESS) {
        found.verdict = ClientVerdict::NoKey;
    } else {
        // 520 / 2 = 260 UTF-16 units, terminator included, so a path of up to 259 units fits.
        wchar_t path[kWideBufferBytes / 2] = L"";
        if (QueryWide(key.Get(), kLibraryValueW, path) != 0) {
            found.verdict = ClientVerdict::NoValue;
        } else {
            found.path = path;
            // Emptiness is tested first, or an empty value would be reported as NoFile.
            found.verdict = !path[0]                                              ? ClientVerdict::EmptyValue
                            : GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES ? ClientVerdict::NoFile
                                                                                  : ClientVerdict::Loaded;
        }
    }
    // Replaces any of the four failures. The fallback file is not checked here, so its absence
    // shows up as LoadFailed in LoadAurxAt.
    if (found.verdict != ClientVerdict::Loaded && whenUnnamed == Unnamed::BesideProgram) {
        found.path = aurx::win32::ProgramFolder() + L"Aurx.dll";
        found.verdict = ClientVerdict::Loaded;
    }
    return found;
}

AurxClient LoadAurxAt(const std::wstring& path)
{
    AurxClient client;
    client.path = path;
    client.module.Reset(LoadLibraryW(path.c_str()));
    if (!client.module) {
        // Read at once, before another Windows call can overwrite it.
        client.error = GetLastError();
        client.verdict = ClientVerdict::LoadFailed;
        return client;
    }
    const HMODULE m = client.module.Get();
    AurxFunctions& f = client.functions;
    f.getHMD = aurx::win32::ProcAddress<AurxGetHMDData>(m, kGetHMDDataName);
    f.getControllers = aurx::win32::ProcAddress<AurxGetControllersData>(m, kGetControllersDataName);
    f.setControllerData = aurx::win32::ProcAddress<AurxSetControllerData>(m, kSetControllerDataName);
    // SetCentering is Aurx's own: a driver DLL has the other three.
    f.setCentering = aurx::win32::ProcAddress<AurxSetCentering>(m, kSetCenteringName);
    // A driver binds three pointers and leaves setCentering null, which gives NotAurx with the
    // module still held.
    client.verdict = f.getHMD && f.getControllers && f.setControllerData && f.setCentering ? ClientVerdict::Loaded
                                                                                           : ClientVerdict::NotAurx;
    return client;
}

AurxClient LoadClientAurx(Unnamed whenUnnamed)
{
    AurxClient found = FindClientAurx(whenUnnamed);
    if (found.verdict != ClientVerdict::Loaded)
        return found;
    return LoadAurxAt(found.path);
}

}  // namespace aurx::client
