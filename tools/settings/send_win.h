// Aurxconf's network bridge: the send command, and the Udp lines of status.
#pragma once
#include <string>
#include <vector>

#include "cli.h"

namespace aurxconf {

// send [HOST[:PORT]] [--rate HZ] [--frames N] (send_win.cpp).
extern const CommandInfo kSendCommand;

// The Udp driver's settings and port for status (udp_status_win.cpp):
// prints its lines and adds a problem for each malformed value and for a
// port held by another program. Nothing when Udp is neither chosen nor
// configured.
void ReportUdp(std::vector<std::string>& problems);

}  // namespace aurxconf
