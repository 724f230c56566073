// Keys.ini's actions in the real programs, each in its own process, with
// the inputs injected as a user's: a pad button through the xinput1_3
// stand-in, holds, the profile keys, and taps shorter than a pass.
#include "programs_test.h"
#include "xinput_slot.h"

using namespace aurx::keys::test;

namespace {

// A pad button toggles the pause: the output holds, and moves on from the
// pose of the moment it resumes. A pad that is not there is said.
TEST_F(KeysInPrograms, APadButtonTogglesPause)
{
    std::string error;
    ASSERT_TRUE(aurx::gamepad::test::InstallXInputDouble(&error)) << error;
    WriteText(KeysFile(), "[Keys]\r\nPause = Pad0.A\r\nZero = Pad1.B\r\n");
    Pad pad;
    feed_.Set(Pose(10, 0, 0));
    auto publisher = Publisher({pad.Variable()});
    ASSERT_TRUE(publisher->WaitForErrorOutput("Pause: Pad0.A (toggle)", 20000)) << publisher->ErrorOutput();
    EXPECT_TRUE(publisher->WaitForErrorOutput("Pad1 is not connected now (line 3)", 5000)) << publisher->ErrorOutput();
    Frames frames;
    FTData f;
    ASSERT_TRUE(frames.WaitForPose(Pose(10, 0, 0), 10000, &f));

    pad.Buttons(0x1000);
    EXPECT_TRUE(publisher->WaitForOutput("Paused (Pad0.A)", 10000)) << publisher->Output();
    pad.Buttons(0);
    feed_.Set(Pose(40, 0, 0));
    Sleep(200);  // the pose would be published within 5 ms
    ASSERT_TRUE(frames.WaitForPose(Pose(10, 0, 0), 100, &f)) << "held: " << f.Yaw;

    pad.Buttons(0x1000);
    EXPECT_TRUE(publisher->WaitForOutput("Resumed", 10000)) << publisher->Output();
    pad.Buttons(0);
    feed_.Set(Pose(45, 0, 0));
    EXPECT_TRUE(frames.WaitForPose(Pose(15, 0, 0), 10000, &f)) << "on from the held pose: " << f.Yaw;
}

// HoldToTrack: the output holds until the key is held, follows while it
// is, and holds again when it is let go.
TEST_F(KeysInPrograms, HoldToTrackFollowsOnlyWhileHeld)
{
    WriteText(KeysFile(), "[Keys]\r\nHoldToTrack = F9\r\n");
    feed_.Set(Pose(5, 0, 0));
    auto publisher = Publisher();
    ASSERT_TRUE(publisher->WaitForErrorOutput("HoldToTrack: F9 (hold)", 20000)) << publisher->ErrorOutput();
    Frames frames;
    FTData f;
    ASSERT_TRUE(frames.WaitForPose(Pose(5, 0, 0), 10000, &f));
    ASSERT_TRUE(publisher->WaitForOutput("Holding still until HoldToTrack is held.", 10000)) << publisher->Output();
    feed_.Set(Pose(25, 0, 0));
    Sleep(200);  // the pose would be published within 5 ms
    EXPECT_TRUE(frames.WaitForPose(Pose(5, 0, 0), 100, &f)) << "held until F9 is";
    {
        wt::HeldKeys f9({VK_F9});
        ASSERT_TRUE(publisher->WaitForOutput("Following the head (HoldToTrack).", 10000)) << publisher->Output();
        feed_.Set(Pose(35, 0, 0));
        EXPECT_TRUE(frames.WaitForPose(Pose(15, 0, 0), 10000, &f)) << "follows from where it stood";
    }
    ASSERT_TRUE(publisher->WaitForOutput("Following the head (HoldToTrack).\nHolding still", 10000))
        << publisher->Output();
    feed_.Set(Pose(60, 0, 0));
    Sleep(200);
    EXPECT_TRUE(frames.WaitForPose(Pose(15, 0, 0), 100, &f)) << "held again";
}

// NextProfile steps through the profiles, and the curve of each applies.
TEST_F(KeysInPrograms, NextProfileSwitchesThePublishersProfile)
{
    WriteText(KeysFile(), "[Keys]\r\nNextProfile = Ctrl+F10\r\nProfile.Half = Ctrl+F11\r\n");
    WriteText(ProfileFile("Double.ini"), "[Yaw]\r\nCurve = 10 20, 40 80\r\n");
    WriteText(ProfileFile("Half.ini"), "[Yaw]\r\nCurve = 10 5, 40 20\r\n");
    feed_.Set(Pose(10, 0, 0));
    auto publisher = Publisher();
    ASSERT_TRUE(publisher->WaitForErrorOutput("NextProfile: Ctrl+F10 (press)", 20000)) << publisher->ErrorOutput();
    Frames frames;
    FTData f;
    ASSERT_TRUE(frames.WaitForPose(Pose(10, 0, 0), 10000, &f)) << "no profile: 1:1";
    const struct {
        WORD key;
        const char* said;
        double yaw;
    } steps[] = {
        {VK_F10, "Profile: Double (a profile key).", 20},
        {VK_F10, "Profile: Half (a profile key).", 5},
        {VK_F10, "Profile: Double (a profile key).", 20},  // round again
        {VK_F11, "Profile: Half (a profile key).", 5},
    };
    size_t said = 0;
    for (const auto& s : steps) {
        {
            wt::HeldKeys press({VK_CONTROL, s.key});
        }
        ++said;
        for (int i = 0; i < 1000 && Count(publisher->ErrorOutput(), "(a profile key).") < said; ++i)
            Sleep(10);
        const std::string err = publisher->ErrorOutput();
        EXPECT_EQ(err.substr(err.rfind("Profile: ")).substr(0, std::string(s.said).size()), s.said) << err;
        EXPECT_TRUE(frames.WaitForPose(Pose(s.yaw, 0, 0), 10000, &f)) << s.said << ": " << f.Yaw;
    }
}

// Taps of 12 ms, shorter than three of Cursorlook's passes and one of the
// publisher's at rest: each one counts.
TEST_F(KeysInPrograms, TwelveMillisecondTapsAreEachCaught)
{
    const int kTaps = 10;
    auto publisher = Publisher();
    auto cursorlook = Start("Cursorlook.exe", "");
    ASSERT_TRUE(publisher->WaitForErrorOutput("Centre: Ctrl+Alt+R (hold)", 20000)) << publisher->ErrorOutput();
    ASSERT_TRUE(cursorlook->WaitForErrorOutput("Cursorlook hot keys: Ctrl+Alt+R centres", 20000));
    // The whole chord down and up within 12 ms, as a quick hand taps it.
    auto tap = [](WORD key) {
        wt::SendKey(VK_CONTROL, true);
        wt::SendKey(VK_MENU, true);
        wt::SendKey(key, true);
        Sleep(12);
        wt::SendKey(key, false);
        wt::SendKey(VK_MENU, false);
        wt::SendKey(VK_CONTROL, false);
    };
    for (int i = 1; i <= kTaps; ++i) {
        tap('P');
        // Each toggle is told before the next tap.
        size_t told = 0;
        for (int w = 0; w < 500 && told < static_cast<size_t>(i); ++w) {
            const std::string err = cursorlook->ErrorOutput();
            told = Count(err, "Cursorlook paused") + Count(err, "Cursorlook resumed");
            if (told < static_cast<size_t>(i))
                Sleep(10);
        }
        ASSERT_EQ(told, static_cast<size_t>(i)) << "tap " << i << " of Ctrl+Alt+P: " << cursorlook->ErrorOutput();
    }
    for (int i = 1; i <= kTaps; ++i) {
        tap('R');
        size_t told = 0;
        for (int w = 0; w < 500 && told < static_cast<size_t>(i); ++w) {
            told = Count(publisher->Output(), "Centred: Ctrl+Alt+R.");
            if (told < static_cast<size_t>(i))
                Sleep(10);
        }
        ASSERT_EQ(told, static_cast<size_t>(i)) << "tap " << i << " of Ctrl+Alt+R: " << publisher->Output();
    }
}

}  // namespace
