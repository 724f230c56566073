// Aurxconf centre: asks every Aurivex program of the session to centre.
#pragma once
#include "centre_request_win.h"
#include "cli.h"

namespace aurx::aurxconf {

// The line send and freetrack print at start about centring.
extern const char* const kCentreHint;

// For send and freetrack, once per pass before the read: whether to call
// SetCentering(0) now, for a session request or while Ctrl+Alt+R is held;
// says so once per request or press.
bool CentreNow(aurx::centre::Listener& requests, aurx::centre::CentreKey& key);

}  // namespace aurx::aurxconf
