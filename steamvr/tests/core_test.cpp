// The driver's portable core, natively: the pose conversion against the
// tracking driver's own QuaternionToEuler, inputs, haptics, and the files
// SteamVR reads (as the build made them) against the table of docs/steamvr.md.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "driver_core.h"
#include "pose.h"

using namespace aurx::steamvr;

namespace {

// The rotation of a unit quaternion applied to v.
void Rotate(const Quaternion& q, const double v[3], double out[3])
{
    // Takes a unit quaternion; with another length the matrix below would scale as well as turn.
    // For w = z = 0.7071 (90 degrees about Z) the entry m[1][0] is 2 * (0 + 0.5) = 1, so (1, 0, 0)
    // goes to (0, 1, 0).
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

// Sends q through the tracking driver's angles and back through the driver's EulerToQuaternion.
// The result may come back negated, since q and -q are one rotation, so callers compare it with
// SignedDistance or ExpectSameRotation and not part by part.
Quaternion RoundTrip(const Quaternion& q)
{
    const aurx::orbsense::EulerAngles a = aurx::orbsense::QuaternionToEuler(q.w, q.x, q.y, q.z);
    return EulerToQuaternion(a.Yaw, a.Pitch, a.Roll);
}

// Sums the four absolute differences once against b and once against -b and keeps the smaller sum.
// For a = (1, 0, 0, 0) and b = (-1, 0, 0, 0) the sums are 2 and 0, so the distance is 0, as it
// must be for two names of one rotation.
double SignedDistance(const Quaternion& a, const Quaternion& b)
{
    const double plus = std::fabs(a.w - b.w) + std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
    const double minus = std::fabs(a.w + b.w) + std::fabs(a.x + b.x) + std::fabs(a.y + b.y) + std::fabs(a.z + b.z);
    return std::min(plus, minus);
}

// Written apart from the driver's, as a reference.
Quaternion Product(const Quaternion& a, const Quaternion& b)
{
    // The Hamilton product: applied to a vector, the result turns by b first and by a second, so
    // the order of the arguments matters in the tests below.
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// A turn of the given degrees about X (0), Y (1) or, for another number, Z. A quaternion holds
// half the angle, hence the division by 360 and not 180: 90 degrees gives h = pi / 4 and w =
// 0.7071.
Quaternion Axis(double degrees, int axis)
{
    const double h = degrees * M_PI / 360.0;
    Quaternion q = {std::cos(h), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(h);
    return q;
}

}  // namespace

TEST(SteamVRPose, EulerToQuaternionInvertsQuaternionToEulerAwayFromThePoles)
{
    // A fixed seed, so a failure comes back with the same quaternions on the next run.
    std::mt19937_64 random(21);
    std::normal_distribution<double> normal;
    int checked = 0;
    double worst = 0.0;
    while (checked < 100000) {
        // Four independent normal values, once divided by their length, are spread evenly over all
        // rotations; uniform values would crowd towards the corners of a cube.
        Quaternion q = {normal(random), normal(random), normal(random), normal(random)};
        const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        q = {q.w / n, q.x / n, q.y / n, q.z / n};
        // This is the sine of the pitch when the rotation is built as Z * Y * X. A pure pitch of
        // 90 has w = y = 0.7071 and gives t = 1. Beyond 89 degrees yaw and roll lose precision, so
        // those draws are skipped without being counted and the loop still checks 100000
        // rotations.
        const double t = 2.0 * (q.w * q.y - q.x * q.z);
        if (std::fabs(t) > std::sin(89.0 * M_PI / 180.0))
            continue;
        worst = std::max(worst, SignedDistance(RoundTrip(q), q));
        ++checked;
    }
    EXPECT_LT(worst, 1e-9) << "largest |q' -/+ q|, summed over the four parts";
}

namespace {

// Compares what the two quaternions do to the three axes, which settles a rotation completely and
// does not depend on the sign of either. The fatal assertion leaves only this function, so a
// caller's loop goes on with its next case.
void ExpectSameRotation(const Quaternion& q, const Quaternion& back, double tolerance, const std::string& what)
{
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& v : axes) {
        double a[3], b[3];
        Rotate(q, v, a);
        Rotate(back, v, b);
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(a[k], b[k], tolerance) << what;
    }
}

}  // namespace

// Within a degree of +-90 pitch yaw and roll each come out with little
// precision, but together they still give the rotation. At exactly +-90 the
// angles keep only the pitch (both arc tangents see 0 / 0), so the
// quaternions that exist there are those of a pure pitch, unit or not.
TEST(SteamVRPose, AtThePolesTheRotationIsTheSame)
{
    std::mt19937_64 random(90);
    std::uniform_real_distribution<double> angle(-180.0, 180.0), near(89.0, 90.0);
    for (int i = 0; i < 20000; ++i) {
        // Odd i gives a pitch near +90, even i one near -90, so both poles get half of the cases.
        const double pitch = (i % 2 ? 1 : -1) * near(random);
        // Yaw about Z, pitch about Y, roll about X, multiplied in the order EulerToQuaternion is
        // expected to use; another order would describe a different rotation for the same angles.
        const Quaternion q = Product(Product(Axis(angle(random), 2), Axis(pitch, 1)), Axis(angle(random), 0));
        ExpectSameRotation(q, RoundTrip(q), 1e-6, "pitch " + std::to_string(pitch));
    }
    const double h = std::sqrt(0.5);
    // With x = z = 0 and |w| = |y| these are pitches of +90 or -90. The first two have length
    // 1.414 and the last 2.828, to cover input that is not of unit length.
    const Quaternion poles[] = {{1, 0, 1, 0}, {1, 0, -1, 0}, {h, 0, h, 0}, {h, 0, -h, 0}, {2, 0, 2, 0}};
    for (const Quaternion& p : poles) {
        const aurx::orbsense::EulerAngles a = aurx::orbsense::QuaternionToEuler(p.w, p.x, p.y, p.z);
        // Compared without tolerance. The term 2 * (w * y - x * z) is 2 for (1, 0, 1, 0) and 8 for
        // (2, 0, 2, 0), beyond what an arcsine takes, and the pitch must still be 90 to the last
        // bit.
        EXPECT_EQ(std::fabs(a.Pitch), 90.0);
        // Rotate needs a unit quaternion, so the expected side is normalised here; x and z are
        // zero and add nothing to the length.
        const double n = std::sqrt(p.w * p.w + p.y * p.y);
        ExpectSameRotation({p.w / n, 0, p.y / n, 0}, EulerToQuaternion(a.Yaw, a.Pitch, a.Roll), 1e-12,
                           "(" + std::to_string(p.w) + ", 0, " + std::to_string(p.y) + ", 0)");
    }
}

TEST(SteamVRPose, EachAngleTurnsAboutItsOwnAxis)
{
    struct Case {
        double yaw, pitch, roll;
        Quaternion q;
    } cases[] = {
        {0, 0, 0, {1, 0, 0, 0}},
        {90, 0, 0, {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}},  // Yaw about Z
        {0, 90, 0, {std::sqrt(0.5), 0, std::sqrt(0.5), 0}},  // Pitch about Y: the head's turn
        {0, 0, 90, {std::sqrt(0.5), std::sqrt(0.5), 0, 0}},  // Roll about X
        {180, 0, 0, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Quaternion q = EulerToQuaternion(c.yaw, c.pitch, c.roll);
        // The tolerance leaves room only for rounding: for a yaw of 180 the computed w is about
        // 6e-17 and not exactly 0.
        EXPECT_LT(SignedDistance(q, c.q), 1e-15) << c.yaw << " " << c.pitch << " " << c.roll;
    }
}

TEST(SteamVRPose, PresentPosePassesPositionsAndPlacesTheWorld)
{
    // The last argument is the standing height and the forward distance: 1.2 becomes the world's Y
    // offset, and 0.8 becomes -0.8 on Z. The position itself stays as given, since the offset
    // travels in a separate field.
    const ovr::DriverPose p = PresentPose(0.25, -0.5, 1.5, 10, 20, 30, {1.2, 0.8});
    EXPECT_TRUE(p.poseIsValid);
    EXPECT_TRUE(p.deviceIsConnected);
    EXPECT_EQ(p.result, ovr::TrackingRunningOK);
    EXPECT_EQ(p.vecPosition[0], 0.25);
    EXPECT_EQ(p.vecPosition[1], -0.5);
    EXPECT_EQ(p.vecPosition[2], 1.5);
    EXPECT_EQ(p.vecWorldFromDriverTranslation[0], 0.0);
    EXPECT_EQ(p.vecWorldFromDriverTranslation[1], 1.2);
    EXPECT_EQ(p.vecWorldFromDriverTranslation[2], -0.8) << "forward is -Z";
    EXPECT_EQ(p.qWorldFromDriverRotation.w, 1.0);
    EXPECT_EQ(p.qDriverFromHeadRotation.w, 1.0);
    // Exact equality holds because both sides should come from the same function with the same
    // angles.
    const Quaternion q = EulerToQuaternion(10, 20, 30);
    EXPECT_EQ(p.qRotation.w, q.w);
    EXPECT_EQ(p.qRotation.z, q.z);

    // Even an invalid pose must carry unit rotations: w = 1 is checked so that zeroed quaternions,
    // which are no rotation at all, do not pass.
    const ovr::DriverPose gone = DisconnectedPose({1.2, 0.8});
    EXPECT_FALSE(gone.poseIsValid);
    EXPECT_FALSE(gone.deviceIsConnected);
    EXPECT_EQ(gone.qRotation.w, 1.0);
    EXPECT_EQ(gone.qWorldFromDriverRotation.w, 1.0);
}

// A centre request turns each controller about SteamVR's up axis so that
// where it points is forward (-Z), whatever its nod and tilt.
TEST(SteamVRPose, TurnToForwardBringsWhereItPointsToForward)
{
    EXPECT_EQ(TurnToForward({1, 0, 0, 0}), 0);
    // The middle argument, Pitch, turns about Y, which is SteamVR's up axis; that is why it alone
    // sets the heading here.
    EXPECT_NEAR(TurnToForward(EulerToQuaternion(0, 30, 0)), -30, 1e-12);     // a turn alone: undone
    EXPECT_NEAR(TurnToForward(EulerToQuaternion(0, -150, 20)), 150, 1e-12);  // a nod changes no heading
    EXPECT_EQ(TurnToForward(EulerToQuaternion(0, 0, 90)), 0) << "pointing straight up: no heading to undo";
    std::mt19937 random(3);
    std::uniform_real_distribution<double> angle(-180, 180), nod(-80, 80);
    for (int i = 0; i < 200; ++i) {
        const Quaternion q = EulerToQuaternion(angle(random), angle(random), nod(random));
        // The turn stands on the left and so acts after q, about the fixed up axis. On the right
        // it would turn about the controller's own Y and change the height of its aim.
        const Quaternion turned = Product(Axis(TurnToForward(q), 1), q);
        const double forward[3] = {0, 0, -1};
        double before[3], after[3];
        Rotate(q, forward, before);
        Rotate(turned, forward, after);
        // Three conditions are needed together: x = 0 alone would also accept a controller
        // pointing straight backward, and the unchanged y shows that no tilt was added.
        ASSERT_NEAR(after[0], 0, 1e-9) << i;
        ASSERT_LT(after[2], 0) << i;
        ASSERT_NEAR(after[1], before[1], 1e-9) << "the turn is about the up axis alone";
    }
}

TEST(SteamVRPose, ControllerPoseTurnsTheRecordAndPutsTheOffsetInItsOwnFrame)
{
    ControllerData r = {};
    r.X = 0.1;
    r.Y = 0.2;
    r.Z = -0.3;
    r.Yaw = 10;
    r.Pitch = 40;
    r.Roll = -20;
    const ControllerOffset none = {{0, 0, 0}, 0, 0, 0};
    const ControllerOffset hand = {{0.01, -0.02, -0.05}, 0, 0, -30};
    const ovr::DriverPose plain = ControllerPose(r, {1.0, 0.0}, none, 0);
    const ovr::DriverPose same = PresentPose(r.X, r.Y, r.Z, r.Yaw, r.Pitch, r.Roll, {1.0, 0.0});
    // Compares the whole record byte by byte, so padding and the sign of a zero count too; both
    // functions have to fill the record in the same way.
    EXPECT_EQ(std::memcmp(&plain, &same, sizeof plain), 0) << "no offset and no turn: the pose as before";

    // The two corrections land in different fields: the 25 degree turn goes into qRotation, the
    // hand's offset into the driver-from-head translation and rotation.
    const ovr::DriverPose p = ControllerPose(r, {1.0, 0.0}, hand, 25);
    EXPECT_EQ(p.vecPosition[0], 0.1) << "a turn of the rotation leaves the position";
    EXPECT_EQ(p.vecDriverFromHeadTranslation[0], 0.01);
    EXPECT_EQ(p.vecDriverFromHeadTranslation[2], -0.05);
    const Quaternion local = {p.qDriverFromHeadRotation.w, p.qDriverFromHeadRotation.x, p.qDriverFromHeadRotation.y,
                              p.qDriverFromHeadRotation.z};
    EXPECT_LT(SignedDistance(local, Axis(-30, 0)), 1e-15) << "Roll, the nod, about X";
    const Quaternion q = {p.qRotation.w, p.qRotation.x, p.qRotation.y, p.qRotation.z};
    // The turn multiplies the record's rotation from the left, the same order as in the
    // TurnToForward test above.
    EXPECT_LT(SignedDistance(q, Product(Axis(25, 1), EulerToQuaternion(10, 40, -20))), 1e-15);

    // One bad angle is enough to make the pose invalid, while the controller still counts as
    // connected: a bad reading is not a lost device.
    r.Pitch = NAN;
    const ovr::DriverPose bad = ControllerPose(r, {1.0, 0.0}, hand, 25);
    EXPECT_FALSE(bad.poseIsValid);
    EXPECT_TRUE(bad.deviceIsConnected);
}

TEST(SteamVRPose, ANonFiniteValueMakesThePoseInvalidButConnected)
{
    const double bad[] = {NAN, INFINITY, -INFINITY};
    for (int field = 0; field < 6; ++field) {
        for (double b : bad) {
            double v[6] = {0, 0, 0, 0, 0, 0};
            v[field] = b;
            const ovr::DriverPose p = PresentPose(v[0], v[1], v[2], v[3], v[4], v[5], {1, 0});
            EXPECT_FALSE(p.poseIsValid) << field;
            EXPECT_TRUE(p.deviceIsConnected) << field;
            EXPECT_EQ(p.qRotation.w, 1.0);
            // One sum covers three values: a NaN or an infinity in one of them makes the sum
            // non-finite, and opposite infinities give NaN. So the bad input must not be copied
            // into the position.
            EXPECT_TRUE(std::isfinite(p.vecPosition[0] + p.vecPosition[1] + p.vecPosition[2]));
        }
    }
}

namespace {

// Finds a component's index in the generated table. An unknown name is reported as a failure and
// gives 0, which keeps the caller's array access in range while the test goes on.
int Row(const char* component)
{
    for (int i = 0; i < kInputCount; ++i)
        if (std::string(kInputRows[i].component) == component)
            return i;
    ADD_FAILURE() << component << " is not in the table";
    return 0;
}

}  // namespace

TEST(SteamVRInputs, EachButtonBitSetsItsComponentOnly)
{
    const struct {
        uint16_t bit;
        const char* component;
    } bits[] = {{1, "/input/grip/click"}, {2, "/input/joystick/click"},          {4, "/input/a/click"},
                {8, "/input/b/click"},    {16, "/input/application_menu/click"}, {32, "/input/system/click"}};
    for (const auto& b : bits) {
        ControllerData c = {};
        c.Buttons = b.bit;
        InputValues v = {};
        ReadInputs(c, &v);
        // Goes over the whole table and not just the one component, so a bit that also sets a
        // second button is caught. Trigger and axes are zero in the record and must stay zero.
        for (int i = 0; i < kInputCount; ++i)
            EXPECT_EQ(v.value[i], i == Row(b.component) ? 1.0f : 0.0f) << b.bit << " " << kInputRows[i].component;
    }
    ControllerData all = {};
    all.Buttons = 17;  // bits 1 and 16 together
    InputValues v = {};
    ReadInputs(all, &v);
    EXPECT_EQ(v.value[Row("/input/grip/click")], 1.0f);
    EXPECT_EQ(v.value[Row("/input/application_menu/click")], 1.0f);
}

TEST(SteamVRInputs, AxesAndTriggerPassThroughInRangeAndAreClampedOutside)
{
    // Trigger values are held to 0..1 and axes to -1..1. NaN becomes 0, and an infinity becomes
    // the end of the range on its side.
    const struct {
        float trigger, x, y;
        float wantTrigger, wantX, wantY;
    } cases[] = {
        {0.5f, -0.25f, 0.75f, 0.5f, -0.25f, 0.75f},
        {1.5f, -3.0f, 3.0f, 1.0f, -1.0f, 1.0f},
        {-0.5f, NAN, INFINITY, 0.0f, 0.0f, 1.0f},
        {NAN, -INFINITY, 0.0f, 0.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        ControllerData r = {};
        r.Trigger = c.trigger;
        r.AxisX = c.x;
        r.AxisY = c.y;
        // Fresh values for each case, since ReadInputs keeps the trigger's click state in them
        // from one call to the next.
        InputValues v = {};
        ReadInputs(r, &v);
        EXPECT_EQ(v.value[Row("/input/trigger/value")], c.wantTrigger) << c.trigger;
        EXPECT_EQ(v.value[Row("/input/joystick/x")], c.wantX) << c.x;
        EXPECT_EQ(v.value[Row("/input/joystick/y")], c.wantY) << c.y;
    }
}

TEST(SteamVRInputs, TriggerClickHasHysteresis)
{
    // press at kTriggerClickPress, release below kTriggerClickRelease
    const struct {
        // The value 0.7 appears twice on purpose: after the press at 0.75 it still counts as
        // clicked, after the release at 0.64 it does not. The limits themselves show that 0.75
        // presses and 0.65 still holds.
        float trigger;
        bool click;
    } steps[] = {{0.0f, false}, {0.74f, false}, {0.75f, true}, {0.7f, true},
                 {0.65f, true}, {0.64f, false}, {0.7f, false}, {1.0f, true}};
    // Kept outside the loop: the earlier click state in v is what decides the values between the
    // two limits.
    InputValues v = {};
    for (const auto& s : steps) {
        ControllerData r = {};
        r.Trigger = s.trigger;
        ReadInputs(r, &v);
        EXPECT_EQ(v.value[Row("/input/trigger/click")], s.click ? 1.0f : 0.0f) << s.trigger;
    }
}

TEST(SteamVRHaptics, AmplitudeBecomesARoundedSpeedAndDurationMicroseconds)
{
    // The speed is amplitude * 255, rounded and held to 0..255: 0.5 gives 127.5 and so 128, 0.002
    // gives 0.51 and so 1, 0.001 gives 0.255 and so 0.
    const struct {
        float amplitude;
        int speed;
    } speeds[] = {{0.0f, 0},  {1.0f, 255}, {0.5f, 128}, {0.002f, 1},    {0.001f, 0},
                  {-1.0f, 0}, {2.0f, 255}, {NAN, 0},    {INFINITY, 255}};
    for (const auto& s : speeds)
        EXPECT_EQ(HapticSpeed(s.amplitude), s.speed) << s.amplitude;
    EXPECT_EQ(HapticMicroseconds(0.25f), 250000);
    EXPECT_EQ(HapticMicroseconds(0.0f), 0);
    EXPECT_EQ(HapticMicroseconds(-1.0f), 0);
    EXPECT_EQ(HapticMicroseconds(NAN), 0);
    // A huge duration is capped at 10 seconds; 1e9 seconds would be 1e15 microseconds, too much
    // for 32 bits.
    EXPECT_EQ(HapticMicroseconds(1e9f), 10000000);
    // Zero and negative rates fall back to 500, and a rate that is too high is cut to 1000.
    EXPECT_EQ(PoseRate(0), 500);
    EXPECT_EQ(PoseRate(-3), 500);
    EXPECT_EQ(PoseRate(90), 90);
    EXPECT_EQ(PoseRate(100000), 1000);
}

// ---- The files SteamVR reads.

namespace {

nlohmann::json Parse(const std::string& path)
{
    std::ifstream in(path);
    // A non-fatal check, because gtest's fatal ones can only be used in functions returning void.
    EXPECT_TRUE(in.good()) << path;
    return nlohmann::json::parse(in);  // throws, and fails the test, on a damaged file
}

// The whole file as text. A file that cannot be opened gives an empty string, so the searches in
// it fail and name what they miss.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(SteamVRFiles, ManifestAndSettingsSayWhatTheDocsSay)
{
    const nlohmann::json manifest = Parse(AURX_STEAMVR_SOURCE "/driver.vrdrivermanifest");
    EXPECT_EQ(manifest["name"], "aurivex") << "the folder's name and driver_<name>.dll";
    EXPECT_EQ(manifest["alwaysActivate"], true) << "controllers beside another driver's headset";
    const nlohmann::json settings = Parse(AURX_STEAMVR_SOURCE "/resources/settings/default.vrsettings");
    const nlohmann::json& section = settings["driver_aurivex"];
    EXPECT_EQ(section["enableHmd"], false);
    EXPECT_EQ(section["poseRateHz"], 500);
    EXPECT_TRUE(section["standingHeight"].is_number());
    EXPECT_TRUE(section["forwardDistance"].is_number());

    const std::string page = Read(AURX_STEAMVR_PAGE);
    EXPECT_EQ(section["swapHands"], false);
    for (const char* key :
         {"enableHmd", "poseRateHz", "standingHeight", "forwardDistance", "windowWidth", "swapHands", "leftOffsetX",
          "leftOffsetY", "leftOffsetZ", "leftOffsetYaw", "leftOffsetPitch", "leftOffsetRoll", "rightOffsetX",
          "rightOffsetY", "rightOffsetZ", "rightOffsetYaw", "rightOffsetPitch", "rightOffsetRoll"}) {
        // The backticks are part of the search: without them leftOffsetY would be found inside
        // leftOffsetYaw and a missing entry would go unnoticed.
        EXPECT_NE(page.find(std::string("`") + key + "`"), std::string::npos) << key << " is not in docs/steamvr.md";
        EXPECT_TRUE(section.contains(key)) << key;
    }
}

TEST(SteamVRFiles, ProfileAndLegacyBindingsCoverEveryComponentOfTheTable)
{
    const nlohmann::json profile = Parse(AURX_STEAMVR_GENERATED "/aurivex_controller_profile.json");
    EXPECT_EQ(profile["jsonid"], "input_profile");
    EXPECT_EQ(profile["controller_type"], kControllerType);
    const nlohmann::json& sources = profile["input_source"];
    std::set<std::string> groups;
    for (int i = 0; i < kInputCount; ++i) {
        std::string c = kInputRows[i].component;
        // Cuts at the last slash: "/input/trigger/click" gives the group "/input/trigger" and the
        // leaf "click". Several components share a group, and the set keeps each group once.
        const std::string group = c.substr(0, c.rfind('/'));
        groups.insert(group);
        // Fatal, since operator[] on a const json object needs a key that exists.
        ASSERT_TRUE(sources.contains(group)) << group;
        const std::string leaf = c.substr(c.rfind('/') + 1);
        const std::string type = sources[group]["type"];
        // A leaf named "click" says nothing about the type, as triggers and joysticks have one as
        // well as buttons, so only "value", "x" and "y" are checked.
        if (leaf == "value")
            EXPECT_EQ(type, "trigger");
        else if (leaf == "x" || leaf == "y")
            EXPECT_EQ(type, "joystick");
    }
    EXPECT_EQ(sources["/output/haptic"]["type"], "vibration");
    // The exact count also catches an input source in the profile that the table does not have.
    EXPECT_EQ(sources.size(), groups.size() + 2) << "the groups, the haptic output and the pose";

    const nlohmann::json legacy = Parse(AURX_STEAMVR_GENERATED "/aurivex_controller_legacy.json");
    EXPECT_EQ(legacy["controller_type"], kControllerType);
    const nlohmann::json& legacySources = legacy["bindings"]["/actions/legacy"]["sources"];
    // With an empty list the loop below would pass without checking a single binding.
    EXPECT_FALSE(legacySources.empty());
    for (const auto& s : legacySources) {
        const std::string path = s["path"];
        ASSERT_EQ(path.rfind("/user/hand/", 0), 0u) << path;
        // Drops the hand: "/user/hand/left/input/grip" becomes "/input/grip". A path without
        // "/input/" makes substr throw, which fails the test too.
        const std::string group = path.substr(path.find("/input/"));
        EXPECT_TRUE(groups.count(group)) << path;
    }
}

TEST(SteamVRFiles, TheDocsTableIsTheDriversTable)
{
    // Rows "| `Buttons 1` | `/input/grip/click` | ..." in the SteamVR section.
    const std::string page = Read(AURX_STEAMVR_PAGE);
    const nlohmann::json table = Parse(AURX_STEAMVR_SOURCE "/inputs.json");
    // Compares inputs.json with the table compiled into the driver, so a generated header that
    // lags behind the json shows up here.
    ASSERT_EQ(static_cast<int>(table["inputs"].size()), kInputCount);
    for (const auto& row : table["inputs"]) {
        const std::string line =
            "| `" + row["from"].get<std::string>() + "` | `" + row["component"].get<std::string>() + "` |";
        EXPECT_NE(page.find(line), std::string::npos) << line << " is not in docs/steamvr.md";
    }
}
