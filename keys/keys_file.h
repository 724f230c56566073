// Keys.ini: which input starts which action, in every Aurivex program.
//
//   [Keys]
//   Centre = Ctrl+Alt+R, MouseX1     ; two inputs for one action
//   Pause = Pad0.Start               ; a button of XInput pad 0
//   HoldToTrack = MouseX2, toggle    ; a mode after the inputs
//   Profile.DCS = Ctrl+Alt+1
//
// Portable: the grammar, the names of the inputs, the defaults and the
// words that describe them. keys_win.h reads the file and the inputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aurx::keys {

enum class Action {
    Centre,
    Pause,
    HoldToTrack,
    Zero,
    NextProfile,
    PreviousProfile,
    Profile  // Profile.NAME
};

enum class Mode {
    Press,   // once per press
    Toggle,  // each press flips it
    Hold     // while held
};

enum class Device : std::uint8_t {
    Key,    // code: the Windows virtual-key code
    Mouse,  // code: kMouseLeft .. kMouseX2
    Pad     // code: XInput's button bit, or kPadLeftTrigger / kPadRightTrigger
};

enum : std::uint32_t {
    kMouseLeft = 1,
    kMouseRight,
    kMouseMiddle,
    kMouseX1,
    kMouseX2,
};
// The triggers, seen as buttons past XInput's trigger threshold.
constexpr std::uint32_t kPadLeftTrigger = 0x10000;
constexpr std::uint32_t kPadRightTrigger = 0x20000;
constexpr int kPads = 4;  // XInput's user indices 0-3

enum : std::uint8_t {
    kCtrl = 1,
    kAlt = 2,
    kShift = 4,
    kWin = 8,
};

// One key, button or pad button, as the system reports it going down or up.
struct Source {
    Device device = Device::Key;
    std::uint8_t pad = 0;  // Device::Pad only
    std::uint32_t code = 0;
};
bool operator==(const Source& a, const Source& b);

// A source and the modifiers that must be held with it.
struct Input {
    Source source;
    std::uint8_t modifiers = 0;
};
bool operator==(const Input& a, const Input& b);

struct Binding {
    Action action = Action::Centre;
    std::string profile;  // Action::Profile: the profile's name
    Mode mode = Mode::Press;
    std::vector<Input> inputs;  // none: the action is off
    int line = 0;               // in Keys.ini; 0 for a default
};
bool operator==(const Binding& a, const Binding& b);

enum class KeysError {
    Malformed,       // not "Action = inputs"
    UnknownSection,  // a section other than [Keys]
    UnknownAction,
    ActionTwice,    // the action has a line already (other: that line)
    NoSuchInput,    // word: the name that is no key, button or pad button
    NoSuchPad,      // word: a pad index outside 0-3
    PadModifiers,   // a pad button with Ctrl, Alt, Shift or Win
    ModeNotFor,     // word: the mode, which this action does not take
    TwoModes,       // word: the second mode
    InputTwice,     // word: the input, bound already on line other
    BadProfileName  // Profile. with no name, or one no profile file can have
};

struct KeysProblem {
    int line = 0;
    KeysError error = KeysError::Malformed;
    std::string word;
    int other = 0;
    Action action = Action::Centre;  // ModeNotFor: the action
};

struct KeysRead {
    std::vector<Binding> bindings;  // the lines that read, in the file's order
    std::vector<KeysProblem> problems;
    bool Ok() const { return problems.empty(); }
};
// Every line of the file; a file with problems is to be used as a whole or
// not at all.
KeysRead ReadKeys(const std::string& text);

// Ctrl+Alt+R centring while held, in every program; Ctrl+Alt+P toggling
// the pause where withPause (Cursorlook).
std::vector<Binding> DefaultBindings(bool withPause);

// The file's bindings, then the defaults of the actions the file does not
// name, without the inputs the file gives to other actions.
std::vector<Binding> WithDefaults(const std::vector<Binding>& file, const std::vector<Binding>& defaults);

// The modes an action takes, and the one it has when none is given.
bool TakesMode(Action action, Mode mode);
Mode DefaultMode(Action action);

// Names as the file writes them: "Ctrl+Alt+R", "MouseX1", "Pad0.A".
std::string InputName(const Input& input);
std::string SourceName(const Source& source);
// "Centre", "Profile.DCS"; "press", "toggle", "hold".
std::string ActionName(const Binding& binding);
const char* ModeName(Mode mode);
// The input a name gives, false when it is none.
bool ParseInput(const std::string& text, Input* input, KeysProblem* problem);

// The file's text with binding's line in place of the action's line (its
// mode kept when the action takes it), or added under [Keys]: for a
// program that binds by pressing the input.
std::string WithBinding(const std::string& text, const Binding& binding);

// "line 3: \"Ctrl+Alt+Q2\" is no key, mouse button or pad button"
std::string ProblemText(const KeysProblem& problem);
// "Centre: Ctrl+Alt+R (hold); Pause: Pad0.Start (toggle)"; "none" for none.
std::string BindingsText(const std::vector<Binding>& bindings);

}  // namespace aurx::keys
