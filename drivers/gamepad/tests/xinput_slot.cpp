#include "xinput_slot.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "wine_test.h"

namespace aurx::gamepad::test {

const char kSystemXInput[] = "C:\\Windows\\System32\\xinput1_3.dll";

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool InstallXInputDouble(std::string* error)
{
    const std::string source = aurx::test::BinPath("xinput1_3.dll");
    const std::string wanted = Contents(source);
    if (wanted.empty()) {
        *error = "the stand-in " + source + " is missing";
        return false;
    }
    // Test processes start in parallel: one at a time looks and replaces,
    // since a rename over a file that another process has open fails.
    HANDLE lock = CreateMutexA(nullptr, FALSE, "Local\\AurivexXInputDoubleSlot");
    if (lock)
        WaitForSingleObject(lock, 30000);
    // Copied beside the slot, then renamed over it: a process loading it
    // never sees half a file. A loader's brief look at the slot can still
    // refuse the rename, so it is retried.
    const std::string temp = std::string(kSystemXInput) + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    DWORD code = 0;
    bool done = false;
    for (int attempt = 0; attempt < 250 && !done; ++attempt) {
        if (Contents(kSystemXInput) == wanted) {
            done = true;
            break;
        }
        if (attempt > 0)
            Sleep(20);
        if (!CopyFileA(source.c_str(), temp.c_str(), FALSE) ||
            !MoveFileExA(temp.c_str(), kSystemXInput, MOVEFILE_REPLACE_EXISTING))
            code = GetLastError();
        DeleteFileA(temp.c_str());
    }
    if (lock) {
        ReleaseMutex(lock);
        CloseHandle(lock);
    }
    if (!done)
        *error = "could not put " + source + " at " + kSystemXInput + " (error " + std::to_string(code) + ")";
    return done;
}

}  // namespace aurx::gamepad::test
