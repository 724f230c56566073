// Aurxconf freetrack: reads the HMD through Aurx at a steady rate and writes
// each pose into the FreeTrack mapping, where games read it through their
// FreeTrack client library. The publisher's phases are
// freetrack_publisher_win.h; this is its console host.
#define AURX_NO_PROTOTYPES
#include "freetrack_win.h"

#include <windows.h>

#include <string>

#include "cli.h"
#include "console_stop.h"
#include "freetrack.h"
#include "freetrack_publisher_win.h"
#include "ft_shared_win.h"
#include "owners.h"
#include "settings_win.h"

using namespace aurx::freetrack;

namespace aurx::aurxconf {

namespace {

// Set by StopFreeTrack, from another thread: the prefix service's stop.
volatile LONG g_stopRequested = 0;

}  // namespace

void StopFreeTrack()
{
    InterlockedExchange(&g_stopRequested, 1);
}

int RunFreeTrack(const Command& command)
{
    FreeTrackOptions options;
    std::string error;
    if (!ParseFreeTrackOptions(command.args, &options, &error)) {
        PrintLine("Error: " + error);
        return 2;
    }
    FreeTrackPublisher publisher(options);
    if (const int failed = publisher.Start())
        return failed;
    {
        // Left before the mapping closes: a console closed mid-frame waits
        // for the frame to be whole.
        aurx::win32::ConsoleStop stop;
        publisher.Announce(options.frames == 0);
        for (long pass = 0; !stop.Requested() && !g_stopRequested && (options.frames == 0 || pass < options.frames);
             ++pass) {
            if (!publisher.Pass())
                break;
            if (options.frames == 0 || pass + 1 < options.frames)
                publisher.WaitForNextPass();
        }
    }
    return publisher.Stop();
}

std::string FreeTrackStatusLine()
{
    std::string line = "FreeTrack: " + FreeTrackClientFolderText() + ";";
    aurx::win32::UniqueHandle ours(OpenMutexW(SYNCHRONIZE, FALSE, kFreeTrackPublisherName));
    if (ours) {
        line += " publisher: Aurxconf freetrack runs";
    } else {
        SharedHeap shared;
        if (OpenSharedHeap(OpenMode::Existing, &shared) == ERROR_SUCCESS && FreeTrackFramesMove(shared.heap, 100))
            line += " publisher: another program runs";
        else
            line += " publisher: none runs (start Aurxconf freetrack)";
    }
    return line;
}

// Exit codes: 0 stopped, 1 no usable Aurx, 2 bad options, 3 another
// publisher owns the mapping.
extern const CommandInfo kFreeTrackCommand = {"freetrack",
                                              0,
                                              0,
                                              "",
                                              "",
                                              false,
                                              false,
                                              "freetrack [--profile NAME] [--rate HZ]\n"
                                              "                        publish the HMD to FreeTrack games (reads up "
                                              "to 1000\n"
                                              "                        times a second); --frames N stops after N reads",
                                              RunFreeTrack,
                                              true};

}  // namespace aurx::aurxconf
