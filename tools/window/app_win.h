// What the window's parts share: the program's state, the messages its
// worker threads and children post to the main window, and a few helpers
// for the controls.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "child_win.h"
#include "config.h"
#include "drivers_win.h"
#include "owners.h"
#include "view_win.h"

namespace aurx::window {

enum : UINT {
    kCheckDone = WM_APP + 10,  // lParam: CheckDone*
    kStatusDone,               // lParam: StatusDone*
    kApplyDone,                // lParam: ApplyDone*
    kCursorlookOutput,         // lParam: std::string*
    kCursorlookExited,         // wParam: exit code, lParam: process id
    kFreeTrackOutput,          // lParam: std::string*
    kFreeTrackExited,          // wParam: exit code, lParam: process id
};

constexpr float kMinSens = 0.1f, kMaxSens = 20.0f;

struct App {
    HINSTANCE instance = nullptr;
    HWND hwnd = nullptr;
    float scale = 1.0f;
    aurx::win32::UniqueFont font, bold;
    LiveView view;
    OwnedProcess cursorlook;
    OwnedProcess freetrack;  // Aurxconf freetrack, publishing the HMD to games
    Configured config;
    std::vector<DriverEntry> drivers;
    unsigned scanGeneration = 0, loadGeneration = 0;
    bool applying = false;
    bool checksPending = false;  // the list's checks wait for the live view's load check
    bool trayAdded = false;
    UINT taskbarCreated = 0;
    std::wstring cursorlookText, freetrackText;
    bool cursorlookPaused = false;  // as Cursorlook last said
    bool statusLive = false;        // the status line shows what the live view reads
    int32_t shownResults[2] = {1, 1};
    std::string udpLine;      // the Udp receiver's line last shown
    ULONGLONG udpReadAt = 0;  // when its block was last read
    float sens[2] = {static_cast<float>(aurx::cursorlook::kSettings[aurx::cursorlook::kSensX].fallback),
                     static_cast<float>(aurx::cursorlook::kSettings[aurx::cursorlook::kSensY].fallback)};
};
extern App g_app;

HWND Item(int id);
void SetText(int id, const std::string& utf8);
// Text for an edit control: CR LF line ends.
std::wstring EditText(const std::string& utf8);
// Runs work on a thread of its own.
void RunAsync(std::function<void()> work);
// Adds a child's words to the end of its output box.
void AppendOutput(std::wstring& kept, int id, const std::string& text);

}  // namespace aurx::window
