// How a client program finds and loads Aurx: this build's Library value
// (Library64 or Library, read through the UTF-16 interface as Cursorlook
// reads it), LoadLibrary, and Aurx's four exports bound by their names.
// Silent: the verdict says what went wrong, the caller words it.
#pragma once
#include <windows.h>

#include <string>

#include "aurx.h"
#include "owners.h"

namespace aurx::client {

enum class ClientVerdict {
    Loaded,      // the file loads and exports all four functions
    NoKey,       // HKEY_CURRENT_USER\Software\Aurivex does not open
    NoValue,     // the value is missing, or not a string the readers accept
    EmptyValue,  // the value is there and empty
    NoFile,      // the value names no existing file
    LoadFailed,  // LoadLibrary refused the file (error)
    NotAurx,     // it loads, but lacks an export of Aurx: a driver, or another DLL
};

// What a user does about the verdict, in one sentence without its full stop.
const char* ClientFix(ClientVerdict verdict);

// Aurx's exports; each that the module has is bound, also on NotAurx.
struct AurxFunctions {
    AurxGetHMDData getHMD = nullptr;
    AurxGetControllersData getControllers = nullptr;
    AurxSetControllerData setControllerData = nullptr;
    AurxSetCentering setCentering = nullptr;
};

struct AurxClient {
    ClientVerdict verdict = ClientVerdict::NoKey;
    std::wstring path;                 // the file tried or named; empty when none was named
    DWORD error = 0;                   // LoadLibrary's error, on LoadFailed
    aurx::win32::UniqueModule module;  // held on Loaded and NotAurx
    AurxFunctions functions;
    bool Usable() const { return verdict == ClientVerdict::Loaded; }
};

// What a client does when the value names no usable file: fail, or take the
// Aurx.dll beside the program (Aurxconf and the window, which ship there).
enum class Unnamed {
    Fail,
    BesideProgram
};

// The file this build's Library value names (verdict Loaded when it names an
// existing file: nothing is loaded yet); with BesideProgram, Aurx.dll
// beside this program when it names none.
AurxClient FindClientAurx(Unnamed whenUnnamed);
// FindClientAurx, then LoadAurxAt the file found.
AurxClient LoadClientAurx(Unnamed whenUnnamed);
// Loads the file at path and binds the exports.
AurxClient LoadAurxAt(const std::wstring& path);

}  // namespace aurx::client
