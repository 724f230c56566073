#include "publish_win.h"

#include "app_win.h"
#include "window_ids.h"

namespace aurx::window {

void AppendFreeTrack(const std::string& text)
{
    AppendOutput(g_app.freetrackText, kIdFreeTrackOutput, text);
}

namespace {

void ShowFreeTrackState()
{
    SendMessageW(Item(kIdFreeTrack), BM_SETCHECK, g_app.freetrack.Running() ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

// The x64 settings tool beside this program publishes; its words say what
// it does and why it stops.
void StartFreeTrack()
{
    DWORD error = 0;
    if (!g_app.freetrack.Start(SettingsTool(false), L"freetrack", g_app.hwnd, kFreeTrackOutput, kFreeTrackExited,
                               &error))
        AppendFreeTrack("Aurxconf.exe could not be started (system error " + std::to_string(error) +
                        "), so games get no head pose: reinstall Aurivex.\n");
    ShowFreeTrackState();
}

void StopFreeTrack()
{
    if (g_app.freetrack.Running()) {
        g_app.freetrack.Stop();
        AppendFreeTrack("Publishing to games stopped: they keep the last head pose.\n");
    }
    ShowFreeTrackState();
}

void OnFreeTrackExited(unsigned code, DWORD pid)
{
    if (!g_app.freetrack.Running() || pid != g_app.freetrack.Pid())
        return;
    g_app.freetrack.Exited(pid);
    // The publisher's own last line says why; this says that it ended.
    std::string why = "The FreeTrack publisher ended (exit code " + std::to_string(code) + ")";
    if (code == 3)
        why += ": another tracker publishes to games already, as it says above";
    else if (code == 1)
        why += ": the driver or Aurx could not be used, as it says above";
    AppendFreeTrack(why + ". Tick the box again to retry.\n");
    ShowFreeTrackState();
}

}  // namespace aurx::window
