// The Udp lines of Aurxconf status.
#pragma once
#include <string>
#include <vector>

namespace aurx::aurxconf {

// The Udp driver's settings, port and traffic (udp_status_win.cpp): prints
// its lines and adds a problem for each malformed value, for a port held by
// another program, and for a receiver that nothing reaches. Nothing when
// Udp is neither chosen nor configured. True when Udp is chosen and no pose
// arrives: the problem that leaves Udp's clients without a device although
// the driver loads.
bool ReportUdp(std::vector<std::string>& problems);

}  // namespace aurx::aurxconf
