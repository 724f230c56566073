// Aurxconf's network bridge: the send command.
#pragma once
#include <string>
#include <vector>

#include "cli.h"

namespace aurx::aurxconf {

// send [HOST[:PORT]] [--rate HZ] [--frames N] (send_win.cpp).
extern const CommandInfo kSendCommand;

}  // namespace aurx::aurxconf
