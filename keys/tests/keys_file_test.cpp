// Keys.ini's grammar: what each line binds, and every kind of mistake named
// with its line.
#include <gtest/gtest.h>

#include "keys_file.h"

namespace aurx::keys {
namespace {

struct Good {
    const char* line;
    const char* described;  // BindingsText of what it binds
};

// A line without a mode gets its action's own: press for Centre and the profile actions, toggle
// for Pause, hold for HoldToTrack and Zero. Names match in any letter case, and the text comes
// back in one spelling and order: Control+Shift+Alt+Win+Semicolon is told as
// Ctrl+Alt+Shift+Win+Semicolon, Esc as Escape.
TEST(KeysFile, EachLineBindsWhatItSays)
{
    // clang-format off
    const Good cases[] = {
        {"Centre = Ctrl+Alt+R", "Centre: Ctrl+Alt+R (press)"},
        {"centre=ctrl + alt + r , hold", "Centre: Ctrl+Alt+R (hold)"},
        {"Pause = MouseX2", "Pause: MouseX2 (toggle)"},
        {"Pause = Pad1.Start, hold", "Pause: Pad1.Start (hold)"},
        {"HoldToTrack = MouseRight", "HoldToTrack: MouseRight (hold)"},
        {"HoldToTrack = MouseX1, toggle", "HoldToTrack: MouseX1 (toggle)"},
        {"Zero = Shift+F12, Pad0.LT", "Zero: Shift+F12 or Pad0.LT (hold)"},
        {"NextProfile = Ctrl+Alt+PageDown", "NextProfile: Ctrl+Alt+PageDown (press)"},
        {"PreviousProfile = Win+Numpad9", "PreviousProfile: Win+Numpad9 (press)"},
        {"Profile.DCS World = Ctrl+Alt+1", "Profile.DCS World: Ctrl+Alt+1 (press)"},
        {"Centre = Control+Shift+Alt+Win+Semicolon", "Centre: Ctrl+Alt+Shift+Win+Semicolon (press)"},
        {"Centre = RightCtrl", "Centre: RightCtrl (press)"},
        {"Centre = MouseMiddle", "Centre: MouseMiddle (press)"},
        {"Centre = Ctrl+MouseLeft", "Centre: Ctrl+MouseLeft (press)"},
        {"Centre = f24", "Centre: F24 (press)"},
        {"Centre = Esc", "Centre: Escape (press)"},
        {"Centre =", "Centre: none"},
    };
    // clang-format on
    for (const Good& c : cases) {
        const KeysRead read = ReadKeys(std::string("[Keys]\n") + c.line + "\n");
        // The streamed text is evaluated only when the assertion fails, so problems[0] is touched
        // only for a line that was refused.
        ASSERT_TRUE(read.Ok()) << c.line << ": " << ProblemText(read.problems[0]);
        // Two inputs on one line make one binding, as with Zero, and "Centre =" counts as one with
        // no inputs. The assertion also guards the [0] below.
        ASSERT_EQ(read.bindings.size(), 1u) << c.line;
        EXPECT_EQ(read.bindings[0].line, 2) << c.line;
        EXPECT_EQ(BindingsText(read.bindings), c.described) << c.line;
    }
}

TEST(KeysFile, NamesReadBackAsTheyAreWritten)
{
    // Every name the file writes reads back as the same input: the window
    // writes what a user pressed by these names.
    for (std::uint32_t vk = 1; vk < 256; ++vk) {
        // The modifiers do two jobs: they take part in the round trip, and they put a "+" before
        // the key's own name, which the "+Key" search below needs to find codes without a name.
        Input input{{Device::Key, 0, vk}, kCtrl | kShift};
        const std::string name = InputName(input);
        Input back;
        KeysProblem problem;
        if (name.find("+Key") != std::string::npos)
            continue;  // a code without a name is not offered
        ASSERT_TRUE(ParseInput(name, &back, &problem)) << name;
        EXPECT_EQ(back, input) << name;
    }
    // Counts through the button codes, so the constants from kMouseLeft to kMouseX2 must stay
    // consecutive. No modifier is set here: the bare names are tried.
    for (std::uint32_t button = kMouseLeft; button <= kMouseX2; ++button) {
        Input input{{Device::Mouse, 0, button}, 0}, back;
        KeysProblem problem;
        ASSERT_TRUE(ParseInput(InputName(input), &back, &problem));
        EXPECT_EQ(back, input);
    }
}

// One mistake and how it must be reported. Unlike Good's line, text is the whole input with its
// header and line ends, so line counts from the first character of text.
struct Bad {
    const char* text;
    int line;
    KeysError error;
    const char* said;  // part of ProblemText
};

TEST(KeysFile, MistakesAreNamedWithTheirLine)
{
    // clang-format off
    const Bad cases[] = {
        {"[Keys]\nCentre Ctrl+Alt+R\n", 2, KeysError::Malformed, "line 2: not ACTION = INPUT"},
        {"[Keys]\n= MouseX1\n", 2, KeysError::Malformed, "line 2:"},
        {"[Keys]\nCentre = MouseX1,\n", 2, KeysError::Malformed, "line 2:"},
        {"[Keys]\nCentre = Ctrl+Alt+Q2\n", 2, KeysError::NoSuchInput, "\"Ctrl+Alt+Q2\" is no key"},
        {"[Keys]\nCentre = Ctrl++R\n", 2, KeysError::NoSuchInput, "\"Ctrl++R\""},
        {"[Keys]\nCentre = Hyper+R\n", 2, KeysError::NoSuchInput, "\"Hyper+R\""},
        {"[Keys]\nCentre = F25\n", 2, KeysError::NoSuchInput, "\"F25\""},
        {"[Keys]\nCentre = F01\n", 2, KeysError::NoSuchInput, "\"F01\""},
        {"[Keys]\nCentre = Pad0.Z\n", 2, KeysError::NoSuchInput, "\"Pad0.Z\""},
        {"[Keys]\nCentre = Pad.A\n", 2, KeysError::NoSuchInput, "\"Pad.A\""},
        {"[Keys]\nPause = Pad4.A\n", 2, KeysError::NoSuchPad, "there is no Pad4: XInput's pads are Pad0 to Pad3"},
        {"[Keys]\nPause = Pad99999999999.A\n", 2, KeysError::NoSuchPad, "Pad0 to Pad3"},
        {"[Keys]\nPause = Ctrl+Pad0.A\n", 2, KeysError::PadModifiers, "takes no Ctrl"},
        {"[Keys]\nRecentre = F5\n", 2, KeysError::UnknownAction, "\"Recentre\" is no action"},
        {"[Keys]\nCentre = F5, toggle\n", 2, KeysError::ModeNotFor, "Centre is press or hold, not toggle"},
        {"[Keys]\nNextProfile = F5, hold\n", 2, KeysError::ModeNotFor, "NextProfile is press, not hold"},
        {"[Keys]\nPause = F5, press\n", 2, KeysError::ModeNotFor, "Pause is toggle or hold, not press"},
        {"[Keys]\nZero = F5, hold, toggle\n", 2, KeysError::TwoModes, "a second mode"},
        {"[Keys]\nCentre = F5\nPause = F6\ncentre = F7\n", 4, KeysError::ActionTwice, "Centre has line 2 already"},
        {"[Keys]\nProfile.A = F5\nprofile.a = F7\n", 3, KeysError::ActionTwice, "has line 2 already"},
        {"[Keys]\nCentre = MouseX1\n\nPause = mousex1\n", 4, KeysError::InputTwice,
         "MouseX1 is bound on line 2 already"},
        {"[Keys]\nZero = F5, Shift+F5, shift+F5\n", 2, KeysError::InputTwice, "Shift+F5 is bound on line 2"},
        {"[Keys]\nProfile. = F5\n", 2, KeysError::BadProfileName, "can be no profile's name"},
        {"[Keys]\nProfile.a/b = F5\n", 2, KeysError::BadProfileName, "\"a/b\""},
        {"[Key]\nCentre = F5\n", 1, KeysError::UnknownSection, "[Key] is no section of Keys.ini"},
    };
    // clang-format on
    for (const Bad& c : cases) {
        const KeysRead read = ReadKeys(c.text);
        // Exactly one: a mistake must not set off a second report. Under the unknown [Key], for
        // instance, the line Centre = F5 adds nothing to the list.
        ASSERT_EQ(read.problems.size(), 1u) << c.text;
        EXPECT_EQ(read.problems[0].line, c.line) << c.text;
        EXPECT_EQ(read.problems[0].error, c.error) << c.text;
        const std::string said = ProblemText(read.problems[0]);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.text << " says " << said;
    }
}

TEST(KeysFile, EveryMistakeOfAFileIsListed)
{
    const KeysRead read = ReadKeys("Centre = F5\nPause = Nope\nZero = F5\nHoldToTrack = MouseX1 ; the side button\n");
    ASSERT_EQ(read.problems.size(), 2u);
    EXPECT_EQ(read.problems[0].line, 2);
    EXPECT_EQ(read.problems[1].line, 3);
    EXPECT_EQ(read.bindings.size(), 2u) << "lines before any section are [Keys]'s";
    // Bindings can be present although the read failed, so a caller has to ask Ok() and not
    // whether the list is empty.
    EXPECT_FALSE(read.Ok());
}

// WithDefaults puts the file's bindings first and then the defaults of the actions it does not
// name. When Zero takes Ctrl+Alt+P, Pause is still listed, but with no input left.
TEST(KeysFile, DefaultsFillWhatTheFileLeavesOut)
{
    const std::vector<Binding> everywhere = DefaultBindings(false), cursorlook = DefaultBindings(true);
    EXPECT_EQ(BindingsText(everywhere), "Centre: Ctrl+Alt+R (hold)");
    EXPECT_EQ(BindingsText(cursorlook), "Centre: Ctrl+Alt+R (hold); Pause: Ctrl+Alt+P (toggle)");
    EXPECT_EQ(BindingsText(WithDefaults({}, cursorlook)), BindingsText(cursorlook));
    // A named action replaces its default; "Centre =" turns it off.
    EXPECT_EQ(BindingsText(WithDefaults(ReadKeys("Centre = MouseX1\n").bindings, cursorlook)),
              "Centre: MouseX1 (press); Pause: Ctrl+Alt+P (toggle)");
    // This works because the empty line reads as a binding without inputs. Were it dropped while
    // reading, Centre would look left out and its default would come back.
    EXPECT_EQ(BindingsText(WithDefaults(ReadKeys("Centre =\n").bindings, everywhere)), "Centre: none");
    // A default's input the file gives to another action is the file's.
    EXPECT_EQ(BindingsText(WithDefaults(ReadKeys("Zero = Ctrl+Alt+P\n").bindings, cursorlook)),
              "Zero: Ctrl+Alt+P (hold); Centre: Ctrl+Alt+R (hold); Pause: none");
}

// The rows fix what an edit may touch: the comment, the spelling of the action, the other lines
// and a mode already on the line all stay, but binding to nothing removes the mode. A new line
// goes after the last filled line of [Keys], before the blank line and [Other], whose own Zero is
// not taken for this one.
TEST(KeysFile, ABindingIsWrittenIntoItsLineOrAdded)
{
    Binding centre;
    centre.action = Action::Centre;
    centre.inputs.push_back({{Device::Mouse, 0, kMouseX1}, 0});
    // Nothing is set, so the rows using it rely on a fresh Binding having Centre as its action and
    // no inputs.
    Binding none;  // Centre on nothing
    Binding zero;
    zero.action = Action::Zero;
    zero.inputs.push_back({{Device::Pad, 1, 0x1000}, 0});
    struct Case {
        const char* text;
        // A reference to one of the locals above, which must outlive the table.
        const Binding& binding;
        const char* written;
    };
    // clang-format off
    const Case cases[] = {
        {"", centre, "[Keys]\r\nCentre = MouseX1\r\n"},
        {"; mine\r\n", centre, "; mine\r\n[Keys]\r\nCentre = MouseX1\r\n"},
        {"[Keys]\r\ncentre = F5 ; the old one\r\nPause = F6\r\n", centre,
         "[Keys]\r\ncentre = MouseX1 ; the old one\r\nPause = F6\r\n"},
        {"[Keys]\nCentre =\n", centre, "[Keys]\nCentre = MouseX1\n"},
        {"[Keys]\r\nCentre = F5, hold\r\n", centre, "[Keys]\r\nCentre = MouseX1, hold\r\n"},
        {"[Keys]\r\nZero = F5, toggle\r\n", zero, "[Keys]\r\nZero = Pad1.A, toggle\r\n"},
        {"[Keys]\r\nPause = F6", zero, "[Keys]\r\nPause = F6\r\nZero = Pad1.A\r\n"},
        {"[Keys]\r\nPause = F6\r\n\r\n[Other]\r\nZero = F1\r\n", zero,
         "[Keys]\r\nPause = F6\r\nZero = Pad1.A\r\n\r\n[Other]\r\nZero = F1\r\n"},
        {"Pause = F6\r\n", centre, "Pause = F6\r\nCentre = MouseX1\r\n"},
        {"[Keys]\r\nCentre = F5, hold ; mine\r\n", none, "[Keys]\r\nCentre = ; mine\r\n"},
        {"[Keys]\r\nCentre = F5\r\n", none, "[Keys]\r\nCentre =\r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string written = WithBinding(c.text, c.binding);
        // Compared to the byte, line ends included: a file with "\n" keeps it, an empty one gets
        // "\r\n", and a last line without an end gets one before anything is added after it.
        EXPECT_EQ(written, c.written) << c.text;
        const KeysRead read = ReadKeys(written);
        bool found = false;
        // The mode is left out of the comparison, because the line's old mode survives the edit:
        // centre written over "F5, hold" reads back as hold.
        for (const Binding& b : read.bindings)
            found = found || (b.action == c.binding.action && b.inputs == c.binding.inputs);
        EXPECT_TRUE(found) << written;
    }
}

}  // namespace
}  // namespace aurx::keys
