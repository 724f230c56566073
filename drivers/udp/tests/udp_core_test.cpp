// The portable parts of Udp: the datagram formats and their table, the
// registry values' rules, and the verdict on a receiver's status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "datagram.h"
#include "opentrack_pose.h"
#include "receiver_diagnosis.h"
#include "udp_settings.h"

using namespace aurx;
using namespace aurx::udp;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a whole FreePIE datagram from a flags byte and the leading floats. Floats not given stay
// 0, so {1.0f} means 1 followed by eleven zeros. At most twelve values may be passed: the copy has
// no bound of its own and would run past v.
struct FreePie {
    unsigned char bytes[kFreePieBytes];
    FreePie(std::uint8_t flags, std::initializer_list<float> values, std::uint8_t device = 0)
    {
        float v[12] = {};
        std::copy(values.begin(), values.end(), v);
        MakeFreePieDatagram(device, flags, v, bytes);
    }
};

}  // namespace

TEST(Datagram, OpentrackTakesOnlySixFiniteDoubles)
{
    const double good[6] = {1, 2, 3, 4, 5, 6};
    double pose[6] = {};
    const ParsedDatagram d = ParseDatagram(good, 48, pose);
    EXPECT_EQ(d.verdict, DatagramVerdict::Accepted);
    EXPECT_EQ(d.format, DatagramFormat::Opentrack);
    // Comparing bytes rather than values shows that the six doubles pass through unchanged and in
    // order, with no unit conversion for this format.
    EXPECT_EQ(std::memcmp(pose, good, 48), 0);

    // One bad field at a time, with the other five finite, so a check that skipped a single
    // position would be caught.
    for (int i = 0; i < 6; ++i)
        for (double bad : {kInf, -kInf, kNaN}) {
            double d6[6] = {1, 2, 3, 4, 5, 6};
            d6[i] = bad;
            // The 7 occurs nowhere in the input, so finding it afterwards shows that a rejected
            // datagram left the caller's pose alone.
            double untouched[6] = {7, 7, 7, 7, 7, 7};
            const ParsedDatagram r = ParseDatagram(d6, 48, untouched);
            EXPECT_EQ(r.verdict, DatagramVerdict::NotFinite) << i;
            // A rejected datagram still names its format, because the size alone has settled that.
            EXPECT_EQ(r.format, DatagramFormat::Opentrack) << i;
            EXPECT_EQ(untouched[0], 7.0);
        }
    unsigned char bytes[48];
    MakeDatagram(good, bytes);
    EXPECT_EQ(std::memcmp(bytes, good, 48), 0);
}

// Any size but 48 and 50 is neither format, whatever the bytes hold (a
// FreePIE datagram with the orientation flag, cut or padded, among them).
TEST(Datagram, EveryOtherSizeIsRejected)
{
    // The header has the orientation flag and the remaining bytes are zero, so only the size can
    // be the reason for a rejection. The buffer is as long as the largest size tried, which keeps
    // every parse inside it.
    unsigned char bytes[2000] = {0, kFreePieOrientation};
    double pose[6] = {7, 7, 7, 7, 7, 7};
    // 47, 49 and 51 are the direct neighbours of the two valid sizes; 14 is a header with just
    // three floats, 2 + 3 * 4.
    for (size_t size : {0, 1, 2, 14, 40, 47, 49, 51, 52, 56, 64, 2000}) {
        const ParsedDatagram r = ParseDatagram(bytes, size, pose);
        EXPECT_EQ(r.verdict, DatagramVerdict::WrongSize) << size;
        EXPECT_EQ(r.format, DatagramFormat::None) << size;
    }
    // One pose serves all the sizes, so this single check after the loop covers a write by any of
    // them.
    EXPECT_EQ(pose[0], 7.0);
}

// The flags decide where the orientation is: floats 0-2 alone, 9-11 after
// the raw values, none without the orientation flag. Bits 2-7 and the device
// byte change nothing. Radians become degrees; the position is 0.
TEST(Datagram, FreePieTakesTheOrientationItsFlagsName)
{
    // All three are exact in binary, so widening them from float to double adds no rounding to the
    // expected degrees.
    const float a = 0.5f, b = -0.25f, c = 3.0f;  // radians
    const double deg = 180.0 / 3.14159265358979323846;
    // The values are placed to expose a wrong offset. With both flags, floats 0-2 hold 9.81, 0.1
    // and -0.2, which would give other angles than a, b and c. With the raw flag alone, a, b and c
    // sit where an orientation-only datagram has them, yet must not be taken.
    const struct {
        const char* what;
        FreePie datagram;
        DatagramVerdict verdict;
    } cases[] = {
        {"orientation only", FreePie(kFreePieOrientation, {a, b, c}), DatagramVerdict::Accepted},
        {"raw and orientation",
         FreePie(kFreePieRaw | kFreePieOrientation, {9.81f, 0.1f, -0.2f, 1, 2, 3, 40, 50, 60, a, b, c}),
         DatagramVerdict::Accepted},
        {"other bits set", FreePie(0xFC | kFreePieOrientation, {a, b, c}), DatagramVerdict::Accepted},
        {"another device", FreePie(kFreePieOrientation, {a, b, c}, 3), DatagramVerdict::Accepted},
        {"raw only", FreePie(kFreePieRaw, {a, b, c}), DatagramVerdict::NoOrientation},
        {"no flags", FreePie(0, {a, b, c}), DatagramVerdict::NoOrientation},
        {"only bits that are not read", FreePie(0xFC, {a, b, c}), DatagramVerdict::NoOrientation},
    };
    for (const auto& k : cases) {
        double pose[6] = {7, 7, 7, 7, 7, 7};
        const ParsedDatagram r = ParseDatagram(k.datagram.bytes, kFreePieBytes, pose);
        EXPECT_EQ(r.verdict, k.verdict) << k.what;
        EXPECT_EQ(r.format, DatagramFormat::FreePie) << k.what;
        if (k.verdict != DatagramVerdict::Accepted) {
            EXPECT_EQ(pose[0], 7.0) << k.what;
            continue;
        }
        // The bytes must match exactly, so the parser has to convert in double with the same
        // factor: 0.5 becomes about 28.648 degrees. The zeros also show that the position is
        // written, replacing the 7s, and not just skipped.
        const double expected[6] = {0, 0, 0, a * deg, b * deg, c * deg};
        EXPECT_EQ(std::memcmp(pose, expected, sizeof pose), 0)
            << k.what << ": " << pose[3] << " " << pose[4] << " " << pose[5];
    }
}

// Only the three values that become the pose must be finite: a raw sensor
// value that is not (an uncalibrated magnetometer) does not drop the pose.
TEST(Datagram, FreePieRejectsANonFiniteOrientation)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan}) {
        for (int i = 0; i < 3; ++i) {
            float alone[3] = {0.1f, 0.2f, 0.3f};
            alone[i] = bad;
            double pose[6] = {7, 7, 7, 7, 7, 7};
            FreePie d(kFreePieOrientation, {alone[0], alone[1], alone[2]});
            EXPECT_EQ(ParseDatagram(d.bytes, kFreePieBytes, pose).verdict, DatagramVerdict::NotFinite) << i;
            // Looks at element 3 because the angles land in elements 3-5 of the pose.
            EXPECT_EQ(pose[3], 7.0);
            // The same bad angle now sits in floats 9-11 behind nine finite values, so the
            // finiteness check has to follow the flags as the reading does.
            FreePie both(kFreePieRaw | kFreePieOrientation, {1, 2, 3, 4, 5, 6, 7, 8, 9, alone[0], alone[1], alone[2]});
            EXPECT_EQ(ParseDatagram(both.bytes, kFreePieBytes, pose).verdict, DatagramVerdict::NotFinite) << i;
        }
        // In a raw value, or in floats 3-11 of an orientation-only datagram.
        double pose[6];
        // Bad values in the first and the last raw float; the last one, float 8, directly precedes
        // the orientation.
        FreePie rawBad(kFreePieRaw | kFreePieOrientation, {bad, 0, 0, 0, 0, 0, 0, 0, bad, 0.1f, 0.2f, 0.3f});
        EXPECT_EQ(ParseDatagram(rawBad.bytes, kFreePieBytes, pose).verdict, DatagramVerdict::Accepted);
        FreePie tailBad(kFreePieOrientation, {0.1f, 0.2f, 0.3f, bad, bad, bad, bad, bad, bad, bad, bad, bad});
        EXPECT_EQ(ParseDatagram(tailBad.bytes, kFreePieBytes, pose).verdict, DatagramVerdict::Accepted);
    }
    // The largest finite floats stay finite in degrees, and the mapping
    // brings them into range.
    const float big = std::numeric_limits<float>::max();
    double pose[6];
    // About 3.4e38 radians is 1.9e40 degrees, too large for a float but far inside the range of a
    // double, so a conversion done in float would overflow to infinity.
    FreePie d(kFreePieOrientation, {big, -big, big});
    ASSERT_EQ(ParseDatagram(d.bytes, kFreePieBytes, pose).verdict, DatagramVerdict::Accepted);
    HMDData h;
    opentrack::ToHmd(pose, &h);
    // A NaN would fail both comparisons, so this also shows that the mapping yields real numbers.
    for (double v : {h.Yaw, h.Pitch, h.Roll}) {
        EXPECT_GE(v, -180.0);
        EXPECT_LE(v, 180.0);
    }
}

// The byte layout as the senders write it: packed, little-endian floats
// from byte 2.
TEST(Datagram, FreePieLayoutIsPacked)
{
    FreePie d(kFreePieOrientation, {1.0f}, 5);
    EXPECT_EQ(d.bytes[0], 5);
    EXPECT_EQ(d.bytes[1], kFreePieOrientation);
    // 1.0f is 0x3F800000, stored lowest byte first. Finding it at byte 2 rules out padding that
    // would align the floats to byte 4.
    const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::memcmp(d.bytes + 2, one, 4), 0);
    EXPECT_EQ(sizeof d.bytes, 50u);
}

TEST(Settings, PortValue)
{
    // Status, type and size are what a registry query returns: status 0 is success, type 4 is
    // REG_DWORD. Only a missing value (status 2) gives the default; any other failure or a wrong
    // type or size is an error. The port column counts only in the Ok rows.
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
    // The text is null when the query failed, so the status has to be judged before the text is
    // touched.
    EXPECT_EQ(DecideAddress(2, nullptr, &a), SettingsStatus::Ok);
    EXPECT_EQ(a, 0x7F000001u);
    EXPECT_EQ(DecideAddress(13, nullptr, &a), SettingsStatus::AddressUnreadable);
    EXPECT_EQ(DecideAddress(0, "0.0.0.0", &a), SettingsStatus::Ok);
    EXPECT_EQ(a, 0u);
    // Host names are not resolved, not even this one.
    EXPECT_EQ(DecideAddress(0, "localhost", &a), SettingsStatus::AddressNotIPv4);

    // Exactly four decimal octets of 0-255, with nothing before, between or after them but the
    // dots. A lone 0 is valid, but a leading zero is refused even where the value would fit, as in
    // 1.2.3.04.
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
            // Formatting gives back the very text that was parsed. This can hold only because
            // leading zeros are refused, which leaves each address a single spelling.
            EXPECT_EQ(FormatIPv4(address), c.text);
        }
    }
}

TEST(Settings, NamesAreSessionLocalAndPerEndpoint)
{
    Settings s;
    // A default Settings has the same address and port that missing registry values give.
    EXPECT_EQ(BlockName(s), "Local\\Aurivex.Udp.127.0.0.1.4242");
    s.port = 5000;
    s.address = 0;
    // Address and port are both part of the name, so receivers on different endpoints do not
    // exclude each other. The suffix keeps the mutex apart from the block, since Windows mutexes
    // and file mappings share one namespace and cannot have the same name.
    EXPECT_EQ(ReceiverMutexName(s), "Local\\Aurivex.Udp.0.0.0.0.5000.Receiver");
}

// Each row's size is read as its format and no other; a stored value no
// row has is None; the words follow the rows.
TEST(DatagramTable, EveryRowIsReadBySizeAndNamed)
{
    std::size_t longest = 0;
    for (const DatagramFormatInfo& f : kDatagramFormats) {
        unsigned char zeros[kLongestDatagram + 1] = {};
        double pose[opentrack::kPoseValues];
        EXPECT_EQ(ParseDatagram(zeros, f.bytes, pose).format, f.format) << f.name;
        EXPECT_EQ(StoredDatagramFormat(static_cast<std::uint32_t>(f.format)), f.format) << f.name;
        EXPECT_STREQ(DatagramFormatName(f.format), f.name);
        longest = std::max(longest, f.bytes);
    }
    EXPECT_EQ(kLongestDatagram, longest);
    EXPECT_EQ(StoredDatagramFormat(kDatagramFormatCount + 1), DatagramFormat::None);
    EXPECT_EQ(StoredDatagramFormat(0xFFFFFFFFu), DatagramFormat::None);
    EXPECT_EQ(DatagramFormatName(DatagramFormat::None), nullptr);
    EXPECT_EQ(DatagramSizesText(" nor "), "48 nor 50");
    EXPECT_EQ(DatagramOutputsText(true),
              "opentrack's \"UDP over network\" (48 bytes) or FreePIE's IMU datagrams (50 bytes, with orientation)");
    EXPECT_EQ(DatagramOutputsText(false), "opentrack's \"UDP over network\" or FreePIE's IMU datagrams");
}

TEST(ReceiverDiagnosis, OneVerdictForEachPictureOfTheReceiver)
{
    const std::uint32_t never = BlockStatus::kNever;
    const struct {
        const char* name;
        ReceiverState state;
        std::uint32_t acceptedAgeMs, rejectedAgeMs, stateAgeMs;
        ReceiverVerdict verdict;
    } cases[] = {
        {"no receiver", ReceiverState::None, never, never, 5, ReceiverVerdict::NoReceiver},
        {"port held", ReceiverState::PortInUse, never, never, 5, ReceiverVerdict::PortHeld},
        {"no socket", ReceiverState::NoSocket, never, never, 5, ReceiverVerdict::NoSocket},
        {"poses arrive", ReceiverState::Receiving, 10, never, 60000, ReceiverVerdict::Receiving},
        {"poses and junk", ReceiverState::Receiving, 10, 5, 60000, ReceiverVerdict::Receiving},
        {"only junk", ReceiverState::Receiving, never, 10, 60000, ReceiverVerdict::Unreadable},
        {"junk after poses stopped", ReceiverState::Receiving, kQuietMs, 10, 60000, ReceiverVerdict::Unreadable},
        {"bound moments ago", ReceiverState::Receiving, never, never, 100, ReceiverVerdict::Listening},
        {"never anything", ReceiverState::Receiving, never, never, kQuietMs, ReceiverVerdict::Quiet},
        {"poses stopped", ReceiverState::Receiving, kQuietMs, never, 60000, ReceiverVerdict::Quiet},
        {"everything stopped", ReceiverState::Receiving, 9000, kQuietMs, 60000, ReceiverVerdict::Quiet},
    };
    for (const auto& c : cases) {
        BlockStatus s = {};
        s.state = c.state;
        s.acceptedAgeMs = c.acceptedAgeMs;
        s.rejectedAgeMs = c.rejectedAgeMs;
        s.stateAgeMs = c.stateAgeMs;
        EXPECT_EQ(Diagnose(s), c.verdict) << c.name;
    }
}
