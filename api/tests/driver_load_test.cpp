// The portable half of the load decision: the machine of an image header
// and the verdict's line between processes.
#include <gtest/gtest.h>

#include <vector>

#include "driver_load.h"

using namespace aurx;

namespace {

// Builds the smallest image these tests need: peAt bytes, then 24 for the four-byte signature and
// the 20-byte file header. peAt must be at least 64, so that the offset field at 0x3C lies before
// the signature, and below 65536, since only its two low bytes are stored. Header(0x80, m) is 152
// bytes long with the machine at 0x84.
std::vector<unsigned char> Header(std::uint32_t peAt, std::uint16_t machine)
{
    std::vector<unsigned char> b(peAt + 24, 0);
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = static_cast<unsigned char>(peAt);
    b[0x3D] = static_cast<unsigned char>(peAt >> 8);
    b[peAt] = 'P';
    b[peAt + 1] = 'E';
    b[peAt + 4] = static_cast<unsigned char>(machine);
    b[peAt + 5] = static_cast<unsigned char>(machine >> 8);
    return b;
}

TEST(ImageMachine, ReadsTheHeaderAndNothingBeyondTheBytes)
{
    EXPECT_EQ(ImageMachine(Header(64, kMachineX86).data(), 64 + 24), kMachineX86);
    EXPECT_EQ(ImageMachine(Header(0x80, kMachineX64).data(), 0x80 + 24), kMachineX64);
    std::vector<unsigned char> b = Header(64, kMachineX64);
    // 69 bytes hold the machine's low byte at 68 but not its high byte at 69, so half a field must
    // count as none.
    EXPECT_EQ(ImageMachine(b.data(), 64 + 5), 0) << "machine field cut off";
    EXPECT_EQ(ImageMachine(b.data(), 63), 0) << "shorter than the DOS header";
    // The top byte of the little-endian offset: 64 becomes 0x7F000040.
    b[0x3F] = 0x7F;  // the PE header far beyond the file
    EXPECT_EQ(ImageMachine(b.data(), b.size()), 0);
    b = Header(64, kMachineX64);
    b[64] = 'X';
    EXPECT_EQ(ImageMachine(b.data(), b.size()), 0) << "no PE signature";
}

TEST(VerdictLine, CarriesEveryOutcomeAndRejectsWhatItDidNotWrite)
{
    for (int i = 0; i < kLoadOutcomeCount; ++i) {
        LoadVerdict v;
        v.outcome = static_cast<LoadOutcome>(i);
        // One round carries -1, so that a negative error is shown to survive the text form too.
        v.error = i == 0 ? -1 : 126;
        v.valueType = 4;
        v.machine = kMachineX86;
        // Takes the values 0, 1 and 2; a rejected line below has 3 in the last place, just past
        // them.
        v.missingExport = i % 3;
        LoadVerdict back;
        ASSERT_TRUE(ParseVerdictLine(VerdictLine(v), &back)) << VerdictLine(v);
        EXPECT_EQ(back.outcome, v.outcome);
        EXPECT_EQ(back.error, v.error);
        EXPECT_EQ(back.valueType, 4u);
        EXPECT_EQ(back.machine, kMachineX86);
        EXPECT_EQ(back.missingExport, i % 3);
    }
    LoadVerdict v;
    for (const char* bad : {"", "verdict", "verdict 13 0 0 0 -1", "verdict -1 0 0 0 -1", "verdict 0 0 0 65536 -1",
                            "verdict 0 0 0 0 3", "verdict 0 0 0 0 -1 x", "loaded 0 0 0 0 -1"})
        EXPECT_FALSE(ParseVerdictLine(bad, &v)) << bad;
}

}  // namespace
