// The window's driver part: the folder's drivers with their verdicts from
// the settings tool run as a child, the choice stored through its
// set-driver, and the load of the chosen one into the live view after a
// probe of this program in a child.
#pragma once
#include <windows.h>

#include "words.h"
#include "drivers_win.h"

namespace aurx::window {

struct CheckDone {
    unsigned generation;
    size_t index;
    ToolRun run;
};
struct StatusDone {
    unsigned generation;
    ToolRun probe;   // this program's own /probe: the load the window is about to make
    ToolRun status;  // Aurxconf status, for the words; not run when the probe failed
};
struct ApplyDone {
    DriverEntry entry;
    bool forced;
    ToolRun run;
    bool twin;            // the other build's twin of the driver the user applied
    std::string earlier;  // what storing that one said
};

// The /probe child's exit code: kProbeLoaded plus the bits of the devices
// present, or kProbeNoAurx. Anything else is a crash's exception code.
constexpr DWORD kProbeLoaded = 0x40;
constexpr DWORD kProbeResults = 0x3;  // 1: HMD present, 2: controllers present
constexpr DWORD kProbeNoAurx = 0x20;

// Lists the folder's drivers; their checks start after the live view's own.
void RescanDrivers();
// Probes the configured x64 driver in a child, then loads it for the view.
void LoadLiveView();
void Apply();
// The status line again, when what the live view reads has changed.
void RefreshStatus();
void OnCheckDone(const CheckDone& c);
void OnStatusDone(const StatusDone& s);
void OnApplyDone(const ApplyDone& a);
// The list's selection changed: the details pane shows its whole verdict.
void ShowDriverDetails();
// The tip over the list names the whole verdict of the entry under the pointer.
void AddDriverTip();
const wchar_t* DriverTipText();
void MeasureDriverItem(MEASUREITEMSTRUCT* m);
void DrawDriverItem(const DRAWITEMSTRUCT* d);

}  // namespace aurx::window
