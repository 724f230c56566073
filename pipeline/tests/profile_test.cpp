// Profiles: a hand-written file read field by field, every file written
// back reading as the same profile, each malformed case named with its line
// and never half-applied, the choice by game number, by program and of
// Default, and the names a profile's file can have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile.h"

using namespace aurx::pipeline;

namespace {

// The text mixes forms the parser has to accept: a UTF-8 byte order mark, CRLF line ends, a
// comment on its own line and one after a value, a blank line, a section name in lower case, and
// both yes and 0 as booleans. WritesWhatItReadsBack builds on it too and expects neither [Centre]
// nor FollowSlowTurns in what it writes, so nothing here may turn those on.
const char* const kExample =
    "\xEF\xBB\xBF; For the flight games\r\n"
    "[Profile]\r\n"
    "Games = 1001, 20130\r\n"
    "Programs = DCS.exe, Il-2.exe ; both\r\n"
    "\r\n"
    "[filter]\r\n"
    "Type = ewma\r\n"
    "MinSmoothing = 0.01\r\n"
    "MaxSmoothing = 0.5\r\n"
    "SmoothingCurve = 1.5\r\n"
    "Beta = 0.25\r\n"
    "[Yaw]\r\n"
    "Curve = 0 0, 2 0, 20 45, 30 90\r\n"
    "NegativeCurve = 20 30\r\n"
    "Invert = yes\r\n"
    "[Z]\r\n"
    "Send = 0\r\n"
    "Curve = 5 2.5\r\n";

TEST(Profile, ReadsAHandWrittenFile)
{
    Profile p;
    ProfileResult r = ParseProfile(kExample, p);
    ASSERT_TRUE(r.ok()) << DescribeProfileError(r);
    EXPECT_EQ(p.games, (std::vector<int32_t>{1001, 20130}));
    // The list is split at the commas, the spaces around each name are dropped, and "; both" is
    // cut off as a comment before the last name is taken.
    EXPECT_EQ(p.programs, (std::vector<std::string>{"DCS.exe", "Il-2.exe"}));
    EXPECT_EQ(p.filter.kind, FilterKind::Ewma);
    EXPECT_EQ(p.filter.ewma.minSmoothing, 0.01);
    EXPECT_EQ(p.filter.ewma.maxSmoothing, 0.5);
    EXPECT_EQ(p.filter.ewma.curve, 1.5);
    // Beta is a One Euro setting, yet the file chooses ewma: the settings of a filter that is not
    // chosen are read and kept as well. MinCutoff is not written, so it stays at its default.
    EXPECT_EQ(p.filter.oneEuro.beta, 0.25);
    EXPECT_EQ(p.filter.oneEuro.minCutoff, OneEuroSettings().minCutoff);
    const AxisSettings& yaw = p[Axis::Yaw];
    ASSERT_EQ(yaw.curve.count, 3);  // the written origin is the fixed start
    EXPECT_EQ(yaw.curve.points[0], (CurvePoint{2, 0}));
    EXPECT_EQ(yaw.curve.points[2], (CurvePoint{30, 90}));
    ASSERT_EQ(yaw.negativeCurve.count, 1);
    EXPECT_TRUE(yaw.invert);
    // [Yaw] has no Send line, so this is the default, while [Z] below switches it off. Pitch has
    // no section at all and keeps an empty curve and no inversion.
    EXPECT_TRUE(yaw.send);
    EXPECT_FALSE(p[Axis::Z].send);
    EXPECT_EQ(p[Axis::Z].curve.count, 1);
    EXPECT_EQ(p[Axis::Pitch].curve.count, 0);
    EXPECT_FALSE(p[Axis::Pitch].invert);
}

TEST(Profile, WritesWhatItReadsBack)
{
    Profile custom;
    ASSERT_TRUE(ParseProfile(kExample, custom).ok());
    // The sum is 0.30000000000000004 in binary floating point. Written with too few digits it
    // would read back as 0.3, and the exact comparison below would fail.
    custom.filter.oneEuro.minCutoff = 0.1 + 0.2;  // no short decimal
    // The curve is filled to the limit and still has to be valid: inputs 1/3, 4/3, 7/3 and so on
    // increase, and outputs 0, 5, 10 and so on never fall. Roll is an angle, so the last output, 5
    // * (kMaxCurvePoints - 1), must not pass 180; that holds up to 37 points.
    custom[Axis::Roll].curve.count = kMaxCurvePoints;
    for (int i = 0; i < kMaxCurvePoints; ++i)
        custom[Axis::Roll].curve.points[i] = {1.0 / 3 + i, i * 5.0};
    Profile full;
    // One name has spaces inside and the other has UTF-8 bytes; both must come back whole from the
    // comma-separated list.
    full.programs = {"Elite Dangerous64.exe", "\xC3\xA9t\xC3\xA9.exe"};
    // The values go in the order onStart, autoCentre, cone, rest, speed, so the rest is the 0.1 +
    // 0.2 that needs all its digits.
    full.centre = {true, true, 2.5, 0.1 + 0.2, 0.75};
    full.filter.kind = FilterKind::Adaptive;
    Profile mended = custom;
    mended.filter.ewma.followSlowTurns = true;
    for (const Profile& p : {Profile(), custom, full, mended, NewProfile()}) {
        std::string text = SerializeProfile(p);
        Profile back;
        back.games = {7};  // replaced, not merged
        ProfileResult r = ParseProfile(text, back);
        ASSERT_TRUE(r.ok()) << DescribeProfileError(r) << "\n" << text;
        EXPECT_TRUE(back == p) << text;
        // Writing the profile that was read must give the same text again, so loading and saving a
        // file repeatedly does not make it drift.
        EXPECT_EQ(SerializeProfile(back), text);
    }
    // This pins the exact layout: plain \n line ends, an empty curve written as "Curve =" without
    // a trailing space, and no NegativeCurve line when that curve is empty.
    EXPECT_NE(SerializeProfile(Profile()).find("[Yaw]\nCurve =\nInvert = 0\nSend = 1\n"), std::string::npos);
    // A profile that does not centre by itself is written as before.
    EXPECT_EQ(SerializeProfile(custom).find("[Centre]"), std::string::npos);
    // The key is left out only while the setting is off. The profile mended has it on and went
    // through the loop above, where a missing key would have made the comparison fail.
    EXPECT_EQ(SerializeProfile(custom).find("FollowSlowTurns"), std::string::npos);
}

TEST(Profile, ReadsTheCentreSectionOffUnlessSet)
{
    Profile p;
    ASSERT_TRUE(ParseProfile("[Yaw]\nInvert = 1\n", p).ok());
    EXPECT_TRUE(p.centre == CentreSettings());
    // A file that names no filter has none: only a profile made new gets the adaptive one.
    EXPECT_EQ(p.filter.kind, FilterKind::None);
    Profile made = NewProfile();
    EXPECT_EQ(made.filter.kind, FilterKind::Adaptive);
    // With the filter kind set back, everything else must equal a plain Profile, so the filter
    // kind is the one thing in which NewProfile differs from it.
    made.filter.kind = FilterKind::None;
    EXPECT_TRUE(made == Profile());
    EXPECT_FALSE(p.centre.onStart);
    EXPECT_FALSE(p.centre.autoCentre);
    ProfileResult r = ParseProfile(
        "[centre]\nCentreOnStart = yes\nAutoCentre = 1\nAutoCentreCone = 90\nAutoCentreRest = 0\n"
        "AutoCentreSpeed = 0.1\n",
        p);
    ASSERT_TRUE(r.ok()) << DescribeProfileError(r);
    // A cone of 90 and a rest of 0 are accepted here, while the table of malformed cases refuses
    // 90.5 and -1.
    EXPECT_TRUE(p.centre == (CentreSettings{true, true, 90, 0, 0.1}));
    // Only AutoCentre: the defaults of the rest.
    ASSERT_TRUE(ParseProfile("[Centre]\nAutoCentre = 1\n", p).ok());
    EXPECT_TRUE(p.centre.autoCentre);
    // p still held a cone of 90 when this parse began. A key that is missing takes its default and
    // does not keep the value p had before.
    EXPECT_EQ(p.centre.cone, CentreSettings().cone);
}

TEST(Profile, NamesTheLineOfEachMalformedCaseAndChangesNothing)
{
    // Lines and points count from 1, and blank lines count too; 0 means that the error belongs to
    // no single line or point. The point is the entry as written: in "0 0, 10 5, 10 6" the third
    // pair is at fault, although the origin is not stored. A trailing comma opens an empty entry,
    // so "10 5," fails at point 2. MinSmoothing = 0.9 on its own fails against the default
    // MaxSmoothing.
    struct {
        const char* text;
        ProfileError error;
        int line, point;
    } cases[] = {
        {"", ProfileError::Empty, 0, 0},
        {"\xFF\xFE[", ProfileError::Utf16, 0, 0},
        {"Games = 1\n", ProfileError::KeyOutsideSection, 1, 0},
        {"[Profile]\n[Yawn]\n", ProfileError::UnknownSection, 2, 0},
        {"[Yaw]\n[yaw]\n", ProfileError::DuplicateSection, 2, 0},
        {"[Turn]\nInvert = 1\n[Pitch]\n", ProfileError::AxisUnderTwoNames, 3, 0},
        {"[roll]\n[NOD]\n", ProfileError::AxisUnderTwoNames, 2, 0},
        {"[Yaw]\n[Pitch]\n[Roll]\n[Tilt]\n", ProfileError::AxisUnderTwoNames, 4, 0},
        {"[Nod]\n[nod]\n", ProfileError::DuplicateSection, 2, 0},
        {"[Turn]\n[Nod]\n[Tilt]\n", ProfileError::None, 0, 0},
        {"[Yaw]\ncurve = 10 10\n", ProfileError::UnknownKey, 2, 0},
        {"[Yaw]\nInvert = 1\nInvert = 0\n", ProfileError::DuplicateKey, 3, 0},
        {"[Yaw]\nInvert\n", ProfileError::MissingEquals, 2, 0},
        {"[Filter]\nBeta = abc\n", ProfileError::NotANumber, 2, 0},
        {"[Filter]\nBeta = 0,5\n", ProfileError::NotANumber, 2, 0},
        {"[Filter]\nBeta = inf\n", ProfileError::NotANumber, 2, 0},
        {"[Filter]\nBeta = 0x10\n", ProfileError::NotANumber, 2, 0},
        {"[Filter]\nBeta = +-1\n", ProfileError::NotANumber, 2, 0},
        {"[Filter]\nBeta = +1.5e+2\n", ProfileError::None, 0, 0},
        {"[Filter]\nMinCutoff = 0\n", ProfileError::OutOfRange, 2, 0},
        {"[Filter]\nBeta = -0.1\n", ProfileError::OutOfRange, 2, 0},
        {"[Filter]\nSmoothingCurve = 0\n", ProfileError::OutOfRange, 2, 0},
        {"[Filter]\nMinSmoothing = 0.5\nMaxSmoothing = 0.2\n", ProfileError::MaxSmoothingBelowMin, 3, 0},
        {"[Filter]\n\nMinSmoothing = 0.9\n", ProfileError::MaxSmoothingBelowMin, 3, 0},
        {"[Filter]\nType = Kalman\n", ProfileError::UnknownFilter, 2, 0},
        {"[Pitch]\nSend = maybe\n", ProfileError::NotABoolean, 2, 0},
        {"[Yaw]\nCurve = 10\n", ProfileError::CurveSyntax, 2, 1},
        {"[Yaw]\nCurve = 10 5 3\n", ProfileError::CurveSyntax, 2, 1},
        {"[Yaw]\nCurve = 10 5,\n", ProfileError::CurveSyntax, 2, 2},
        {"[Yaw]\nCurve = 10 5; 20 30\n", ProfileError::None, 0, 0},  // a comment after ';'
        {"[Yaw]\nCurve = 0 3, 10 5\n", ProfileError::CurveNotThroughOrigin, 2, 1},
        {"[Yaw]\nCurve = 0 0, 10 5, 10 6\n", ProfileError::CurveInputsNotIncreasing, 2, 3},
        {"[Yaw]\nCurve = 10 5, 20 4\n", ProfileError::CurveOutputsDecreasing, 2, 2},
        {"[Yaw]\nNegativeCurve = 10 -1\n", ProfileError::CurveOutputsDecreasing, 2, 1},
        {"[Yaw]\nCurve = 10 90, 20 181\n", ProfileError::CurveAngleBeyond180, 2, 2},
        {"[X]\nCurve = 10 90, 20 181\n", ProfileError::None, 0, 0},  // centimetres have no such limit
        {"[Profile]\nGames = 12, 0\n", ProfileError::BadGameNumber, 2, 2},
        {"[Profile]\nGames = 2147483648\n", ProfileError::BadGameNumber, 2, 1},
        {"[Profile]\nGames = 12,,13\n", ProfileError::BadGameNumber, 2, 2},
        {"[Profile]\nGames = -5\n", ProfileError::BadGameNumber, 2, 1},
        {"[Profile]\nGames = 7, 123456789012345678901234567890\n", ProfileError::BadGameNumber, 2, 2},
        {"[Profile]\nPrograms = C:\\Games\\dcs.exe\n", ProfileError::BadProgramName, 2, 1},
        {"[Profile]\nPrograms = a.exe, \n", ProfileError::BadProgramName, 2, 2},
        {"[Centre]\nAutoCentre = sometimes\n", ProfileError::NotABoolean, 2, 0},
        {"[Filter]\nFollowSlowTurns = 2\n", ProfileError::NotABoolean, 2, 0},
        {"[Filter]\nType = adaptive\n", ProfileError::None, 0, 0},
        {"[Centre]\nCentreOnStart = 2\n", ProfileError::NotABoolean, 2, 0},
        {"[Centre]\nAutoCentreCone = 0\n", ProfileError::OutOfRange, 2, 0},
        {"[Centre]\nAutoCentreCone = 90.5\n", ProfileError::OutOfRange, 2, 0},
        {"[Centre]\nAutoCentreRest = -1\n", ProfileError::OutOfRange, 2, 0},
        {"[Centre]\nAutoCentreSpeed = 0\n", ProfileError::OutOfRange, 2, 0},
        {"[Centre]\nAutoCentreSpeed = fast\n", ProfileError::NotANumber, 2, 0},
        {"[Centre]\nCone = 3\n", ProfileError::UnknownKey, 2, 0},
        {"[Centre]\n[Centre]\n", ProfileError::DuplicateSection, 2, 0},
    };
    // The profile holds values that differ from the defaults, so a failed parse that cleared p
    // would be caught as surely as one that applied half a file.
    Profile original;
    original.games = {99};
    original[Axis::Yaw].invert = true;
    for (const auto& c : cases) {
        Profile p = original;
        ProfileResult r = ParseProfile(c.text, p);
        EXPECT_EQ(r.error, c.error) << c.text;
        // An accepted text has rightly changed p, so the comparison with the original below holds
        // only for the refused ones.
        if (c.error == ProfileError::None)
            continue;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_EQ(r.point, c.point) << c.text;
        EXPECT_TRUE(p == original) << c.text;
    }
    // A long file that goes wrong only at its end leaves nothing applied.
    std::string text = SerializeProfile(Profile()) + "[Filter]\n";
    Profile p = original;
    // The serialized profile already has a [Filter] section, so the one added at the end is the
    // second. All the text before it is valid, which makes this the latest point at which a parse
    // can still go wrong.
    EXPECT_EQ(ParseProfile(text, p).error, ProfileError::DuplicateSection);
    EXPECT_TRUE(p == original);
    std::string curve = "[Yaw]\nCurve = ";
    // The text becomes "1 1, 2 2, 3 3" and so on, one pair more than allowed. Each pair is valid
    // in itself and the last has no comma after it, since a trailing comma would be a CurveSyntax
    // error instead.
    for (int i = 1; i <= kMaxCurvePoints + 1; ++i)
        curve += std::to_string(i) + " " + std::to_string(i) + (i <= kMaxCurvePoints ? ", " : "\n");
    ProfileResult r = ParseProfile(curve, p);
    EXPECT_EQ(r.error, ProfileError::CurveTooManyPoints);
    EXPECT_EQ(r.point, kMaxCurvePoints + 1);
}

TEST(Profile, DescribesWhatIsWrongWhereAPersonCanFindIt)
{
    Profile p;
    // The messages are compared whole: the line number, the section, the line as written, the
    // point if there is one, then the rule that was broken. A change of wording in
    // DescribeProfileError has to be made here too.
    EXPECT_EQ(DescribeProfileError(ParseProfile("[Yaw]\nCurve = 10 5, 20 4\n", p)),
              "line 2, [Yaw] Curve = 10 5, 20 4: point 2: an output may not be smaller than the one before (the "
              "first at least 0)");
    EXPECT_EQ(DescribeProfileError(ParseProfile("[Filter]\nbeta = 1\n", p)),
              "line 2, [Filter] beta = 1: not a setting of this section; keys are case-sensitive: did you mean "
              "Beta?");
    EXPECT_EQ(DescribeProfileError(ParseProfile("[Filter]\nDCutoff = -1\n", p)),
              "line 2, [Filter] DCutoff = -1: out of range: it must be more than 0 (Hz)");
    EXPECT_EQ(DescribeProfileError(ParseProfile("[Nope]\n", p)),
              "line 1, [Nope]: not a section of a profile: the sections are [Profile], [Filter], [Centre], [X], [Y], "
              "[Z], [Yaw] (or [Tilt]), [Pitch] (or [Turn]) and [Roll] (or [Nod])");
    EXPECT_EQ(DescribeProfileError(ParseProfile("[Pitch]\nInvert = 1\n\n[turn]\n", p)),
              "line 4, [turn]: [turn] and [Pitch] both give the turn (Pitch): keep one");
    EXPECT_EQ(DescribeProfileError(ParseProfile("[Tilt]\n[Yaw]\n", p)),
              "line 2, [Yaw]: [Yaw] and [Tilt] both give the tilt (Yaw): keep one");
    EXPECT_EQ(DescribeProfileError(ParseProfile("", p)), "the file is empty");
}

// The head's words name the same axes as Aurivex's: turn, nod and tilt are
// Pitch, Roll and Yaw, in any letter case.
TEST(Profile, ReadsTheHeadsWordsForTheAngles)
{
    Profile head, own;
    ASSERT_TRUE(ParseProfile("[turn]\nCurve = 10 20\n[NOD]\nInvert = 1\n[Tilt]\nSend = 0\n", head).ok());
    ASSERT_TRUE(ParseProfile("[Pitch]\nCurve = 10 20\n[Roll]\nInvert = 1\n[Yaw]\nSend = 0\n", own).ok());
    EXPECT_TRUE(head == own);
    // The equality above would also hold if both sets of names led to the same wrong axes, so
    // these checks tie each word to its axis.
    EXPECT_EQ(head[Axis::Pitch].curve.count, 1);
    EXPECT_TRUE(head[Axis::Roll].invert);
    EXPECT_FALSE(head[Axis::Yaw].send);
    EXPECT_TRUE(head[Axis::X].send && !head[Axis::X].invert);
}

TEST(MatchProfile, ChoosesByGameNumberThenProgramThenDefault)
{
    // The lists are taken by value and moved into the profile, so each call can pass them as plain
    // braces.
    auto named = [](const char* name, std::vector<int32_t> games, std::vector<std::string> programs) {
        NamedProfile n{name, Profile()};
        n.profile.games = std::move(games);
        n.profile.programs = std::move(programs);
        return n;
    };
    // The order matters, because the expected results are indexes into this list. 2002 and dcs.exe
    // each stand in two profiles to show that the first one wins, and "default" is in lower case
    // to show that its letter case does not matter.
    std::vector<NamedProfile> set = {
        named("default", {}, {}),
        named("Flight", {1001, 2002}, {"dcs.exe"}),
        named("Racing", {3003}, {"AC.exe", "dcs.exe"}),
        named("Space", {2002}, {"Elite Dangerous64.exe"}),
    };
    // A game of 0 leaves the choice to the program, as no profile file can list 0. The program may
    // be a bare name or a path with either kind of slash; its last part is compared whole and
    // without regard to case.
    struct {
        int32_t game;
        const char* program;
        size_t expected;
    } cases[] = {
        {1001, "", 1},
        {3003, "dcs.exe", 2},  // the game's own number wins over the program
        {2002, "", 1},         // listed twice: the first profile
        {0, "DCS.EXE", 1},
        {0, "C:\\Games\\Racing\\ac.exe", 2},
        {0, "D:/games/Elite Dangerous64.exe", 3},
        {4004, "notepad.exe", 0},
        {0, "", 0},
        {0, "dcs", 0},  // the whole file name, not a part of it
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchProfile(set, c.game, c.program), c.expected) << c.game << " " << c.program;
    // Without "default" the first entry is Flight, yet the answer is kNoProfile and not 0: the
    // fallback is found by its name, not by its place in the list.
    set.erase(set.begin());
    EXPECT_EQ(MatchProfile(set, 0, "notepad.exe"), kNoProfile);
    EXPECT_EQ(MatchProfile({}, 1001, "dcs.exe"), kNoProfile);
}

TEST(CheckProfileName, AcceptsWhatWindowsCanNameAFile)
{
    // A device name is refused in any letter case and also with an extension, as in "Nul.txt", but
    // not as the start of a longer word such as "console". A semicolon is refused although Windows
    // itself allows it in file names.
    struct {
        const char* name;
        NameProblem problem;
    } cases[] = {
        {"Default", NameProblem::None},           {"DCS World 2.9", NameProblem::None},
        {"\xC3\xA9t\xC3\xA9", NameProblem::None}, {"", NameProblem::Empty},
        {"a/b", NameProblem::BadCharacter},       {"a\\b", NameProblem::BadCharacter},
        {"what?", NameProblem::BadCharacter},     {"semi;colon", NameProblem::BadCharacter},
        {"tab\there", NameProblem::BadCharacter}, {"dot.", NameProblem::BadEnd},
        {"space ", NameProblem::BadEnd},          {" lead", NameProblem::BadEnd},
        {"con", NameProblem::ReservedName},       {"Nul.txt", NameProblem::ReservedName},
        {"COM7", NameProblem::ReservedName},      {"COM0", NameProblem::None},
        {"console", NameProblem::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckProfileName(c.name), c.problem) << c.name;
    // The longest name has 64 letters. Both names are plain ASCII, so this does not settle whether
    // bytes or characters are counted.
    EXPECT_EQ(CheckProfileName(std::string(65, 'a')), NameProblem::TooLong);
    EXPECT_EQ(CheckProfileName(std::string(64, 'a')), NameProblem::None);
}

}  // namespace

namespace {

TEST(CheckAxisCurve, LimitsAnAnglesOutputsTo180AndNothingElse)
{
    CurvePoints c;
    c.count = 2;
    c.points[0] = {10, 90};
    c.points[1] = {20, 180.5};
    EXPECT_EQ(CheckAxisCurve(Axis::Yaw, c).problem, CurveProblem::AngleBeyond180);
    // The index counts from 0, unlike the point of a ProfileResult: the second pair is index 1
    // here and point 2 when ParseProfile reports it.
    EXPECT_EQ(CheckAxisCurve(Axis::Yaw, c).index, 1);
    EXPECT_EQ(CheckAxisCurve(Axis::X, c).problem, CurveProblem::None);
    // The limit includes 180 itself. The same points are changed in place from here on, so each
    // check depends on the assignment before it.
    c.points[1].out = 180;
    EXPECT_EQ(CheckAxisCurve(Axis::Roll, c).problem, CurveProblem::None);
    // 80 is within the limit but comes after 90, so an angle's curve still has to keep the general
    // rule that outputs do not fall.
    c.points[1].out = 80;
    EXPECT_EQ(CheckAxisCurve(Axis::Pitch, c).problem, CurveProblem::OutputsDecreasing);
}

}  // namespace
