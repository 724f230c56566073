// "Start with Windows": this program with /tray as the current user's Run
// value.
#pragma once

namespace aurivex {

bool StartsWithWindows();
void SetStartWithWindows(bool on);

}  // namespace aurivex
