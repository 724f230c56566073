#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cli.h"
#include "freetrack.h"

using namespace aurx::aurxconf;

namespace {

TEST(FreeTrackOptions, RateFramesAndProfileWithTheirLimits)
{
    // Both ends of the rate show here: 1 is accepted and 0 refused, 1001 is refused and 1000 is
    // the default. The numbers in refused rows are fillers that nothing compares.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        long rate, frames;
        const char* profile;
    } cases[] = {
        {{}, true, 1000, 0, ""},
        {{"--rate", "120"}, true, 120, 0, ""},
        {{"--frames", "30", "--rate", "250"}, true, 250, 30, ""},
        {{"--rate", "1"}, true, 1, 0, ""},
        {{"--profile", "Il-2 Sturmovik", "--rate", "500"}, true, 500, 0, "Il-2 Sturmovik"},
        {{"--rate", "0"}, false, 0, 0, ""},
        {{"--rate", "1001"}, false, 0, 0, ""},
        {{"--rate", "60hz"}, false, 0, 0, ""},
        {{"--rate"}, false, 0, 0, ""},
        {{"--frames", "0"}, false, 0, 0, ""},
        {{"--profile"}, false, 0, 0, ""},
        {{"--profile", ""}, false, 0, 0, ""},
        {{"--speed", "3"}, false, 0, 0, ""},
        {{"120"}, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        FreeTrackOptions o;
        std::string error;
        ASSERT_EQ(ParseFreeTrackOptions(c.args, &o, &error), c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (c.ok) {
            EXPECT_EQ(o.rate, c.rate);
            EXPECT_EQ(o.frames, c.frames);
            EXPECT_EQ(o.profile, c.profile);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Aurx's re-centring, written out to check the mirror against: a - o, one
// correction of 360.
double AurxRecentre(double a, double o)
{
    // With both angles within 180 of zero the difference stays within 360, so one correction is
    // enough: 170 - -170 = 340, which becomes -20.
    double v = a - o;
    if (v < -180)
        v += 360;
    else if (v > 180)
        v -= 360;
    return v;
}

// The driver's angles come back from Aurx's centred ones across centrings,
// through the wrap, and while the HMD is absent (a zeroed record).
TEST(FreeTrackRaw, TheMirrorUndoesAurxsCentring)
{
    const double driver[][3] = {{30, -20, 10},   {170, 179, -179}, {-170, -90, 5}, {0, 0, 0},
                                {175, -175, 90}, {-180, 180, 0},   {45, 60, -60}};
    CentreMirror mirror;
    double offset[3] = {0, 0, 0};
    for (int step = 0; step < 3; ++step)
        for (const auto& a : driver) {
            HMDData centred = {0.1,
                               0.2,
                               0.3,
                               AurxRecentre(a[0], offset[0]),
                               AurxRecentre(a[1], offset[1]),
                               AurxRecentre(a[2], offset[2])};
            const HMDData raw = mirror.Uncentred(centred);
            EXPECT_EQ(raw.X, 0.1);
            // -180 and 180 are one direction.
            EXPECT_NEAR(std::remainder(raw.Yaw - a[0], 360.0), 0.0, 1e-9) << step << " " << raw.Yaw;
            EXPECT_NEAR(std::remainder(raw.Pitch - a[1], 360.0), 0.0, 1e-9) << step << " " << raw.Pitch;
            EXPECT_NEAR(std::remainder(raw.Roll - a[2], 360.0), 0.0, 1e-9) << step << " " << raw.Roll;
            // The remainder above accepts a result that is off by whole turns; this rules that out
            // for the yaw.
            EXPECT_LE(std::fabs(raw.Yaw), 180.0);
            // Centre at one pose of each round, as SetCentering(0) would.
            if (&a == &driver[step * 2]) {
                // Centred() is given no pose, so it must follow the Uncentred() call for this one.
                // The rounds centre at rows 0, 2 and 4. After row 0 the yaw offset is 30, so row
                // 1's 170 arrives as 140 and must come back as 170.
                mirror.Centred();
                std::copy(a, a + 3, offset);
            }
        }
}

// A command that parses its own options gets every argument as it came.
TEST(FreeTrackOptions, TheCommandPassesItsOptionsOn)
{
    const CommandInfo own = {"freetrack", 0, 0, "", "", false, false, "freetrack", nullptr, true};
    // Lacks the final true of the entry above, so --rate is refused for it below.
    const CommandInfo plain = {"watch", 0, 0, "", "watch takes no path", true, false, "watch", nullptr};
    const CommandInfo* const table[] = {&plain, &own};
    Command c;
    std::string error;
    ASSERT_TRUE(ParseCommand({"FreeTrack", "--rate", "90", "--frames", "3"}, table, 2, &c, &error)) << error;
    EXPECT_EQ(c.info, &own);
    EXPECT_EQ(c.args, (std::vector<std::string>{"--rate", "90", "--frames", "3"}));
    EXPECT_FALSE(ParseCommand({"watch", "--rate", "90"}, table, 2, &c, &error)) << "others still refuse it";
}

// A registration names the game when its number is a known one, and says
// the number either way; 0 clears it.
TEST(FreeTrackGames, ARegistrationNamesAKnownGameAndKeepsItsNumber)
{
    const struct {
        int32_t id;
        const char* line;
    } cases[] = {
        {13302, "Game registered: FreeSpace2 (FreeTrack game number 13302)."},
        {1006, "Game registered: DCS (FreeTrack game number 1006)."},
        {4711, "Game registered: FreeTrack game number 4711."},
        {-1, "Game registered: FreeTrack game number -1."},
        {0, "Game registration cleared."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameRegisteredLine(c.id), c.line) << c.id;
    EXPECT_EQ(KnownGameName(0), nullptr);
}

}  // namespace
