// Cursorlook: turns the HMD's angles into relative pointer movement. Reads
// its settings from Config.ini beside the executable and the path of Aurx
// from the registry, then polls Aurx for ever, flat out or at the rate set;
// Ctrl+Alt+R re-centres, Ctrl+Alt+P pauses. Standard output carries only
// the start-up messages; hints go to standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

#include "cursorlook_loop.h"
#include "ini_file.h"
#include "registry_win.h"

using namespace cursorlook;

namespace {

// Written once; the loop only changes dx and dy, so it allocates nothing.
INPUT g_mouseInput;
bool g_toldBlocked;

// Hints for the person at the console, apart from the messages scripts read.
void Tell(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void SendMove(int32_t dx, int32_t dy)
{
    g_mouseInput.mi.dx = dx;
    g_mouseInput.mi.dy = dy;
    // Windows injects nothing into a window of higher rights, and says so
    // only by this count.
    if (SendInput(1, &g_mouseInput, sizeof(INPUT)) == 0 && !g_toldBlocked) {
        g_toldBlocked = true;
        Tell(
            "the window in front runs as administrator, so Windows blocks Cursorlook's moves; "
            "run Cursorlook as administrator too\n");
    }
}

// The system's acceleration scales relative moves by their speed.
void TellPointerSettings()
{
    int mouse[3] = {0, 0, 0};  // thresholds 1 and 2, acceleration
    if (SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0) && mouse[2] != 0)
        Tell("Windows pointer acceleration is on: each move is scaled by the system\n");
}

void Report(PassEvent event)
{
    if (event == PassEvent::Paused)
        Tell("Cursorlook paused: Ctrl+Alt+P resumes.\n");
    else if (event == PassEvent::Resumed)
        Tell("Cursorlook resumed.\n");
}

// Messages go out byte for byte, as people and scripts read them; flushed at
// once because the loop that follows never returns.
void Say(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Start-up up to the loop; false (with its message printed) on failure.
bool StartUp(const IniFile& settings, MouseAxes& axes, AurxEntries& aurx)
{
    axes.sensX = settings.GetFloat("Main", "SensX", 4.5f);
    axes.sensY = settings.GetFloat("Main", "SensY", 3.5f);

    wchar_t path[aurx::kWideBufferBytes / 2] = L"";
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, aurx::kKeyPathW, 0, aurx::kKeyAccess, &key) == ERROR_SUCCESS) {
        LONG verdict = aurx::QueryWide(key, aurx::kLibraryValueW, path);
        RegCloseKey(key);
        if (verdict != 0) {
            Say("ERROR: Aurivex library path not found");
            return false;
        }
    }

    HMODULE library = nullptr;
    if (!path[0] || !PathFileExistsW(path)) {
        Say("Aurivex library not found");  // no line end: the next message follows on this line
    } else {
        library = LoadLibraryW(path);  // never unloaded
        if (!library) {
            Say("ERROR: unable to load DLL\n");
            return false;
        }
        aurx.getHMDData =
            reinterpret_cast<AurxGetHMDData>(reinterpret_cast<void (*)()>(GetProcAddress(library, "GetHMDData")));
        aurx.setCentering =
            reinterpret_cast<AurxSetCentering>(reinterpret_cast<void (*)()>(GetProcAddress(library, "SetCentering")));
    }
    if (!aurx.getHMDData) {
        Say("ERROR: unable to find GetHMDData DLL function\n");
        return false;
    }
    if (!aurx.setCentering) {
        Say("ERROR: unable to find SetCentering DLL function\n");
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    // No CR before each LF: the bytes are the messages as written.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleTitleW(L"Aurivex Cursorlook");

    IniFile settings("Config.ini");  // beside the executable, whatever the current folder
    MouseAxes axes;
    AurxEntries aurx = {nullptr, nullptr};
    if (!StartUp(settings, axes, aurx))
        return 1;

    const ComfortSettings comfort = ReadComfortSettings(settings);

    HMDData hmd = {};
    Say(aurx.getHMDData(&hmd) == AURX_OK ? "HMD found, mouse movement activated.\n" : "HMD not found.\n");
    Tell(DescribeStart(axes.sensX, axes.sensY, comfort, settings.Path(), settings.Sections().empty()).c_str());
    TellPointerSettings();

    g_mouseInput.type = INPUT_MOUSE;
    g_mouseInput.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_MOVE_NOCOALESCE;
    Steering steering(axes, comfort);
    HotKeys keys;
    if (comfort.rate > 0) {
        PassTimer timer(comfort.rate);
        for (;;) {
            Report(LoopPass(aurx, hmd, steering, keys, SendMove));
            timer.WaitForNextPass();
        }
    }
    for (;;)
        Report(LoopPass(aurx, hmd, steering, keys, SendMove));
}
