// The console stop of a tool that runs until stopped (Aurxconf watch, send,
// freetrack).
#pragma once

namespace aurx::win32 {

// While one lives, the first Ctrl+C (or Ctrl+Break) asks the loop to stop
// after its pass; a second one, when a driver call does not come back, ends
// the program. Closing the console, logging off or shutting down ends the
// process when the handler returns: it waits up to a second for the loop to
// leave its output whole first. One at a time in a process.
class ConsoleStop {
public:
    ConsoleStop();
    // Tells a waiting close that the loop has left, then removes the handler.
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool Requested() const;
};

}  // namespace aurx::win32
