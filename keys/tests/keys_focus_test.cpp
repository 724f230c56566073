// A mouse button bound to Centre, pressed while a game's window has the
// focus on a real X server: the publisher and Cursorlook centre, and the
// game still gets the button.
#include "programs_test.h"

using namespace aurx::keys::test;

namespace {

// A side button bound to Centre, pressed while a game is in front: the
// publisher and Cursorlook both centre, and the game still gets the press.
// A mistake written into the file afterwards is named with its line, and
// the button keeps centring.
TEST_F(KeysInPrograms, AMouseButtonCentresThePublisherAndCursorlookWhileAGameHasTheFocus)
{
    WriteText(KeysFile(), "[Keys]\r\nCentre = MouseX1\r\n");
    // A small turn from the middle of the screen: whatever sensitivity
    // Config.ini has, the pointer stays clear of the edges.
    feed_.Set(Pose(20, 2, 0));
    const POINT start = {GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    SetCursorPos(start.x, start.y);
    auto publisher = Publisher();
    auto cursorlook = Start("Cursorlook.exe", "");
    ASSERT_TRUE(publisher->WaitForErrorOutput("Centre: MouseX1 (press)", 20000)) << publisher->ErrorOutput();
    ASSERT_TRUE(cursorlook->WaitForErrorOutput("Cursorlook hot keys: Centre: MouseX1 (press)", 20000))
        << cursorlook->ErrorOutput();
    EXPECT_NE(publisher->Output().find("MouseX1, or Aurxconf centre from a script"), std::string::npos);
    Frames frames;
    FTData f;
    ASSERT_TRUE(frames.WaitForPose(Pose(20, 2, 0), 10000, &f)) << f.Yaw;
    POINT moved = start;
    for (int i = 0; i < 1000 && moved.x == start.x; ++i) {
        Sleep(10);
        GetCursorPos(&moved);
    }
    ASSERT_NE(moved.x, start.x) << "Cursorlook steers by the Pitch";

    GameWindow game;
    ASSERT_TRUE(game.InFront());
    SetCursorPos(moved.x, moved.y);
    SendButton(MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1);
    EXPECT_TRUE(publisher->WaitForOutput("Centred: MouseX1.", 10000)) << publisher->Output();
    EXPECT_TRUE(frames.WaitForPose(Pose(0, 0, 0), 10000, &f)) << f.Yaw << " " << f.Pitch;
    // Cursorlook's angle is 0 again: the pointer is back by the whole offset.
    POINT back = moved;
    for (int i = 0; i < 1000 && back.x != start.x; ++i) {
        Sleep(10);
        GetCursorPos(&back);
    }
    EXPECT_EQ(back.x, start.x) << "Cursorlook centred; it had moved to " << moved.x;
    for (int i = 0; i < 200 && game.XButtons() == 0; ++i)
        Sleep(10);
    EXPECT_EQ(game.XButtons(), 1) << "the game gets the button too";

    WriteText(KeysFile(), "[Keys]\r\nCentre = MouseX1\r\nPause = MouseX9\r\n");
    EXPECT_TRUE(publisher->WaitForErrorOutput("Keys.ini line 3: \"MouseX9\" is no key", 10000))
        << publisher->ErrorOutput();
    EXPECT_TRUE(cursorlook->WaitForErrorOutput("Keys.ini line 3:", 10000)) << cursorlook->ErrorOutput();
    EXPECT_TRUE(publisher->WaitForErrorOutput("Keys stay as they were: Centre: MouseX1 (press)", 10000));
    feed_.Set(Pose(30, 5, 0));  // (10, 3) from the centre at (20, 2)
    ASSERT_TRUE(frames.WaitForPose(Pose(10, 3, 0), 10000, &f)) << f.Yaw;
    SendButton(MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1);
    EXPECT_TRUE(frames.WaitForPose(Pose(0, 0, 0), 10000, &f)) << "the binding before stays";
}

}  // namespace
