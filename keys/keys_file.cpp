/*
 * Turns the text of Keys.ini into bindings, and bindings, inputs and problems back into text.
 * ReadKeys takes each line through ActionWord, ReadValue and ParseInput, then checks it against
 * the bindings already accepted, so a line ends as one binding or one problem. The name tables
 * serve both directions: Find goes from word to code without regard to case, NameOf from code to
 * the name that is printed. WithDefaults fills in the actions the file leaves out, and WithBinding
 * edits the file's text using the same line reader and SameAction test as ReadKeys. Nothing here
 * keeps state between calls.
 */
#include "keys_file.h"

#include <cstring>

#include "ini_file.h"
#include "profile.h"

namespace aurx::keys {

namespace {

using aurx::ini::EqualsIgnoringAsciiCase;

// One row of a name table. What code means depends on the table: a virtual-key code, a mouse
// constant, a pad button bit or a modifier bit.
struct Name {
    const char* name;
    std::uint32_t code;
};

// clang-format off
const Name kKeyNames[] = {
    {"Space", 0x20}, {"Enter", 0x0D}, {"Tab", 0x09}, {"Escape", 0x1B}, {"Esc", 0x1B}, {"Backspace", 0x08},
    {"Insert", 0x2D}, {"Delete", 0x2E}, {"Home", 0x24}, {"End", 0x23}, {"PageUp", 0x21}, {"PageDown", 0x22},
    {"Up", 0x26}, {"Down", 0x28}, {"Left", 0x25}, {"Right", 0x27},
    {"Pause", 0x13}, {"ScrollLock", 0x91}, {"PrintScreen", 0x2C}, {"CapsLock", 0x14}, {"NumLock", 0x90},
    {"Apps", 0x5D},
    {"NumpadMultiply", 0x6A}, {"NumpadAdd", 0x6B}, {"NumpadSubtract", 0x6D}, {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    {"Semicolon", 0xBA}, {"Equals", 0xBB}, {"Comma", 0xBC}, {"Minus", 0xBD}, {"Period", 0xBE}, {"Slash", 0xBF},
    {"Backquote", 0xC0}, {"LeftBracket", 0xDB}, {"Backslash", 0xDC}, {"RightBracket", 0xDD}, {"Quote", 0xDE},
    {"LeftShift", 0xA0}, {"RightShift", 0xA1}, {"LeftCtrl", 0xA2}, {"RightCtrl", 0xA3}, {"LeftAlt", 0xA4},
    {"RightAlt", 0xA5}, {"LeftWin", 0x5B}, {"RightWin", 0x5C},
};
// These names are tried before the key names in ParseInput, so a word added here would hide a key
// of the same name.
const Name kMouseNames[] = {
    {"MouseLeft", kMouseLeft}, {"MouseRight", kMouseRight}, {"MouseMiddle", kMouseMiddle},
    {"MouseX1", kMouseX1}, {"MouseX2", kMouseX2},
};
// Several of these names (A, B, X, Y, Up, Down, Left, Right) are keys as well. They don't clash
// because ParseInput looks here only for what follows the dot in "PadN.".
const Name kPadNames[] = {
    {"A", 0x1000}, {"B", 0x2000}, {"X", 0x4000}, {"Y", 0x8000}, {"LB", 0x0100}, {"RB", 0x0200},
    {"LT", kPadLeftTrigger}, {"RT", kPadRightTrigger}, {"Back", 0x0020}, {"Start", 0x0010},
    {"LS", 0x0040}, {"RS", 0x0080}, {"Up", 0x0001}, {"Down", 0x0002}, {"Left", 0x0004}, {"Right", 0x0008},
};
// These words count only in front of a plus sign. "Ctrl" alone is no input, while "LeftCtrl" is
// one, through the key table. "Control" is read, but InputName writes "Ctrl".
const Name kModifierNames[] = {
    {"Ctrl", kCtrl}, {"Control", kCtrl}, {"Alt", kAlt}, {"Shift", kShift}, {"Win", kWin},
};
// Indexed by the value of Action in both ActionWord and ActionName, so the order must be that of
// the enum, with Profile last.
const char* const kActionNames[] = {
    "Centre", "Pause", "HoldToTrack", "Zero", "NextProfile", "PreviousProfile", "Profile",
};
// clang-format on

template <std::size_t N>
bool Find(const Name (&names)[N], const std::string& word, std::uint32_t* code)
{
    // The code is written only on a match, so a caller can try one table after another with the
    // same variable.
    for (const Name& n : names) {
        if (EqualsIgnoringAsciiCase(word, n.name)) {
            *code = n.code;
            return true;
        }
    }
    return false;
}

template <std::size_t N>
const char* NameOf(const Name (&names)[N], std::uint32_t code)
{
    // The first row with the code wins, so where a key has two names the one to be printed must
    // come first: 0x1B is written "Escape", though "Esc" reads too.
    for (const Name& n : names)
        if (n.code == code)
            return n.name;
    return nullptr;
}

std::string Trimmed(std::string s)
{
    return aurx::ini::IniFile::Trim(s, true, true);
}

// The key's name (the first of its names in the table), or the letter,
// digit, function key or number pad digit it is.
std::string KeyName(std::uint32_t vk)
{
    // The virtual-key codes of letters and digits are their ASCII codes, capitals for the letters,
    // so the code is itself the character.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(vk));
    // F1 is 0x70 and F24 is 0x87: 0x7B gives 0x7B - 0x70 + 1, which is "F12". KeyCode does the
    // reverse.
    if (vk >= 0x70 && vk <= 0x87)
        return "F" + std::to_string(vk - 0x70 + 1);
    if (vk >= 0x60 && vk <= 0x69)
        return "Numpad" + std::to_string(vk - 0x60);
    if (const char* name = NameOf(kKeyNames, vk))
        return name;
    return "Key" + std::to_string(vk);
}

// The reverse of KeyName for letters, digits, function keys, number pad digits and the names in
// the table. vk is left as it was when the word is no key.
bool KeyCode(const std::string& word, std::uint32_t* vk)
{
    if (word.size() == 1) {
        const char c = word[0];
        if (c >= '0' && c <= '9') {
            *vk = static_cast<std::uint32_t>(c);
            return true;
        }
        // Clearing bit 0x20 makes an ASCII letter a capital: 'r' (0x72) becomes 'R' (0x52), which
        // is the key's code.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            *vk = static_cast<std::uint32_t>(c & ~0x20);
            return true;
        }
        return false;
    }
    // F1-F24 and Numpad0-9: a prefix and a number without leading zeros.
    auto numbered = [&](const char* prefix, unsigned first, unsigned last, std::uint32_t base) {
        const std::size_t n = std::strlen(prefix);
        // One or two characters must follow the prefix, which also keeps value below 100. A lone
        // "F" never gets here: it was answered above as the letter.
        if (word.size() <= n || word.size() > n + 2 || !EqualsIgnoringAsciiCase(word.substr(0, n), prefix))
            return false;
        unsigned value = 0;
        for (std::size_t i = n; i < word.size(); ++i) {
            // A zero in front is refused when another digit follows, so "F05" is no key while
            // "Numpad0" is.
            if (word[i] < '0' || word[i] > '9' || (i == n && word[i] == '0' && word.size() > n + 1))
                return false;
            value = value * 10 + static_cast<unsigned>(word[i] - '0');
        }
        // "F12" gives 0x70 + (12 - 1) = 0x7B; "F25" and "Numpad10" have the right length but fall
        // outside the range.
        if (value < first || value > last)
            return false;
        *vk = base + (value - first);
        return true;
    };
    return numbered("F", 1, 24, 0x70) || numbered("Numpad", 0, 9, 0x60) || Find(kKeyNames, word, vk);
}

bool ModeWord(const std::string& word, Mode* mode)
{
    for (Mode m : {Mode::Press, Mode::Toggle, Mode::Hold}) {
        if (EqualsIgnoringAsciiCase(word, ModeName(m))) {
            *mode = m;
            return true;
        }
    }
    return false;
}

// Reads the word left of the equals sign. For "Profile.DCS" the profile is "DCS", in the case it
// was written; the name may come back empty or unusable, and ReadKeys checks it afterwards.
bool ActionWord(const std::string& word, Action* action, std::string* profile)
{
    static const char kProfilePrefix[] = "Profile.";
    const std::size_t n = sizeof kProfilePrefix - 1;
    if (word.size() >= n && EqualsIgnoringAsciiCase(word.substr(0, n), kProfilePrefix)) {
        *action = Action::Profile;
        *profile = word.substr(n);
        return true;
    }
    // Stops short of Action::Profile, so the bare word "Profile" is no action: it needs the dot.
    for (int i = 0; i < static_cast<int>(Action::Profile); ++i) {
        if (EqualsIgnoringAsciiCase(word, kActionNames[i])) {
            *action = static_cast<Action>(i);
            return true;
        }
    }
    return false;
}

// Whether two bindings would claim the same line of the file. Profile names are compared without
// regard to case, so Profile.DCS and Profile.dcs are one action here, although operator== tells
// them apart.
bool SameAction(const Binding& a, const Binding& b)
{
    return a.action == b.action && (a.action != Action::Profile || EqualsIgnoringAsciiCase(a.profile, b.profile));
}

// Reads one line's value into binding; false with the problem.
bool ReadValue(const std::string& value, Binding* binding, KeysProblem* problem)
{
    bool modeGiven = false;
    // The default is set before any item is read, so it also holds for an action that is off or
    // has inputs but no mode.
    binding->mode = DefaultMode(binding->action);
    if (Trimmed(value).empty())
        return true;  // "Centre =": the action is off
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = value.find(',', begin);
        const std::string item = Trimmed(value.substr(begin, comma == std::string::npos ? comma : comma - begin));
        Mode mode;
        // An empty item between commas or after the last one spoils the line: "R," is malformed,
        // while a wholly empty value was accepted above.
        if (item.empty()) {
            problem->error = KeysError::Malformed;
            return false;
        }
        // Mode words are tried first and may stand anywhere in the list, so "toggle, MouseX2"
        // reads like "MouseX2, toggle". No input may therefore be named like a mode.
        if (ModeWord(item, &mode)) {
            problem->word = item;
            // Repeating the same mode counts as a second one too: "hold, hold" fails.
            if (modeGiven) {
                problem->error = KeysError::TwoModes;
                return false;
            }
            if (!TakesMode(binding->action, mode)) {
                problem->error = KeysError::ModeNotFor;
                problem->action = binding->action;
                return false;
            }
            modeGiven = true;
            binding->mode = mode;
        } else {
            Input input;
            if (!ParseInput(item, &input, problem))
                return false;
            binding->inputs.push_back(input);
        }
        if (comma == std::string::npos)
            return true;
        begin = comma + 1;
    }
}

}  // namespace

bool operator==(const Source& a, const Source& b)
{
    // pad is compared for keys and mouse buttons as well, so it has to stay 0 for them or equal
    // sources would differ.
    return a.device == b.device && a.pad == b.pad && a.code == b.code;
}

bool operator==(const Input& a, const Input& b)
{
    return a.source == b.source && a.modifiers == b.modifiers;
}

bool operator==(const Binding& a, const Binding& b)
{
    // The line number is left out, so a binding that only moved within the file is still equal.
    // The order of the inputs does count.
    return a.action == b.action && a.profile == b.profile && a.mode == b.mode && a.inputs == b.inputs;
}

// ReadValue gives an action its DefaultMode without asking here, so the default of each action
// must be among the modes accepted here. ProblemText lists the modes by calling this too.
bool TakesMode(Action action, Mode mode)
{
    switch (action) {
    case Action::Centre:
        return mode != Mode::Toggle;
    case Action::Pause:
    case Action::HoldToTrack:
    case Action::Zero:
        return mode != Mode::Press;
    case Action::NextProfile:
    case Action::PreviousProfile:
    case Action::Profile:
        break;
    }
    return mode == Mode::Press;
}

Mode DefaultMode(Action action)
{
    switch (action) {
    case Action::Pause:
        return Mode::Toggle;
    case Action::HoldToTrack:
    case Action::Zero:
        return Mode::Hold;
    default:
        return Mode::Press;
    }
}

const char* ModeName(Mode mode)
{
    switch (mode) {
    case Mode::Toggle:
        return "toggle";
    case Mode::Hold:
        return "hold";
    case Mode::Press:
        break;
    }
    return "press";
}

// Splits the text at each plus sign: all parts but the last must be modifiers, and the last is the
// source. input is reset first and may be partly filled on failure, so use it only when the result
// is true.
bool ParseInput(const std::string& text, Input* input, KeysProblem* problem)
{
    *input = Input();
    // Set in advance as the answer for the plain failures below, with the whole text as the word.
    // Only the two pad errors change it; after a success problem means nothing.
    problem->word = text;
    problem->error = KeysError::NoSuchInput;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t plus = text.find('+', begin);
        const std::string part = Trimmed(text.substr(begin, plus == std::string::npos ? plus : plus - begin));
        if (plus != std::string::npos) {
            std::uint32_t modifier;
            if (!Find(kModifierNames, part, &modifier))
                return false;
            // Modifiers are combined as bits, so their order does not matter and a repeated one
            // changes nothing.
            input->modifiers = static_cast<std::uint8_t>(input->modifiers | modifier);
            begin = plus + 1;
            continue;
        }
        Source& s = input->source;
        if (Find(kMouseNames, part, &s.code)) {
            s.device = Device::Mouse;
            return true;
        }
        if (KeyCode(part, &s.code)) {
            s.device = Device::Key;
            return true;
        }
        // PadN.Button
        const std::size_t dot = part.find('.');
        // The dot must be at position 4 or later: three letters for "Pad" and at least one digit.
        // "Pad0.A" passes, "Pad.A" does not.
        if (dot == std::string::npos || dot < 4 || !EqualsIgnoringAsciiCase(part.substr(0, 3), "Pad"))
            return false;
        unsigned index = 0;
        for (std::size_t i = 3; i < dot; ++i) {
            if (part[i] < '0' || part[i] > '9')
                return false;
            // Stops adding digits once the index has reached 1000, so a long row of digits can't
            // overflow and wrap round to a valid pad. "Pad12345" stays at 1234, which is still
            // refused below.
            index = index < 1000 ? index * 10 + static_cast<unsigned>(part[i] - '0') : index;
        }
        if (!Find(kPadNames, part.substr(dot + 1), &s.code))
            return false;
        // Checked after the button's name, so "Pad9.A" reports the pad, with "Pad9" as the word,
        // while a wrong button on any pad is reported as no such input.
        if (index >= kPads) {
            problem->error = KeysError::NoSuchPad;
            problem->word = part.substr(0, dot);
            return false;
        }
        if (input->modifiers) {
            problem->error = KeysError::PadModifiers;
            return false;
        }
        s.device = Device::Pad;
        s.pad = static_cast<std::uint8_t>(index);
        return true;
    }
}

// A line with a problem adds no binding, and reading goes on so that one pass collects the
// problems of all lines. Later lines are compared only with accepted ones: repeating an action
// whose first line failed is not reported as a duplicate.
KeysRead ReadKeys(const std::string& text)
{
    KeysRead read;
    bool inKeys = true;  // lines before any section count as [Keys]
    for (const aurx::ini::IniLine& line : aurx::ini::ReadIniLines(text)) {
        KeysProblem problem;
        problem.line = line.number;
        if (line.section) {
            inKeys = EqualsIgnoringAsciiCase(line.name, "Keys");
            if (!inKeys) {
                problem.error = KeysError::UnknownSection;
                problem.word = line.name;
                read.problems.push_back(problem);
            }
            continue;
        }
        if (!inKeys)
            continue;  // said once, at the section
        if (!line.hasEquals || line.name.empty()) {
            problem.error = KeysError::Malformed;
            read.problems.push_back(problem);
            continue;
        }
        Binding binding;
        binding.line = line.number;
        if (!ActionWord(line.name, &binding.action, &binding.profile)) {
            problem.error = KeysError::UnknownAction;
            problem.word = line.name;
            read.problems.push_back(problem);
            continue;
        }
        if (binding.action == Action::Profile &&
            aurx::pipeline::CheckProfileName(binding.profile) != aurx::pipeline::NameProblem::None) {
            problem.error = KeysError::BadProfileName;
            problem.word = binding.profile;
            read.problems.push_back(problem);
            continue;
        }
        if (!ReadValue(line.value, &binding, &problem)) {
            read.problems.push_back(problem);
            continue;
        }
        bool ok = true;
        // An action that is switched off ("Centre =") is a binding as well, so a second line for
        // Centre is refused after it too.
        for (const Binding& earlier : read.bindings) {
            if (SameAction(earlier, binding)) {
                problem.error = KeysError::ActionTwice;
                problem.word = ActionName(binding);
                problem.other = earlier.line;
                ok = false;
                break;
            }
        }
        // Each input is compared with those of the earlier bindings, then with the ones before it
        // on its own line, in which case other is this same line. Modifiers are part of the
        // comparison, so R and Ctrl+R may both be bound.
        for (std::size_t i = 0; ok && i < binding.inputs.size(); ++i) {
            const Input& input = binding.inputs[i];
            auto twice = [&](const Binding& b, std::size_t n) {
                for (std::size_t j = 0; j < n; ++j) {
                    if (b.inputs[j] == input) {
                        problem.error = KeysError::InputTwice;
                        problem.word = InputName(input);
                        problem.other = b.line;
                        return true;
                    }
                }
                return false;
            };
            for (const Binding& earlier : read.bindings)
                ok = ok && !twice(earlier, earlier.inputs.size());
            ok = ok && !twice(binding, i);
        }
        if (!ok) {
            read.problems.push_back(problem);
            continue;
        }
        read.bindings.push_back(std::move(binding));
    }
    return read;
}

std::vector<Binding> DefaultBindings(bool withPause)
{
    std::vector<Binding> bindings;
    Binding centre;
    centre.action = Action::Centre;
    // Not what DefaultMode gives: a line "Centre = Ctrl+Alt+R" in the file, with no mode, means
    // press, while this built-in binding means hold.
    centre.mode = Mode::Hold;
    centre.inputs.push_back({{Device::Key, 0, 'R'}, kCtrl | kAlt});
    bindings.push_back(centre);
    if (withPause) {
        Binding pause;
        pause.action = Action::Pause;
        pause.mode = Mode::Toggle;
        pause.inputs.push_back({{Device::Key, 0, 'P'}, kCtrl | kAlt});
        bindings.push_back(pause);
    }
    return bindings;
}

std::vector<Binding> WithDefaults(const std::vector<Binding>& file, const std::vector<Binding>& defaults)
{
    std::vector<Binding> all = file;
    for (Binding b : defaults) {
        bool named = false;
        // A file line without inputs names its action too, which is how "Pause =" switches the
        // default pause off.
        for (const Binding& f : file)
            named = named || SameAction(f, b);
        if (named)
            continue;
        std::vector<Input> free;
        for (const Input& input : b.inputs) {
            bool taken = false;
            for (const Binding& f : file)
                for (const Input& other : f.inputs)
                    taken = taken || other == input;
            if (!taken)
                free.push_back(input);
        }
        // The default is added even if no input is left. With "Pause = Ctrl+Alt+R" in the file,
        // the default Centre loses its only input and stays in the list as an action that is off.
        b.inputs = free;
        all.push_back(b);
    }
    return all;
}

// Changes one line and copies the rest of the text as it is. Only the action, profile and inputs
// of binding are used; a mode is taken from the line being replaced, not from binding.mode.
std::string WithBinding(const std::string& text, const Binding& binding)
{
    std::string value;
    for (const Input& input : binding.inputs)
        value += (value.empty() ? "" : ", ") + InputName(input);
    // Starts out true as in ReadKeys, so an action's line above the first section is found and
    // replaced too.
    bool inKeys = true, sawKeys = false;
    std::size_t keysEnd = std::string::npos;  // where the [Keys] section's last line ends
    for (const aurx::ini::IniLine& line : aurx::ini::ReadIniLines(text)) {
        if (line.section) {
            inKeys = EqualsIgnoringAsciiCase(line.name, "Keys");
            sawKeys = sawKeys || inKeys;
            if (inKeys)
                keysEnd = line.end;
            continue;
        }
        if (!inKeys)
            continue;
        // Moves on with each line of the section, so a new line goes after the last of them and
        // not straight after the heading.
        keysEnd = line.end;
        Binding old;
        KeysProblem problem;
        if (!line.hasEquals || !ActionWord(line.name, &old.action, &old.profile) || !SameAction(old, binding))
            continue;
        // The line's own mode stays when it is one the action takes.
        if (!value.empty() && ReadValue(line.value, &old, &problem) && old.mode != DefaultMode(old.action))
            value += std::string(", ") + ModeName(old.mode);
        // "Centre = MouseX1", or "Centre =" for nothing.
        std::size_t begin = line.valueBegin;
        // With no inputs to write, the blanks after the equals sign go as well, leaving "Centre
        // =".
        while (value.empty() && begin > 0 && text[begin - 1] != '=')
            --begin;
        // A blank is added only if the value would touch the equals sign: "Centre=R" becomes
        // "Centre= MouseX1", while "Centre = R" keeps the blank it has.
        const bool spaced = value.empty() || (begin > 0 && text[begin - 1] != '=');
        return text.substr(0, begin) + (spaced ? "" : " ") + value + text.substr(line.valueEnd);
    }
    const std::string added = ActionName(binding) + " = " + value + "\r\n";
    // The second condition covers a file with lines above its first section and no [Keys] at all.
    // keysEnd is set then, but a heading is still written at the end, since the text ends inside
    // another section. A file with no sections goes to the code below and gets no heading.
    if (keysEnd == std::string::npos || (!sawKeys && inKeys == false)) {
        std::string head = text;
        if (!head.empty() && head.back() != '\n')
            head += "\r\n";
        return head + (sawKeys ? "" : "[Keys]\r\n") + added;
    }
    // After the section's last line, on a line of its own.
    const std::size_t at = keysEnd < text.size() ? keysEnd + 1 : text.size();
    // When the last line of the text has no line break, one is put in first, or the new binding
    // would run on from that line.
    const std::string lineEnd = keysEnd < text.size() ? "" : "\r\n";
    return text.substr(0, at) + lineEnd + added + text.substr(at);
}

// A code without a name is written as a number, so every source gives some text to show.
std::string SourceName(const Source& source)
{
    switch (source.device) {
    case Device::Mouse: {
        const char* name = NameOf(kMouseNames, source.code);
        return name ? name : "Mouse" + std::to_string(source.code);
    }
    case Device::Pad: {
        const char* name = NameOf(kPadNames, source.code);
        return "Pad" + std::to_string(source.pad) + "." + (name ? name : std::to_string(source.code));
    }
    case Device::Key:
        break;
    }
    return KeyName(source.code);
}

// The modifiers come out in one fixed order, whatever order the file used: "Alt+Ctrl+R" is shown
// as "Ctrl+Alt+R".
std::string InputName(const Input& input)
{
    std::string name;
    if (input.modifiers & kCtrl)
        name += "Ctrl+";
    if (input.modifiers & kAlt)
        name += "Alt+";
    if (input.modifiers & kShift)
        name += "Shift+";
    if (input.modifiers & kWin)
        name += "Win+";
    return name + SourceName(input.source);
}

// Also written into the file by WithBinding, so the result must be a word that ActionWord reads
// back as the same action.
std::string ActionName(const Binding& binding)
{
    if (binding.action == Action::Profile)
        return "Profile." + binding.profile;
    return kActionNames[static_cast<int>(binding.action)];
}

// Which fields of the problem are used depends on the error: other only for the two duplicates,
// action only for ModeNotFor. Code that reports a new error has to fill in the fields its text
// uses.
std::string ProblemText(const KeysProblem& p)
{
    std::string text = "line " + std::to_string(p.line) + ": ";
    const std::string word = "\"" + p.word + "\"";
    switch (p.error) {
    case KeysError::Malformed:
        return text + "not ACTION = INPUT[, INPUT...][, MODE]";
    case KeysError::UnknownSection:
        return text + "[" + p.word + "] is no section of Keys.ini; the keys go under [Keys]";
    case KeysError::UnknownAction:
        return text + word +
               " is no action (Centre, Pause, HoldToTrack, Zero, NextProfile, PreviousProfile, Profile.NAME)";
    case KeysError::ActionTwice:
        return text + p.word + " has line " + std::to_string(p.other) + " already";
    case KeysError::NoSuchInput:
        return text + word + " is no key, mouse button or pad button";
    case KeysError::NoSuchPad:
        return text + "there is no " + p.word + ": XInput's pads are Pad0 to Pad3";
    case KeysError::PadModifiers:
        return text + word + ": a pad button takes no Ctrl, Alt, Shift or Win";
    case KeysError::ModeNotFor: {
        // The list is built by asking TakesMode, so it follows any change there. For Pause with
        // press it reads "Pause is toggle or hold, not press".
        std::string modes;
        for (Mode m : {Mode::Press, Mode::Toggle, Mode::Hold})
            if (TakesMode(p.action, m))
                modes += std::string(modes.empty() ? "" : " or ") + ModeName(m);
        Binding b;
        b.action = p.action;
        // The problem carries the action but not the profile's name, so ActionName would give a
        // bare "Profile." here.
        return text + (p.action == Action::Profile ? std::string("Profile.NAME") : ActionName(b)) + " is " + modes +
               ", not " + p.word;
    }
    case KeysError::TwoModes:
        return text + "a second mode, " + word;
    case KeysError::InputTwice:
        return text + p.word + " is bound on line " + std::to_string(p.other) + " already";
    case KeysError::BadProfileName:
        return text + word + " can be no profile's name";
    }
    return text;
}

std::string BindingsText(const std::vector<Binding>& bindings)
{
    std::string text;
    for (const Binding& b : bindings) {
        if (!text.empty())
            text += "; ";
        text += ActionName(b) + ": ";
        // An action that is off shows "none" without a mode, as in "Centre: none"; an empty list
        // gives just "none".
        if (b.inputs.empty()) {
            text += "none";
            continue;
        }
        for (std::size_t i = 0; i < b.inputs.size(); ++i)
            text += (i ? " or " : "") + InputName(b.inputs[i]);
        text += std::string(" (") + ModeName(b.mode) + ")";
    }
    return text.empty() ? "none" : text;
}

}  // namespace aurx::keys
