// "Start with Windows": this program with /tray as the current user's Run
// value.
#pragma once

namespace aurx::window {

bool StartsWithWindows();
void SetStartWithWindows(bool on);

}  // namespace aurx::window
