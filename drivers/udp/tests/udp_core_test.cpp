// The portable parts of Udp: the pose mapping, the datagram rule and the
// registry values' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "datagram.h"
#include "opentrack_pose.h"
#include "udp_settings.h"

using namespace aurx;
using namespace aurx::udp;

namespace {

HMDData Mapped(double tx, double ty, double tz, double yaw, double pitch, double roll)
{
    const double pose[6] = {tx, ty, tz, yaw, pitch, roll};
    HMDData h;
    std::memset(&h, 0xAB, sizeof h);
    opentrack::ToHmd(pose, &h);
    return h;
}

}  // namespace

// Each opentrack axis lands on one Aurivex axis with the sign that keeps the
// physical direction: X right, Y up, Z back; Pitch a turn to the left, Roll
// a nod up, Yaw a tilt to the left.
TEST(OpentrackPose, EachAxisMapsToOneAxisWithItsDirection)
{
    struct Case {
        const char* what;
        double in[6];
        HMDData out;
    } cases[] = {
        {"rest", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"head 10 cm to the left", {10, 0, 0, 0, 0, 0}, {-0.1, 0, 0, 0, 0, 0}},
        {"head 5 cm up", {0, 5, 0, 0, 0, 0}, {0, 0.05, 0, 0, 0, 0}},
        {"head 20 cm back", {0, 0, 20, 0, 0, 0}, {0, 0, 0.2, 0, 0, 0}},
        {"turned 30 right", {0, 0, 0, 30, 0, 0}, {0, 0, 0, 0, -30, 0}},
        {"turned 30 left", {0, 0, 0, -30, 0, 0}, {0, 0, 0, 0, 30, 0}},
        {"nod 15 up", {0, 0, 0, 0, 15, 0}, {0, 0, 0, 0, 0, 15}},
        {"tilt 12 left", {0, 0, 0, 0, 0, 12}, {0, 0, 0, 12, 0, 0}},
        {"all at once", {1, 2, 3, 4, 5, 6}, {-0.01, 0.02, 0.03, 6, -4, 5}},
        {"180 stays", {0, 0, 0, -180, 180, -180}, {0, 0, 0, -180, 180, 180}},
    };
    for (const auto& c : cases) {
        HMDData h = Mapped(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
        EXPECT_DOUBLE_EQ(h.X, c.out.X) << c.what;
        EXPECT_DOUBLE_EQ(h.Y, c.out.Y) << c.what;
        EXPECT_DOUBLE_EQ(h.Z, c.out.Z) << c.what;
        EXPECT_EQ(h.Yaw, c.out.Yaw) << c.what;
        EXPECT_EQ(h.Pitch, c.out.Pitch) << c.what;
        EXPECT_EQ(h.Roll, c.out.Roll) << c.what;
        // A negated axis at rest reads +0, not -0.
        EXPECT_FALSE(c.out.X == 0 && std::signbit(h.X)) << c.what;
        EXPECT_FALSE(c.out.Pitch == 0 && std::signbit(h.Pitch)) << c.what;
    }
}

// A full wrap, not one correction of 360.
TEST(OpentrackPose, AnglesAreWrappedIntoTheRangeHoweverFarOut)
{
    const struct {
        double in, out;
    } cases[] = {{190, -170},       {-190, 170}, {540, 180}, {-540, -180},    {720.5, 0.5},
                 {-3600 - 45, -45}, {1e6, -80},  {1e300, 0}, {179.75, 179.75}};
    for (const auto& c : cases) {
        HMDData h = Mapped(0, 0, 0, 0, c.in, 0);
        EXPECT_EQ(h.Roll, c.out) << c.in;
        EXPECT_GE(h.Roll, -180.0);
        EXPECT_LE(h.Roll, 180.0);
    }
}

// FromHmd undoes ToHmd: angles to the last bit, positions to rounding.
TEST(OpentrackPose, FromHmdIsTheInverse)
{
    const HMDData poses[] = {{0.12, -0.34, 0.56, 10.25, -20.5, 30.125}, {-1, 1, -1, 180, -180, -179.999}, {}};
    for (const HMDData& h : poses) {
        double pose[6];
        opentrack::FromHmd(h, pose);
        HMDData back;
        opentrack::ToHmd(pose, &back);
        EXPECT_EQ(back.Yaw, h.Yaw);
        EXPECT_EQ(back.Pitch, h.Pitch);
        EXPECT_EQ(back.Roll, h.Roll);
        EXPECT_DOUBLE_EQ(back.X, h.X);
        EXPECT_DOUBLE_EQ(back.Y, h.Y);
        EXPECT_DOUBLE_EQ(back.Z, h.Z);
    }
}

TEST(Datagram, OnlySixFiniteDoublesCount)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double good[6] = {1, 2, 3, 4, 5, 6};
    double pose[6] = {};
    EXPECT_EQ(ParseDatagram(good, 48, pose), DatagramVerdict::Accepted);
    EXPECT_EQ(std::memcmp(pose, good, 48), 0);

    unsigned char big[64] = {};
    for (size_t size : {0, 1, 40, 47, 49, 56, 64})
        EXPECT_EQ(ParseDatagram(big, size, pose), DatagramVerdict::WrongSize) << size;
    for (int i = 0; i < 6; ++i)
        for (double bad : {inf, -inf, nan}) {
            double d[6] = {1, 2, 3, 4, 5, 6};
            d[i] = bad;
            double untouched[6] = {7, 7, 7, 7, 7, 7};
            EXPECT_EQ(ParseDatagram(d, 48, untouched), DatagramVerdict::NotFinite) << i;
            EXPECT_EQ(untouched[0], 7.0);
        }
    unsigned char bytes[48];
    MakeDatagram(good, bytes);
    EXPECT_EQ(std::memcmp(bytes, good, 48), 0);
}

TEST(Settings, PortValue)
{
    const struct {
        long status;
        uint32_t type, size, value;
        SettingsStatus verdict;
        uint16_t port;
    } cases[] = {
        {2, 0, 0, 0, SettingsStatus::Ok, 4242},  // missing: the default
        {0, 4, 4, 5555, SettingsStatus::Ok, 5555},
        {0, 4, 4, 1, SettingsStatus::Ok, 1},
        {0, 4, 4, 65535, SettingsStatus::Ok, 65535},
        {0, 4, 4, 0, SettingsStatus::PortOutOfRange, 0},
        {0, 4, 4, 65536, SettingsStatus::PortOutOfRange, 0},
        {0, 1, 10, 0, SettingsStatus::PortNotDword, 0},     // "4242" as text
        {0, 11, 8, 4242, SettingsStatus::PortNotDword, 0},  // REG_QWORD
        {0, 4, 2, 4242, SettingsStatus::PortNotDword, 0},   // short data
        {5, 0, 0, 0, SettingsStatus::PortNotDword, 0},      // unreadable
    };
    for (const auto& c : cases) {
        uint16_t port = 0;
        EXPECT_EQ(DecidePort(c.status, c.type, c.size, c.value, &port), c.verdict) << c.value;
        if (c.verdict == SettingsStatus::Ok)
            EXPECT_EQ(port, c.port);
    }
}

TEST(Settings, AddressValue)
{
    uint32_t a = 0;
    EXPECT_EQ(DecideAddress(2, nullptr, &a), SettingsStatus::Ok);
    EXPECT_EQ(a, 0x7F000001u);
    EXPECT_EQ(DecideAddress(13, nullptr, &a), SettingsStatus::AddressUnreadable);
    EXPECT_EQ(DecideAddress(0, "0.0.0.0", &a), SettingsStatus::Ok);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(DecideAddress(0, "localhost", &a), SettingsStatus::AddressNotIPv4);

    const struct {
        const char* text;
        bool ok;
        uint32_t address;
    } cases[] = {
        // clang-format off
        {"127.0.0.1", true, 0x7F000001}, {"192.168.1.20", true, 0xC0A80114}, {"255.255.255.255", true, 0xFFFFFFFF},
        {"10.0.0.0", true, 0x0A000000},  {"", false, 0},                     {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},         {"256.1.1.1", false, 0},            {"1.2.3.04", false, 0},
        {"01.2.3.4", false, 0},          {" 1.2.3.4", false, 0},             {"1.2.3.4 ", false, 0},
        {"1..3.4", false, 0},            {"-1.2.3.4", false, 0},             {"1.2.3.4444", false, 0},
        {"::1", false, 0},               {"1.2.3.x", false, 0},              {"0001.2.3.4", false, 0},
        // clang-format on
    };
    for (const auto& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(ParseIPv4(c.text, &address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
            EXPECT_EQ(FormatIPv4(address), c.text);
        }
    }
}

TEST(Settings, NamesAreSessionLocalAndPerEndpoint)
{
    Settings s;
    EXPECT_EQ(BlockName(s), "Local\\Aurivex.Udp.127.0.0.1.4242");
    s.Port = 5000;
    s.Address = 0;
    EXPECT_EQ(ReceiverMutexName(s), "Local\\Aurivex.Udp.0.0.0.0.5000.Receiver");
}
