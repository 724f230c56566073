#include <gtest/gtest.h>

#include "cli.h"
#include "freetrack.h"

using namespace aurxconf;

namespace {

TEST(FreeTrackOptions, RateAndFramesWithTheirLimits)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        long rate, frames;
    } cases[] = {
        {{}, true, 250, 0},
        {{"--rate", "120"}, true, 120, 0},
        {{"--frames", "30", "--rate", "1000"}, true, 1000, 30},
        {{"--rate", "1"}, true, 1, 0},
        {{"--rate", "0"}, false, 0, 0},
        {{"--rate", "1001"}, false, 0, 0},
        {{"--rate", "60hz"}, false, 0, 0},
        {{"--rate"}, false, 0, 0},
        {{"--frames", "0"}, false, 0, 0},
        {{"--speed", "3"}, false, 0, 0},
        {{"120"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        FreeTrackOptions o;
        std::string error;
        ASSERT_EQ(ParseFreeTrackOptions(c.args, &o, &error), c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (c.ok) {
            EXPECT_EQ(o.rate, c.rate);
            EXPECT_EQ(o.frames, c.frames);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// A command that parses its own options gets every argument as it came.
TEST(FreeTrackOptions, TheCommandPassesItsOptionsOn)
{
    const CommandInfo own = {"freetrack", 0, 0, "", "", false, false, "freetrack", nullptr, true};
    const CommandInfo plain = {"watch", 0, 0, "", "watch takes no path", true, false, "watch", nullptr};
    const CommandInfo* const table[] = {&plain, &own};
    Command c;
    std::string error;
    ASSERT_TRUE(ParseCommand({"FreeTrack", "--rate", "90", "--frames", "3"}, table, 2, &c, &error)) << error;
    EXPECT_EQ(c.info, &own);
    EXPECT_EQ(c.args, (std::vector<std::string>{"--rate", "90", "--frames", "3"}));
    EXPECT_FALSE(ParseCommand({"watch", "--rate", "90"}, table, 2, &c, &error)) << "others still refuse it";
}

}  // namespace
