// Aurxconf watch: a live view of the devices through Aurx, in 80 columns.
#define AURX_NO_PROTOTYPES
#include <cstdio>

#include "aurx.h"
#include "aurx_client_win.h"
#include "candidate_win.h"
#include "console_stop.h"
#include "contract.h"
#include "settings_win.h"

namespace aurx::aurxconf {

namespace {

bool KeyPressed(HANDLE in)
{
    DWORD n = 0;
    if (!GetNumberOfConsoleInputEvents(in, &n) || n == 0)
        return false;
    INPUT_RECORD records[16];
    if (!ReadConsoleInputW(in, records, 16, &n))
        return false;
    for (DWORD i = 0; i < n; ++i)
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown)
            return true;
    return false;
}

// Lines of at most 79 characters, so none wraps in an 80-column console.
constexpr size_t kLineWidth = 79;

std::string PoseLine(const char* label, int32_t r, double x, double y, double z, double yaw, double pitch, double roll)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-6s %d X%8.3f Y%8.3f Z%8.3f Yaw%8.2f Pitch%8.2f Roll%8.2f", label,
                  static_cast<int>(r), x, y, z, yaw, pitch, roll);
    return buf;
}

std::string InputLine(const ControllerData& c)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "         Buttons %2u  Trigger %4.2f  Axes %5.2f %5.2f",
                  static_cast<unsigned>(c.Buttons), c.Trigger, c.AxisX, c.AxisY);
    return buf;
}

int Watch(const Command& c)
{
    // The view calls the driver in this process: one whose start-up never
    // returns is named here instead of hanging the view.
    if (SayIfConfiguredDriverIsStuck())
        return 1;
    aurx::client::AurxClient aurx;
    if (!LoadCommandAurx(&aurx))
        return 1;
    const auto getHMD = aurx.functions.getHMD;
    const auto getControllers = aurx.functions.getControllers;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), in = GetStdHandle(STD_INPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool console = GetConsoleScreenBufferInfo(out, &info) != FALSE;
    DWORD inMode;
    const bool keys = GetConsoleMode(in, &inMode) != FALSE;
    aurx::win32::ConsoleStop stop;
    PrintLine("Watching through " + Utf8FromWide(aurx.path));
    PrintLine(std::string("Result 0 present, 1 absent") + (c.frames ? "" : "; press a key or Ctrl+C to stop"));
    // Padded to one width (narrower still in a narrow console), so each
    // frame overwrites the last in place.
    size_t width = kLineWidth;
    if (console && info.dwSize.X > 1 && static_cast<size_t>(info.dwSize.X - 1) < width)
        width = static_cast<size_t>(info.dwSize.X - 1);
    auto fit = [width](std::string s) {
        s.resize(width, ' ');
        return s + "\n";
    };
    constexpr SHORT kLines = 5;
    const ULONGLONG start = GetTickCount64();
    for (long frame = 0; c.frames == 0 || frame < c.frames; ++frame) {
        if (stop.Requested() || (keys && KeyPressed(in)))
            break;
        HMDData hmd;
        ControllerData first, second;
        const int32_t h = getHMD(&hmd);
        const int32_t r = getControllers(&first, &second);
        const std::string text =
            fit(PoseLine("HMD", h, hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll)) +
            fit(PoseLine("Ctrl 1", r, first.X, first.Y, first.Z, first.Yaw, first.Pitch, first.Roll)) +
            fit(InputLine(first)) +
            fit(PoseLine("Ctrl 2", r, second.X, second.Y, second.Z, second.Yaw, second.Pitch, second.Roll)) +
            fit(InputLine(second));
        // Back to the first line of the frame, wherever scrolling put it.
        if (console && frame > 0 && GetConsoleScreenBufferInfo(out, &info)) {
            COORD top = {0,
                         static_cast<SHORT>(info.dwCursorPosition.Y >= kLines ? info.dwCursorPosition.Y - kLines : 0)};
            SetConsoleCursorPosition(out, top);
        }
        Print(text);
        // About 30 frames a second, paced from the start so the rate does not drift.
        const ULONGLONG due = start + static_cast<ULONGLONG>(frame + 1) * 1000 / 30;
        const ULONGLONG now = GetTickCount64();
        if (c.frames == 0 || frame + 1 < c.frames)
            Sleep(due > now ? static_cast<DWORD>(due - now) : 0);
    }
    return 0;
}

}  // namespace

extern const CommandInfo kWatchCommand = {"watch",
                                          0,
                                          0,
                                          "",
                                          "watch takes no path; its one option is --frames N",
                                          true,
                                          false,
                                          "watch [--frames N]      live view of the devices through Aurx",
                                          Watch};

}  // namespace aurx::aurxconf
