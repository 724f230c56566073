// The actions' state machines, as scripts of ups and downs between passes.
#include <gtest/gtest.h>

#include <sstream>

#include "actions.h"

namespace aurx::keys {
namespace {

// One pass's controls in words, "-" for nothing.
std::string Said(const PassControls& c)
{
    // The words come in a fixed order whatever order the inputs came in, so each expected string
    // in the table has one spelling.
    std::string s;
    auto add = [&](const std::string& word) { s += (s.empty() ? "" : " ") + word; };
    if (c.centre)
        add("centre");
    // Only an odd number of flips changes the pause. Two taps of P in one pass give two flips and
    // no "flip", yet [Pause] still shows the presses.
    if (c.pauseFlips % 2)
        add("flip");
    if (!c.follow)
        add("hold");
    if (c.zero)
        add("zero");
    // std::to_string writes a minus but no plus, so the plus is added: 2 gives "step+2", -1 gives
    // "step-1".
    if (c.profileSteps)
        add("step" + std::string(c.profileSteps > 0 ? "+" : "") + std::to_string(c.profileSteps));
    if (!c.profile.empty())
        add("profile:" + c.profile);
    if (!c.pressed.empty())
        add("[" + c.pressed + "]");
    return s.empty() ? "-" : s;
}

// Scripts move single inputs, so only the source is kept and a modifier in the name would be lost.
// A name that does not parse fails the test with the name shown, and the script runs on.
Source SourceNamed(const std::string& name)
{
    Input input;
    KeysProblem problem;
    EXPECT_TRUE(ParseInput(name, &input, &problem)) << name;
    return input.source;
}

// Runs a script on a board with the file's bindings (and Cursorlook's
// defaults): "+R" down, "-R" up, "lose" every up lost, "up?" a look that
// finds nothing held, "rebind:FILE" a new read, "|" a pass, whose words
// are kept. Answers the passes' words joined by " | ".
std::string RunScript(const std::string& file, const std::string& script)
{
    // The defaults with the pause chord, so a case with an empty file can still use Ctrl+Alt+P.
    const std::vector<Binding> defaults = DefaultBindings(true);
    const KeysRead read = ReadKeys(file);
    EXPECT_TRUE(read.Ok()) << file;
    Board board;
    board.Bind(WithDefaults(read.bindings, defaults));
    Controls controls(board.Bindings());
    std::istringstream words(script);
    std::string word, passes;
    // Words are split at white space, so a file given after "rebind:" cannot hold a space. Events
    // after the last "|" reach the board but leave nothing in the answer.
    while (words >> word) {
        if (word == "|") {
            passes += (passes.empty() ? "" : " | ") + Said(controls.Pass(board.States()));
        } else if (word == "lose") {
            board.LoseAll();
        } else if (word == "up?") {
            // Answers for every source that it is up, as if the system saw nothing pressed.
            board.Verify([](const Source&) { return false; });
        } else if (word.rfind("rebind:", 0) == 0) {
            // The 7 is the length of "rebind:". Board and controls are both given the new list, in
            // the same order as Keys::Apply does it.
            board.Bind(WithDefaults(ReadKeys(word.substr(7)).bindings, defaults));
            controls.Rebind(board.Bindings());
        } else {
            const Source s = SourceNamed(word.substr(1));
            if (word[0] == '+')
                board.Down(s);
            else
                board.Up(s);
        }
    }
    return passes;
}

// The script and the passes go together: one group of words in passes for each "|" in script. The
// name in what is printed when a case fails.
struct Case {
    const char* what;
    const char* file;
    const char* script;
    const char* passes;
};

// In "two taps in one pass" both presses of F5 come before the only "|", so one pass counts them:
// "step+2". In "an event between looks" the second +F6 starts the count of looks anew, so the look
// after it is the first in a row and F6 still holds zero at the first pass; the next look is the
// second, and the hold ends.
TEST(Actions, ScriptsOfPressesTogglesAndHolds)
{
    // clang-format off
    const Case cases[] = {
        // Centre, today's Ctrl+Alt+R: centres while held, the press said once.
        {"hold", "", "+LeftCtrl +LeftAlt +R | | -R | +R |",
         "centre [Centre] | centre | - | centre [Centre]"},
        {"a tap shorter than a pass", "", "+LeftCtrl +LeftAlt +R -R | |", "centre [Centre] | -"},
        {"the chord in any order", "", "+R +RightAlt +RightCtrl |", "centre [Centre]"},
        {"an extra modifier", "", "+LeftShift +LeftCtrl +LeftAlt +R |", "centre [Centre]"},
        {"a modifier let go ends it", "", "+LeftCtrl +LeftAlt +R | -LeftAlt |", "centre [Centre] | -"},
        {"R alone is nothing", "", "+R | +LeftCtrl |", "- | -"},
        {"the key's repeats are one press", "NextProfile = F5", "+F5 +F5 +F5 | -F5 |", "step+1 [NextProfile] | -"},
        {"two taps in one pass", "NextProfile = F5", "+F5 -F5 +F5 -F5 |", "step+2 [NextProfile]"},
        {"the most modifiers win", "Centre = Ctrl+R\nZero = Ctrl+Alt+R",
         "+LeftCtrl +R | -R | +LeftAlt +R |", "centre [Centre] | - | zero [Zero]"},
        {"press mode centres once", "Centre = MouseX1", "+MouseX1 | | -MouseX1 |", "centre [Centre] | - | -"},
        // Pause.
        {"toggle", "", "+LeftCtrl +LeftAlt +P | -P | +P -P | +P -P +P -P |",
         "flip [Pause] | - | flip [Pause] | [Pause]"},
        {"pause held", "Pause = Pad0.LB, hold", "+Pad0.LB | | -Pad0.LB |", "flip [Pause] | - | flip"},
        {"pause tapped in hold mode", "Pause = Pad0.LB, hold", "+Pad0.LB -Pad0.LB | |", "flip [Pause] | flip"},
        // HoldToTrack: holds until held.
        {"hold to track", "HoldToTrack = MouseX1", "| +MouseX1 | | -MouseX1 |",
         "hold | [HoldToTrack] | - | hold"},
        {"hold to track, tapped", "HoldToTrack = MouseX1", "+MouseX1 -MouseX1 | |", "[HoldToTrack] | hold"},
        {"hold to track, toggled", "HoldToTrack = MouseX1, toggle", "| +MouseX1 -MouseX1 | | +MouseX1 |",
         "hold | [HoldToTrack] | - | hold [HoldToTrack]"},
        {"hold to track, off", "HoldToTrack =", "| +MouseX1 |", "- | -"},
        // Zero.
        {"zero held", "Zero = MouseMiddle", "+MouseMiddle | -MouseMiddle |", "zero [Zero] | -"},
        {"zero toggled", "Zero = MouseMiddle, toggle", "+MouseMiddle | -MouseMiddle | +MouseMiddle -MouseMiddle |",
         "zero [Zero] | zero | [Zero]"},
        // Profiles.
        {"profile keys", "NextProfile = F2\nPreviousProfile = F3\nProfile.DCS = F1",
         "+F1 -F1 +F2 -F2 +F3 -F3 +F3 -F3 |", "step-1 profile:DCS [NextProfile, PreviousProfile, Profile.DCS]"},
        // Two actions at once.
        {"centre and pause together", "Centre = MouseX1\nPause = Pad0.A", "+MouseX1 +Pad0.A |",
         "centre flip [Centre, Pause]"},
        {"centre while holding to track", "Centre = Ctrl+MouseLeft\nHoldToTrack = MouseRight",
         "+MouseRight | +LeftCtrl +MouseLeft | -MouseLeft -LeftCtrl | -MouseRight |",
         "[HoldToTrack] | centre [Centre] | - | hold"},
        {"zero while paused", "Pause = F5, hold\nZero = F6", "+F5 | +F6 | -F5 | -F6 |",
         "flip [Pause] | zero [Zero] | flip zero | -"},
        // The focus lost while held: holds end, no press is made of it.
        {"held to track, then lost", "HoldToTrack = MouseX1", "+MouseX1 | lose | -MouseX1 | +MouseX1 |",
         "[HoldToTrack] | hold | hold | [HoldToTrack]"},
        {"a pause held, then lost", "Pause = F5, hold", "+F5 | lose | |", "flip [Pause] | flip | -"},
        {"a toggle survives", "Pause = F5", "+F5 | lose | -F5 | +F5 |", "flip [Pause] | - | - | flip [Pause]"},
        {"a centre held, then lost", "", "+LeftCtrl +LeftAlt +R | lose | +R |", "centre [Centre] | - | -"},
        // An up not seen, found by looking: at the second look in a row.
        {"an up found by looking", "Zero = F6", "+F6 | up? | up? |", "zero [Zero] | zero | -"},
        {"an event between looks", "Zero = F6", "+F6 up? +F6 up? | up? |", "zero [Zero] | -"},
        // A new read of the file while held.
        {"rebound while a pause is held", "Pause = F5, hold", "+F5 | rebind:Pause=F6 | +F6 |",
         "flip [Pause] | flip | flip [Pause]"},
        {"rebound while zero", "Zero = F6", "+F6 | rebind:Zero=F7 | -F6 +F7 |", "zero [Zero] | - | zero [Zero]"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(RunScript(c.file, c.script), c.passes) << c.what;
}

TEST(Actions, ABoardListensOnlyToWhatIsBound)
{
    Board board;
    board.Bind(WithDefaults(ReadKeys("Pause = Pad2.A").bindings, DefaultBindings(false)));
    // The file binds only a pad button, so the keyboard is in use through a default that stays
    // bound. InputThread::Hook asks these same questions to choose its hooks.
    EXPECT_TRUE(board.Uses(Device::Key));
    EXPECT_TRUE(board.Uses(Device::Pad));
    EXPECT_FALSE(board.Uses(Device::Mouse));
}

// The fields not given are zero, so a step differs only in yaw, pitch and x.
HMDData Pose(double yaw, double pitch, double x = 0)
{
    HMDData p = {};
    p.Yaw = yaw;
    p.Pitch = pitch;
    p.X = x;
    return p;
}

// Holding starts at yaw 20 and ends at pose 70, so 50 is taken off from then on: pose 80 gives 30.
// Pitch works the same way, from 6 held to -30 at resume, so 36 is added and -20 gives 16. The
// zero step puts out the centre but leaves these offsets alone. Yaw is wrapped: -175 - 50 is -225,
// which becomes 135, and -130 - 50 stays -180.
TEST(Actions, TheOutputHeldMovesOnFromThePoseOfResume)
{
    struct Step {
        HMDData pose;
        bool hold, zero;
        double yaw, pitch, x;  // the output
    };
    // clang-format off
    const Step steps[] = {
        {Pose(10, 5, 0.1), false, false, 10, 5, 0.1},
        {Pose(20, 6, 0.2), true, false, 20, 6, 0.2},     // held from here
        {Pose(60, -30, 0.5), true, false, 20, 6, 0.2},
        {Pose(70, -30, 0.5), false, false, 20, 6, 0.2},  // resumed at this pose
        {Pose(80, -20, 0.6), false, false, 30, 16, 0.3},
        {Pose(80, -20, 0.6), false, true, 0, 0, 0},      // zero: the centre
        {Pose(-175, 0, 0.6), false, false, 135, 36, 0.3},  // -225, wrapped
        {Pose(-150, 0, 0.6), false, false, 160, 36, 0.3},
        {Pose(-130, 0, 0.6), false, false, -180, 36, 0.3},
        {Pose(-120, 0, 0.6), false, false, -170, 36, 0.3},
    };
    // clang-format on
    OutputHold hold;
    // One OutputHold goes through all the steps and carries its offset along, so the order of the
    // steps matters. The number tells which step failed.
    int n = 0;
    for (const Step& s : steps) {
        const HMDData out = hold.Apply(s.pose, s.hold, s.zero);
        // The outputs come from sums of doubles, so they are compared within a tolerance.
        EXPECT_NEAR(out.Yaw, s.yaw, 1e-9) << "step " << n;
        EXPECT_NEAR(out.Pitch, s.pitch, 1e-9) << "step " << n;
        EXPECT_NEAR(out.X, s.x, 1e-9) << "step " << n;
        ++n;
    }
    // A centring takes the offset away, held or not.
    hold.Apply(Pose(5, 5), true, false);
    // Reset forgets the held pose of 5 as well as the offset: the hold that goes on puts out 0,
    // neither the old 5 nor the new pose's 1.
    hold.Reset();
    EXPECT_EQ(hold.Apply(Pose(1, 2), true, false).Yaw, 0.0);
    EXPECT_EQ(hold.Apply(Pose(1, 2), false, false).Yaw, 0.0);
    // Resumed at yaw 1 with output 0, so 1 is taken off and pose 3 gives 2.
    EXPECT_EQ(hold.Apply(Pose(3, 2), false, false).Yaw, 2.0);
}

}  // namespace
}  // namespace aurx::keys
