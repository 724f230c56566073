// Aurxconf centre: asks every Aurivex program of the session to centre.
#pragma once
#include "centre_request_win.h"
#include "cli.h"

namespace aurx::aurxconf {

// Exit codes: 0 the request went out, 1 it could not be made.
extern const CommandInfo kCentreCommand;

}  // namespace aurx::aurxconf
