// x86: each export removes exactly its own arguments from the stack, also
// when Aurx hands SetControllerData over to the driver.
#include <gtest/gtest.h>

// The thunks record the stack pointer and the registers a callee must keep
// around each call: Aurxconf's driver checker measures drivers with them.
#include "stack_thunks_x86.h"
#include "wine_test.h"

using namespace aurx::test;
using aurx::aurxconf::ChangedRegisters;
using aurx::aurxconf::StackLeft;

namespace {

void ExpectBalanced(Aurx& aurx)
{
    HMDData hmd;
    ControllerData a, b;
    for (int i = 0; i < 1000; ++i) {
        AurxconfCall1(reinterpret_cast<void*>(aurx.GetHMDData), reinterpret_cast<uint32_t>(&hmd));
        ASSERT_EQ(StackLeft(), 0);
        ASSERT_EQ(ChangedRegisters(), 0u);
        AurxconfCall2(reinterpret_cast<void*>(aurx.GetControllersData), reinterpret_cast<uint32_t>(&a),
                      reinterpret_cast<uint32_t>(&b));
        ASSERT_EQ(StackLeft(), 0);
        ASSERT_EQ(ChangedRegisters(), 0u);
        AurxconfCall2(reinterpret_cast<void*>(aurx.SetControllerData), 1, 255);
        ASSERT_EQ(StackLeft(), 0);
        ASSERT_EQ(ChangedRegisters(), 0u);
        AurxconfCall1(reinterpret_cast<void*>(aurx.SetCentering), static_cast<uint32_t>(i % 4));
        ASSERT_EQ(StackLeft(), 0);
        ASSERT_EQ(ChangedRegisters(), 0u);
    }
}

TEST(StackX86, BalancedWithDriver)
{
    PrivateHKCU hkcu;
    ConfigureBuiltDriver("TestScripted.dll");
    Aurx aurx;
    ASSERT_NE(GetModuleHandleA("TestScripted.dll"), nullptr);
    ExpectBalanced(aurx);
    EXPECT_EQ(aurx.SetControllerData(2, 9), 0) << "the driver's result comes back";
}

TEST(StackX86, BalancedWithoutDriver)
{
    PrivateHKCU hkcu;
    Aurx aurx;
    ExpectBalanced(aurx);
    EXPECT_EQ(aurx.SetControllerData(2, 9), 1);
}

}  // namespace

namespace {

// Games call the FreeTrack client's exports as stdcall too.
TEST(StackX86, FreeTrackClientBalanced)
{
    Module client(BinPath("FreeTrackClient.dll"));
    void* getData = reinterpret_cast<void*>(GetProcAddress(client.handle(), "FTGetData"));
    void* reportName = reinterpret_cast<void*>(GetProcAddress(client.handle(), "FTReportName"));
    ASSERT_TRUE(getData && reportName);
    unsigned char frame[92];
    for (int i = 0; i < 100; ++i) {
        AurxconfCall1(getData, reinterpret_cast<uint32_t>(frame));
        ASSERT_EQ(StackLeft(), 0);
        ASSERT_EQ(ChangedRegisters(), 0u);
        AurxconfCall1(reportName, 0);
        ASSERT_EQ(StackLeft(), 0);
        ASSERT_EQ(ChangedRegisters(), 0u);
    }
}

}  // namespace
