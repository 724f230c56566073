// Aurxconf send's arguments and its schedule.
#include <gtest/gtest.h>

#include "cli.h"
#include "send.h"

using namespace aurx::aurxconf;

TEST(SendOptions, DefaultsTargetsAndOptions)
{
    const struct {
        std::vector<std::string> args;
        const char* host;
        int port;
        double rate;
        long frames;
        // The initializer lets most rows leave the profile out, which then expects an empty name.
        const char* profile = "";
    } cases[] = {
        {{}, "127.0.0.1", 4242, 250, 0},
        {{"192.168.1.20"}, "192.168.1.20", 4242, 250, 0},
        {{"gamebox:5555"}, "gamebox", 5555, 250, 0},
        {{"--rate", "60", "127.0.0.1:1"}, "127.0.0.1", 1, 60, 0},
        {{"--frames", "10", "--rate", "1000"}, "127.0.0.1", 4242, 1000, 10},
        {{"h:65535", "--rate", "2.5"}, "h", 65535, 2.5, 0},
        {{"--profile", "DCS", "pc"}, "pc", 4242, 250, 0, "DCS"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so a value left from the row before cannot pass for a default.
        SendOptions o;
        std::string error;
        ASSERT_TRUE(ParseSendOptions(c.args, &o, &error)) << error;
        EXPECT_EQ(o.host, c.host);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.rateHz, c.rate);
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_EQ(o.profile, c.profile);
    }
}

// Each row pairs bad arguments with a fragment of the message, so the wording around it may
// change. "nan" parses as a number and must fail the range check, while "fast" fails as no number.
// "::1" must be named as IPv6 and not as a bad port.
TEST(SendOptions, RejectsWhatItCannotUse)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--rate"}, "--rate needs a number"},
        {{"--rate", "0"}, "from 1 to 1000"},
        {{"--rate", "5000"}, "from 1 to 1000"},
        {{"--rate", "fast"}, "not \"fast\""},
        {{"--rate", "nan"}, "from 1 to 1000"},
        {{"--frames", "0"}, "whole number"},
        {{"--frames", "-5"}, "whole number"},
        {{"--frames", "1e3"}, "whole number"},
        {{"--frames", "99999999999"}, "whole number"},
        {{"host:0"}, "from 1 to 65535"},
        {{"host:65536"}, "from 1 to 65535"},
        {{"host:"}, "from 1 to 65535"},
        {{"host:42x"}, "from 1 to 65535"},
        {{":4242"}, "no host"},
        {{"::1"}, "IPv6"},
        {{"a", "b"}, "one destination"},
        {{"--loud"}, "Unknown option"},
        {{"--profile"}, "--profile needs a profile's name"},
        {{"--profile", ""}, "--profile needs a profile's name"},
    };
    for (const auto& c : cases) {
        SendOptions o;
        std::string error;
        EXPECT_FALSE(ParseSendOptions(c.args, &o, &error)) << c.says;
        // Checks that the refusal came for the right reason, not just that there was one.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A command that parses its own arguments gets every one after its name.
TEST(SendOptions, TheCommandLineLeavesTheOptionsToSend)
{
    // The final true hands the arguments over unparsed. The limits of 0 arguments then do not
    // apply: the five below get through, options included and in order. The command's name still
    // matches in any case.
    const CommandInfo send = {"send", 0, 0, "", "", false, false, "", nullptr, true};
    const CommandInfo* const table[] = {&send};
    Command c;
    std::string error;
    ASSERT_TRUE(ParseCommand({"Send", "pc:4242", "--rate", "100", "--frames", "3"}, table, 1, &c, &error)) << error;
    EXPECT_EQ(c.info, &send);
    EXPECT_EQ(c.args, (std::vector<std::string>{"pc:4242", "--rate", "100", "--frames", "3"}));
}

// A fixed schedule: frame n is due at n / rate, however late the others were.
TEST(SendOptions, FramesAreDueOnAFixedSchedule)
{
    EXPECT_EQ(FrameDueMicros(0, 250), 0);
    EXPECT_EQ(FrameDueMicros(1, 250), 4000);
    EXPECT_EQ(FrameDueMicros(250, 250), 1000000);
    // Computed from the frame number, not by adding up intervals: three steps of 333333 would give
    // 999999 and drift further with each frame.
    EXPECT_EQ(FrameDueMicros(3, 3), 1000000);
    // Multiplying the frame number by 1000000 first gives 10^12, which needs more than 32 bits
    // although the result fits.
    EXPECT_EQ(FrameDueMicros(1000000, 1000), 1000000000);
}
