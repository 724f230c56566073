// The conversions from the service's samples: angles, re-basing, scale,
// and the inputs read from a controller state record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "direct_report.h"
#include "pose.h"

using namespace aurx::orbsense;

namespace {

const double kPi = 3.141592653589793;

// The same through the converted form, as ReadHMD and ReadControllers do.
HMDData ConvertedReport(const DevicePose& pose, const DevicePose& first)
{
    // Each sample is converted on its own and only the angles are combined afterwards. The first
    // sample's position is not used: positions are scaled but not re-based.
    const ConvertedPose base = ConvertPose(first), c = ConvertPose(pose);
    HMDData r;
    r.X = c.position[0];
    r.Y = c.position[1];
    r.Z = c.position[2];
    ReportAngles(c.angles, base.angles, &r);
    return r;
}

// Takes the quaternion first, w leading, and then the position, although DevicePose stores the
// position first.
DevicePose Raw(float w, float x, float y, float z, float px = 0, float py = 0, float pz = 0)
{
    return DevicePose{{px, py, pz}, {w, x, y, z}};
}

// Accepts -0.0 as zero and rejects NaN, since NaN equals nothing.
bool IsZeroAngles(const HMDData& r)
{
    return r.Yaw == 0.0 && r.Pitch == 0.0 && r.Roll == 0.0;
}

// Expected angles in degrees. The quaternions hold half angles: cos and sin of pi/12 stand for 30
// degrees of yaw, those of pi/8 for 45 degrees of roll.
TEST(OrbsenseQuaternionToEuler, KnownOrientations)
{
    struct Case {
        double w, x, y, z;
        double yaw, pitch, roll;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},  // not a rotation, still converted
        {0, 0, 0, 1, 180, 0, 0},
        {1, 0, 1, 0, 180, 90, 180},  // t = 2: clamped, not NaN
        {1, 0, -1, 0, 180, -90, 180},
        {std::cos(kPi / 12), 0, 0, std::sin(kPi / 12), 30, 0, 0},
        {std::cos(kPi / 8), std::sin(kPi / 8), 0, 0, 0, 0, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "," << c.x << "," << c.y << "," << c.z);
        EulerAngles a = QuaternionToEuler(c.w, c.x, c.y, c.z);
        EXPECT_NEAR(a.Yaw, c.yaw, 1e-9);
        EXPECT_NEAR(a.Pitch, c.pitch, 1e-9);
        EXPECT_NEAR(a.Roll, c.roll, 1e-9);
        // Reported against the identity and against itself, converted once
        // or on every read alike.
        const DevicePose pose = Raw(float(c.w), float(c.x), float(c.y), float(c.z), 150.0f, -50.0f, 1.0f);
        // Narrowed to float as a device sample would be. The identity as first sample leaves the
        // angles as they are, while the pose itself makes each difference zero.
        for (const DevicePose& first : {Raw(1, 0, 0, 0), pose}) {
            const HMDData direct = DirectReport(pose, first), converted = ConvertedReport(pose, first);
            EXPECT_TRUE(SamePose(direct, converted)) << PoseText(direct) << " against " << PoseText(converted);
        }
        // Holds for the clamped and the all-zero quaternion too, because equal finite angles are
        // subtracted.
        EXPECT_TRUE(IsZeroAngles(ConvertedReport(pose, pose))) << "the first reading is zero";
    }
    // For w = 1, y = 1 the sine term is 2 and is clamped to 1, so the pitch must be 90 without any
    // rounding error; the table above would let a small one pass.
    EXPECT_EQ(QuaternionToEuler(1, 0, 1, 0).Pitch, 90.0) << "exactly";
    EXPECT_EQ(QuaternionToEuler(1, 0, -1, 0).Pitch, -90.0);
    EXPECT_TRUE(std::isnan(QuaternionToEuler(NAN, 0, 0, 0).Yaw)) << "non-finite passes through";
}

// 170 - (-20) = 190 lies past the range, and one turn back gives -170. Both 180 and -180 count as
// inside the range and stay as they are.
TEST(OrbsenseWrapAngle, OneCorrectionTowardsTheRange)
{
    struct Case {
        double angle, base, expected;
    } cases[] = {
        {170, -20, -170}, {-170, 20, 170}, {180, -180, 0}, {180, 0, 180}, {-180, 0, -180}, {10, 30, -20}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapAngle(c.angle, c.base), c.expected) << c.angle << " - " << c.base;
    // Single precision: the result is a float, whatever the inputs carried.
    EXPECT_EQ(WrapAngle(0.1, 0), static_cast<double>(0.1f));
    // The inputs must be narrowed before the subtraction: 1.0 + 1e-12 becomes 1.0f and the
    // difference is 0. Subtracting in double first would leave about 1e-12, which a float can
    // still hold.
    EXPECT_EQ(WrapAngle(1.0 + 1e-12, 1.0), 0.0);
}

// The converted read path against the direct one, for many samples and
// first samples: unit and non-unit quaternions, the clamp at |t| >= 1 and
// its neighbours, exact halves and quarter turns, signed zeros, infinities,
// NaN, tiny and huge values, and any float as a position.
TEST(OrbsenseConvertedPose, ReportsBitForBitWhatTheDirectConversionGives)
{
    // A fixed seed, so a failing sample number can be reproduced with the same standard library.
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), wide(-4.0f, 4.0f);
    const float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kSpecial[] = {0.0f, -0.0f,  1.0f,   -1.0f, 0.5f, -0.5f, 0.70710678f, -0.70710678f,
                              2.0f, 1e-30f, 1e-45f, 1e30f, kInf, -kInf, kNaN};
    // One float of a chosen kind: 0 within one, 1 within four, 2 from the special list, anything
    // else a random bit pattern.
    auto component = [&](int kind) -> float {
        switch (kind) {
        case 0:
            return unit(random);
        case 1:
            return wide(random);
        case 2:
            return kSpecial[random() % (sizeof kSpecial / sizeof kSpecial[0])];
        default: {  // any bit pattern
            const uint32_t bits = static_cast<uint32_t>(random());
            float f;
            // Copies the bits unchanged, so NaN, infinities and denormals can come up as well.
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        }
    };
    auto sample = [&] {
        // Kinds 0 to 2 are unit quaternions, 3 sits at the clamp, and 4 to 7 fill the quaternion
        // with component kinds 0 to 3. Only kind 7 has arbitrary bits in the position too; the
        // others stay within 400 cm.
        const int kind = static_cast<int>(random() % 8);
        DevicePose p;
        for (float& v : p.position)
            v = kind == 7 ? component(3) : wide(random) * 100.0f;
        if (kind < 3) {  // a unit quaternion
            float n = 0;
            for (float& v : p.orientation) {
                v = unit(random);
                n += v * v;
            }
            for (float& v : p.orientation)
                v /= std::sqrt(n);
        } else if (kind == 3) {  // near the clamp: t = 2(wy - xz) close to +-1
            // Makes |w * y| one half, so 2wy is close to 1 or -1: w = 0.8 gives y = 0.625 or
            // -0.625.
            const float w = unit(random), y = std::copysign(0.5f / std::fabs(w), unit(random));
            p.orientation[0] = w;
            p.orientation[1] = component(2) * 1e-4f;
            // Moves y by a single float step up or down, so that t can fall on either side of the
            // clamp.
            p.orientation[2] = std::nextafter(y, component(0) > 0 ? 10.0f : -10.0f);
            p.orientation[3] = unit(random);
        } else {
            for (float& v : p.orientation)
                v = component(kind - 4);
        }
        return p;
    };
    for (int i = 0; i < 200000; ++i) {
        const DevicePose first = sample(), pose = sample();
        const HMDData direct = DirectReport(pose, first), converted = ConvertedReport(pose, first);
        // Compared as bytes, so a different sign of zero or a different NaN counts as a mismatch,
        // which a comparison with == would miss or misjudge.
        ASSERT_TRUE(SamePose(direct, converted))
            << "sample " << i << ": " << PoseText(direct) << " against " << PoseText(converted);
        // The first report of a device, where the sample is its own base.
        ASSERT_TRUE(SamePose(DirectReport(first, first), ConvertedReport(first, first)));
    }
}

TEST(OrbsenseScalePosition, CentimetresToMetresInSinglePrecision)
{
    EXPECT_EQ(ScalePosition(150.0f), 1.5);
    EXPECT_EQ(ScalePosition(-50.0f), -0.5);
    // Shows that the product is rounded to float before it is widened: in double it would be 0.01.
    EXPECT_EQ(ScalePosition(1.0f), 0.009999999776482582);
    EXPECT_EQ(ScalePosition(0.0f), 0.0);
}

// A state record with the given 32-bit states set.
struct Record {
    // Longer than the part that is read, so a test can also write a 32-bit value across the
    // trigger byte and the three bytes after it.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kStateRecordEnd + 100, 0);
    // Returns the record itself so that calls can be chained. On a temporary the reference lasts
    // only to the end of the full expression, so the record must be copied or read within it.
    Record& Set(int offset, int32_t value)
    {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return *this;
    }
    Record& Trigger(unsigned char value)
    {
        bytes[kStateTrigger] = value;
        return *this;
    }
};

// Only the value 1 counts as pressed; 2, 3 and -1 do not. Each record is read as both controllers:
// 876 gives 16 on the first and 1 on the second, 880 the reverse, and the axes are the same for
// both.
TEST(OrbsenseReadControllerInput, ButtonsAxesAndSwap)
{
    struct Case {
        const char* name;
        Record record;
        uint32_t buttons1, buttons2;
        float axisX, axisY;
    } cases[] = {
        {"nothing", Record(), 0, 0, 0, 0},
        {"880 only", Record().Set(880, 1), 1, 16, 0, 0},
        {"876 only", Record().Set(876, 1), 16, 1, 0, 0},
        {"888 and 884", Record().Set(888, 1).Set(884, 1), 34, 34, 0, 0},
        {"all four", Record().Set(876, 1).Set(880, 1).Set(884, 1).Set(888, 1), 51, 51, 0, 0},
        {"value 2 and 3 are not pressed", Record().Set(876, 2).Set(880, 3).Set(872, 2).Set(864, -1), 0, 0, 0, 0},
        {"right", Record().Set(872, 1), 0, 0, 1, 0},
        {"left", Record().Set(860, 1), 0, 0, -1, 0},
        {"left wins over right", Record().Set(872, 1).Set(860, 1), 0, 0, -1, 0},
        {"down", Record().Set(868, 1), 0, 0, 0, -1},
        {"up wins over down", Record().Set(868, 1).Set(864, 1), 0, 0, 0, 1},
        {"neighbours untouched", Record().Set(856, 1).Set(892, 1).Set(896, 1), 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int controller : {1, 2}) {
            ControllerInput in = ReadControllerInput(c.record.bytes.data(), controller);
            EXPECT_EQ(in.Buttons, controller == 1 ? c.buttons1 : c.buttons2) << "controller " << controller;
            EXPECT_EQ(in.AxisX, c.axisX);
            EXPECT_EQ(in.AxisY, c.axisY);
            // No record in the table sets the trigger byte, so button and axis states must not
            // leak into it.
            EXPECT_EQ(in.Trigger, 0.0f);
        }
    }
}

TEST(OrbsenseReadControllerInput, TriggerFromTheByteAt900)
{
    EXPECT_EQ(ReadControllerInput(Record().Trigger(0).bytes.data(), 1).Trigger, 0.0f);
    EXPECT_EQ(ReadControllerInput(Record().Trigger(128).bytes.data(), 1).Trigger,
              static_cast<float>(128 * 0.003921568627451));
    // 255 * 0.003921568627451 is a tiny bit over 1 in double precision.
    EXPECT_EQ(ReadControllerInput(Record().Trigger(255).bytes.data(), 2).Trigger, 1.0f) << "clamped to exactly 1";
    // Only the byte counts: the bytes after it do not.
    Record r;
    // In little-endian order the lowest byte, 0x01, lands at 900 and the three 0x7F bytes behind
    // it. Reading more than one byte would give a huge value.
    r.Set(900, 0x7F7F7F01);
    EXPECT_EQ(ReadControllerInput(r.bytes.data(), 1).Trigger, static_cast<float>(0.003921568627451));
}

// PSM_GetController can return null for a controller, and the reader must turn that into released
// buttons, centred axes and a zero trigger.
TEST(OrbsenseReadControllerInput, NoRecordYetGivesZero)
{
    ControllerInput in = ReadControllerInput(nullptr, 1);
    EXPECT_EQ(in.Buttons, 0u);
    EXPECT_EQ(in.Trigger, 0.0f);
    EXPECT_EQ(in.AxisX, 0.0f);
    EXPECT_EQ(in.AxisY, 0.0f);
}

}  // namespace
