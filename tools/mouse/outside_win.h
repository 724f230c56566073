// What reaches Cursorlook's loop from outside it: the commands of its
// control channel (standard input, cursorlook_control.h) and the text of a
// changed Config.ini (a change notification on its folder). Each has a
// thread that waits; the loop looks at one flag a pass and takes the news
// when it is set. The threads run for the life of the process.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "cursorlook_control.h"

namespace cursorlook {

struct OutsideNews {
    std::vector<ControlCommand> commands;  // in the order they came
    bool configRead = false;               // configText holds a fresh read of Config.ini
    bool readRequested = false;            // that read was asked for (RequestRead)
    std::string configText;                // as text mode reads it; empty when there is no file
    bool configBusy = false;               // Config.ini has been held open for writing for a while
};

// Starts the watcher of iniPath's folder and, if there is a standard input,
// its reader. Once.
void StartOutside(const std::string& iniPath);

// Whether there is news: a plain atomic load.
bool OutsidePending();

// Takes everything that has come since the last call.
OutsideNews TakeOutsideNews();

// Reads Config.ini now, news or not (the reload command).
void RequestConfigRead();

}  // namespace cursorlook
