// XInput.dll behind Aurx with Wine's own xinput1_3, which has no pad here:
// the driver settles on "not connected" at the first read and stays there.
#include <gtest/gtest.h>

#include "wine_test.h"
#include "xinput_slot.h"

using namespace aurx::test;
using namespace aurx::gamepad::test;

namespace {

TEST(WineXInput, NoPadMeansNotConnectedForever)
{
    // The stand-in sits in the slot, as for the other gamepad tests; without
    // the override this process must still get Wine's own library.
    std::string error;
    ASSERT_TRUE(InstallXInputDouble(&error)) << error;
    {
        Module system(kSystemXInput);
        ASSERT_TRUE(system);
        ASSERT_EQ(system.Get<void*>("TestPadAnswer"), nullptr) << "the stand-in leaked into a plain process";
        ASSERT_NE(system.Get<void*>("XInputGetState"), nullptr);
    }

    PrivateHKCU hkcu;
    ConfigureBuiltDriver(DriverFile("XInput"));
    Aurx aurx;
    ASSERT_TRUE(aurx.module);
    ASSERT_NE(GetModuleHandleA(DriverFile("XInput").c_str()), nullptr) << "Aurx did not load the driver";

    EXPECT_EQ(aurx.SetControllerData(1, 255), 1);
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        const Readings r = ReadAll(aurx);
        EXPECT_EQ(r.hmdResult, 1);
        EXPECT_TRUE(IsZeroed(r.hmd));
        EXPECT_EQ(r.controllersResult, 1);
        EXPECT_TRUE(IsZeroed(r.first));
        EXPECT_TRUE(IsZeroed(r.second));
        EXPECT_TRUE(GapIs(r.first, 0xAB) && GapIs(r.second, 0xAB)) << "the gap after Buttons is never written";
        EXPECT_EQ(aurx.SetControllerData(2, 128), 1);
        EXPECT_EQ(aurx.SetControllerData(3, 0), 1);
    }
}

}  // namespace
