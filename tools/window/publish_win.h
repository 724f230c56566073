// The FreeTrack publisher, Aurxconf freetrack, as the window's child: the
// "Publish to games" box starts and stops it, and shows what it says.
#pragma once
#include <windows.h>

#include <string>

namespace aurx::window {

void AppendFreeTrack(const std::string& text);
void StartFreeTrack();
void StopFreeTrack();
// On its exited message: clears the box and says why it ended.
void OnFreeTrackExited(unsigned code, DWORD pid);

}  // namespace aurx::window
