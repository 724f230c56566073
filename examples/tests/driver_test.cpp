// The example driver through Aurx, as any client sees it.
#include <gtest/gtest.h>

#include "wine_test.h"

namespace {

TEST(ExampleDriver, HMDTurnsSlowlyAndThereAreNoControllers)
{
    // Declared before aurx and therefore destroyed after it.
    aurx::test::PrivateHKCU hkcu;
    aurx::test::ConfigureBuiltDriver(aurx::test::DriverFile("ExampleDriver"));
    aurx::test::Aurx aurx;
    ASSERT_TRUE(aurx.GetHMDData);

    HMDData first, later;
    // Taken before the first reading, so the measured span covers both readings and a delay
    // anywhere raises the upper limit: 1000 ms gives 2 half seconds and a limit of 60 degrees,
    // against about 10 turned.
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(aurx.GetHMDData(&first), AURX_OK);
    Sleep(500);
    ASSERT_EQ(aurx.GetHMDData(&later), AURX_OK);
    // At least half a second apart; a busy machine makes it longer.
    const double halfSeconds = static_cast<double>(GetTickCount64() - start) / 500.0;
    EXPECT_DOUBLE_EQ(later.Y, 1.70);
    EXPECT_EQ(later.Pitch, 0.0);
    EXPECT_EQ(later.Roll, 0.0);
    // About 5 degrees in half a second: slow, but visibly turning.
    double turned = later.Yaw - first.Yaw;
    EXPECT_GT(turned, 2.0);
    EXPECT_LT(turned, 30.0 * halfSeconds);

    ControllerData c1, c2;
    // Filling the records first proves that the driver wrote the zeros itself, and that the gap
    // bytes after Buttons kept their old contents.
    aurx::test::Fill(&c1, sizeof c1);
    aurx::test::Fill(&c2, sizeof c2);
    EXPECT_EQ(aurx.GetControllersData(&c1, &c2), AURX_NO_DEVICE);
    EXPECT_TRUE(aurx::test::IsZeroed(c1) && aurx::test::IsZeroed(c2));
    EXPECT_TRUE(aurx::test::GapIs(c1, 0xAB) && aurx::test::GapIs(c2, 0xAB));
    EXPECT_EQ(aurx.SetControllerData(1, 255), AURX_NO_DEVICE);
}

#ifdef AURX_CHECKER
// Runs the checker as its own process on the driver file, with both paths quoted against spaces.
// The exit code and the printed verdict must agree.
TEST(ExampleDriver, PassesTheDriverChecker)
{
    auto run =
        aurx::test::Run(aurx::test::WideFromAnsi("\"" + aurx::test::BinPath(AURX_CHECKER) + "\" check \"" +
                                                 aurx::test::BinPath(aurx::test::DriverFile("ExampleDriver")) + "\""),
                        60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_NE(run.out.find("Result: PASSED"), std::string::npos) << run.out;
}
#endif

}  // namespace
