// Keys.ini and the inputs on Windows, for the programs that act on them
// (Cursorlook, Aurxconf freetrack and send, the SteamVR driver):
//
//   aurx::keys::Keys keys(false);         // true: Cursorlook's Ctrl+Alt+P too
//   keys.Start(now, &said);               // reads the file, starts the input thread
//   for (;;) {                            // each pass:
//       PassControls c = keys.Pass(now, &said);  // a changed file read again
//       ...
//   }
//
// The inputs are read by low-level keyboard and mouse hooks on a thread of
// their own, which does nothing else: each up and down reaches the board as
// it happens, whichever program has the focus, so a tap shorter than a
// pass still counts, and the hooks hand every event on unchanged (nothing
// is swallowed). A hook is set only for a device that something is bound
// to. Gamepads are polled on the same thread, 250 times a second, only
// while a pad button is bound. Held inputs are checked against the
// system's own key state, so an up that never came (a locked session)
// does not leave an action held.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "folder_watch_win.h"
#include "keys_file.h"

namespace aurx::keys {

// %APPDATA%\Aurivex\Keys.ini; empty when the folder is not known.
std::wstring KeysFilePath();

class InputThread;

// The next input pressed, whichever window is in front, for a program that
// binds by pressing it (the window's Keys page): a key with the modifiers
// held with it, a mouse button other than the left one, or a pad button.
// Escape gives up. Everything goes on to the program in front.
class InputCapture {
public:
    InputCapture();
    ~InputCapture();
    InputCapture(const InputCapture&) = delete;
    InputCapture& operator=(const InputCapture&) = delete;

    enum class State {
        Waiting,
        Pressed,   // *input holds it
        Cancelled  // Escape
    };
    // A look, without waiting.
    State Take(Input* input);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Keys {
public:
    explicit Keys(bool withPause);
    ~Keys();
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    // Reads Keys.ini and starts the input thread; what is bound goes into
    // said, a line each.
    void Start(double now, std::vector<std::string>* said);
    // Once a pass: Keys.ini read again after a change (what it binds now,
    // or its problems, into said), then what the inputs did since the last
    // pass.
    PassControls Pass(double now, std::vector<std::string>* said);
    // Ends the input thread (the destructor does it too); for a library
    // that is unloaded after this.
    void Stop();
    const std::vector<Binding>& Bindings() const { return controls_.Bindings(); }

private:
    // Reads the file; false when it could not be read now (busy).
    bool Read(bool atStart, std::vector<std::string>* said);
    void Apply(const std::vector<Binding>& bindings);

    std::vector<Binding> defaults_;
    std::wstring path_;
    std::string pathText_;
    std::unique_ptr<aurx::pipeline::FolderWatch> watch_;
    bool haveText_ = false;
    bool present_ = false;
    std::string text_;
    Controls controls_;
    std::unique_ptr<InputThread> input_;
    std::vector<BindingState> states_;
};

}  // namespace aurx::keys
