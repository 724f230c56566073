// The mapping between opentrack's pose and Aurivex's HMD record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "opentrack_pose.h"

using namespace aurx;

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
