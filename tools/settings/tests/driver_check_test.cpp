// The driver checker as a driver author runs it: every driver of the tree
// passes, and each broken test driver fails for its own reason only.
#include <gtest/gtest.h>

#include "aurxconf_run.h"

using namespace aurx::test;
using namespace aurx::aurxconf::test;

namespace {

RunResult Check(const std::string& path)
{
    return Aurxconf("check " + Quoted(path));
}

bool Present(const std::string& dll)
{
    return GetFileAttributesA(BinPath(dll).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(DriverCheck, PassesTheDriversWeShip)
{
    // Whichever of them this tree has built; CheckerSound is the broken
    // drivers' source without a fault, so every build has one passing case.
    // The shipped ones must all be there, in both builds (on x86 the
    // checker also measures each export's stack use).
    std::vector<std::string> drivers = {"CheckerSound.dll",          DriverFile("Sample"), DriverFile("Emulation"),
                                        DriverFile("ExampleDriver"), DriverFile("XInput"), DriverFile("Orbsense")};
    for (const std::string& dll : drivers) {
        ASSERT_TRUE(Present(dll)) << dll << " is not built in this tree";
        SCOPED_TRACE(dll);
        RunResult r = Check(BinPath(dll));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Result: PASSED"), std::string::npos) << r.out;
#ifndef _WIN64
        EXPECT_NE(r.out.find("PASS stack: "), std::string::npos) << r.out;
#endif
    }
}

TEST(DriverCheck, FakesFilledControllersAreANoteNotAFailure)
{
    // Fake's controllers answer 1 although they fill both records, as it is
    // meant to: the checker says so in a note and passes it.
    ASSERT_TRUE(Present(DriverFile("Fake")));
    RunResult r = Check(BinPath(DriverFile("Fake")));
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("NOTE GetControllersData: result 1 but not every field zeroed, a known trait of Fake"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("a known trait of Fake"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Result: PASSED"), std::string::npos) << r.out;
}

struct BrokenCase {
    const char* dll;
    const char* check;  // the one check that must fail
    const char* seen;   // what its line must say
};

TEST(DriverCheck, RejectsEachBrokenDriverForItsOwnReason)
{
    std::vector<BrokenCase> cases = {
        {"BrokenOrdinals.dll", "ordinals", "GetHMDData has ordinal 2, expected 1"},
        {"BrokenMissing.dll", "exports", "SetControllerData is not exported"},
        {"BrokenResult2.dll", "GetHMDData", "result 2: a driver answers only 0 (present) or 1 (absent)"},
        {"BrokenNoZero.dll", "GetControllersData", "result 1 but not every field zeroed (Trigger = "},
        {"BrokenGap.dll", "GetControllersData", "first controller: wrote the gap at bytes 50-51"},
        {"BrokenOverrun.dll", "GetHMDData", "wrote outside the 48-byte record (0 bytes before it, 16 after it)"},
        {"BrokenHangs.dll", "unload", "FreeLibrary did not return within 5 s"},
        {"BrokenCrash.dll", "GetControllersData", "the driver raised exception 0xC0000005 (access violation"},
        {"Aurx.dll", "exports", "exports SetCentering, which only Aurx exports"},
        {"gone\\BrokenNeedsGone.dll", "load", "it needs AurxGone.dll, which Windows cannot find"},
    };
#ifndef _WIN64
    cases.push_back({"BrokenCdecl.dll", "stack", "GetHMDData removed 0 bytes of arguments from the stack, not 4"});
    cases.push_back({"BrokenDecorated.dll", "exports",
                     "GetHMDData is not exported (only the decorated name "
                     "GetHMDData@4 is"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dll);
        RunResult r = Check(BinPath(c.dll));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1u) << r.out;
        EXPECT_NE(r.out.find(std::string("FAIL ") + c.check + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.seen), std::string::npos) << r.out;
        const std::string result = std::string("Result: FAILED (") + c.check + ")";
        // A hang, a crash or a failed load ends the run; the others must
        // fail for their own reason only.
        const std::string stop = c.check;
        if (stop != "unload" && stop != "load" && std::string(c.dll) != "BrokenCrash.dll") {
            EXPECT_NE(r.out.find(result), std::string::npos) << "fails for this reason only\n" << r.out;
        }
    }
}

TEST(DriverCheck, RejectsWhatIsNoDriverOfThisBuild)
{
    const std::string other = OtherMachineCopy("CheckerSound.dll", "CheckerOtherMachine.dll");
    const std::string text = BinPath("CheckerText.dll");
    std::ofstream(text) << "not a library";
    const struct {
        std::string path;
        std::string seen;
    } cases[] = {
        {BinPath("NoSuchDriver.dll"), "FAIL file: "},
        {text, "FAIL file: " + text + " is not a Windows program or library (no MZ header)"},
        {BinPath("Aurxconf.exe"), "FAIL file: a program, not a DLL"},
        {other, std::string("FAIL file: an ") + kOtherArch + " DLL; check it with the " + kOtherArch + " build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RunResult r = Check(c.path);
        EXPECT_EQ(r.exitCode, 1u) << r.out;
        EXPECT_NE(r.out.find(c.seen), std::string::npos) << r.out;
    }
    DeleteFileA(other.c_str());
    DeleteFileA(text.c_str());
}

}  // namespace
