// The load decision as the tools receive it: each way a setup fails gives
// its own outcome, with the value, error and machine it was decided on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "driver_load_win.h"
#include "registry_rules.h"
#include "wine_test.h"

using namespace aurx::test;
using aurx::LoadOutcome;

namespace {

#ifdef _WIN64
const char* const kDriverFile = "Sample.dll";
// The opposite of this build's own machine, so the patched copy is foreign to the very process
// that tries to load it.
const std::uint16_t kOtherMachine = aurx::kMachineX86;
#else
const char* const kDriverFile = "TestScripted.dll";
const std::uint16_t kOtherMachine = aurx::kMachineX64;
#endif

// A copy of a driver of this tree whose header claims the other machine.
std::string OtherMachineCopy(const std::string& copy)
{
    // Binary mode here and on the output keeps the image byte for byte; text mode on Windows would
    // translate line ends and damage it.
    std::ifstream in(BinPath(kDriverFile), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads the low two bytes of the header offset, enough for a PE header below 64 KiB. Going
    // through unsigned char matters: a plain char of 0x80 or more could be sign-extended and spoil
    // the sum.
    const size_t pe = static_cast<unsigned char>(bytes[0x3C]) | static_cast<unsigned char>(bytes[0x3D]) << 8;
    // The machine follows the four-byte signature, low byte first: 0x014C is stored as 4C, then
    // 01.
    bytes[pe + 4] = static_cast<char>(kOtherMachine & 0xFF);
    bytes[pe + 5] = static_cast<char>(kOtherMachine >> 8);
    const std::string path = BinPath(copy);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// One setup and the verdict it must lead to. configure runs only after the row's private HKCU
// exists, so its writes land there.
struct Case {
    const char* name;
    std::function<void()> configure;
    LoadOutcome outcome;
    const char* value;  // the value it was decided on, or null
    long error;         // -1: any
};

TEST(LoadDecision, EachFailureHasItsOwnOutcome)
{
    const std::string bin = BinDir();
    // Made before the loop because the "other machine" row names this file, and deleted only after
    // the last row has run.
    const std::string other = OtherMachineCopy("LoadOtherMachine.dll");
    const Case cases[] = {
        {"loaded", [&] { ConfigureBuiltDriver(kDriverFile); }, LoadOutcome::Loaded, nullptr, 0},
        {"no key", [] {}, LoadOutcome::NoKey, nullptr, ERROR_FILE_NOT_FOUND},
        {"file-name value missing", [&] { SetString("Drivers", bin); }, LoadOutcome::ValueMissing, aurx::kDriverValue,
         ERROR_FILE_NOT_FOUND},
        {"Drivers missing", [&] { SetString(aurx::kDriverValue, kDriverFile); }, LoadOutcome::ValueMissing,
         aurx::kDriversValue, ERROR_FILE_NOT_FOUND},
        {"file-name value REG_DWORD",
         [&] {
             // Drivers is valid here, which leaves the other value's type as the only reason to
             // reject.
             SetString("Drivers", bin);
             SetDword(aurx::kDriverValue, 1);
         },
         LoadOutcome::ValueRejected, aurx::kDriverValue, ERROR_INVALID_DATA},
        {"Drivers too long",
         [&] {
             SetString("Drivers", std::string(300, 'a'));
             SetString(aurx::kDriverValue, "a");
         },
         LoadOutcome::ValueRejected, aurx::kDriversValue, ERROR_MORE_DATA},
        {"file name empty", [&] { ConfigureDriver(bin, ""); }, LoadOutcome::NoDriverChosen, aurx::kDriverValue, 0},
        {"path too long", [&] { ConfigureDriver(std::string(200, 'a'), std::string(100, 'b')); },
         LoadOutcome::PathTooLong, nullptr, 0},
        {"no file", [&] { ConfigureDriver(bin, "Missing.dll"); }, LoadOutcome::NoFile, nullptr, 0},
        {"other machine", [&] { ConfigureBuiltDriver("LoadOtherMachine.dll"); }, LoadOutcome::WrongBitness, nullptr,
         ERROR_BAD_EXE_FORMAT},
        {"Aurx itself", [&] { ConfigureBuiltDriver("Aurx.dll"); }, LoadOutcome::AurxItself, nullptr, 0},
        {"an export missing", [&] { ConfigureBuiltDriver("TestNoRumble.dll"); }, LoadOutcome::ExportMissing, nullptr,
         0},
        {"a dependency missing", [&] { ConfigureDriver(bin + "gone\\", "BrokenNeedsGone.dll"); },
         LoadOutcome::LoadFailed, nullptr, ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each row: "no key" follows a row that wrote values and must still find no
        // key.
        PrivateHKCU hkcu;
        c.configure();
        aurx::DriverEntries entries = {};
        const aurx::LoadVerdict v = aurx::LoadConfiguredDriver(nullptr, &entries);
        // Compared as int so that a failure prints readable numbers.
        EXPECT_EQ(static_cast<int>(v.outcome), static_cast<int>(c.outcome));
        // EXPECT_STREQ takes two nulls as equal, so a row with nullptr demands that the verdict
        // names no value.
        EXPECT_STREQ(v.value, c.value);
        if (c.error >= 0) {
            EXPECT_EQ(v.error, c.error);
        }
        if (c.outcome == LoadOutcome::Loaded) {
            ASSERT_NE(entries.Module, nullptr);
            EXPECT_NE(entries.GetHMDData, nullptr);
            EXPECT_EQ(v.path, bin + kDriverFile);
            // A successful load leaves its module reference with the caller; dropping it here
            // keeps the driver from staying loaded through the later rows.
            FreeLibrary(static_cast<HMODULE>(entries.Module));
        } else {
            EXPECT_EQ(entries.Module, nullptr) << "no driver in use";
        }
        if (c.outcome == LoadOutcome::WrongBitness) {
            EXPECT_EQ(v.machine, kOtherMachine);
        }
        if (c.outcome == LoadOutcome::ExportMissing) {
            // Counted from 0: SetControllerData has ordinal 3 in the contract and so index 2.
            EXPECT_EQ(v.missingExport, 2) << "SetControllerData";
        }
        // Two rows end in ValueRejected. Only the one refused for its type is checked for it; the
        // one that was too long is a string.
        if (c.outcome == LoadOutcome::ValueRejected && c.error == ERROR_INVALID_DATA) {
            EXPECT_EQ(v.valueType, static_cast<std::uint32_t>(REG_DWORD));
        }
    }
    DeleteFileA(other.c_str());
}

}  // namespace
