// Aurxconf centre: raises the session's centre request, so Cursorlook, the
// FreeTrack publisher, send and the window each make the current pose their
// centre, as holding Ctrl+Alt+R does; for scripts and stream-deck buttons.
#include "cli.h"

#include "centre_request_win.h"
#include "settings_win.h"

namespace aurx::aurxconf {

namespace {

int Centre(const Command&)
{
    DWORD error = 0;
    switch (aurx::centre::RequestCentre(&error)) {
    case aurx::centre::RequestResult::Sent:
        PrintLine("Centre request sent: every Aurivex program that runs makes the current pose its centre.");
        return 0;
    case aurx::centre::RequestResult::NoListener:
        PrintLine(
            "Centre request sent, but no Aurivex program runs to answer it; a program started later is not "
            "centred by it.");
        return 0;
    case aurx::centre::RequestResult::Failed:
        break;
    }
    PrintLine("Error: the centre request could not be made (" + SystemMessage(error) +
              "). Hold Ctrl+Alt+R instead: every Aurivex program that watches the keys centres.");
    return 1;
}

}  // namespace

// Exit codes: 0 the request went out, 1 it could not be made.
extern const CommandInfo kCentreCommand = {"centre",
                                           0,
                                           0,
                                           "",
                                           "centre takes no arguments",
                                           false,
                                           false,
                                           "centre                  every Aurivex program that runs centres "
                                           "at the\n"
                                           "                        current pose, as Ctrl+Alt+R does",
                                           Centre};

}  // namespace aurx::aurxconf
