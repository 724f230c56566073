// The notification-area icon and its menu, and the main window's trips to
// and from it.
#pragma once

namespace aurx::window {

void AddTray();
void RemoveTray();
void ShowMain();
void HideMain();
void ShowTrayMenu();

}  // namespace aurx::window
