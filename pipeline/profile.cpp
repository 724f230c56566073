/*
 * Turns profile text into settings and back, words what went wrong, and picks the profile for a
 * game. Reader goes line by line: a section line chooses which key method gets the lines after it,
 * and the first fault ends the read. Fail records that fault, and DescribeProfileError later
 * builds the message from the record. Parsing fills a scratch Profile that replaces the caller's
 * on success alone. The reader, the writer and the message helpers share the key names as plain
 * strings, so a new or renamed setting has to be carried through them and through the comparison
 * operators.
 */
#include "profile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ini_file.h"

namespace aurx::pipeline {

using ini::EqualsIgnoringAsciiCase;
using ini::IniLine;
using ini::ReadIniLines;

namespace {

// Indexed by the value of Axis, so the order must follow that enum. The same names are matched
// when reading and written when saving.
const char* const kAxisNames[kAxisCount] = {"X", "Y", "Z", "Yaw", "Pitch", "Roll"};
// The head's words for the three angles, accepted as section names beside
// Aurivex's own: the turn is Pitch, the nod Roll, the tilt Yaw.
const struct {
    const char* name;
    Axis axis;
} kAxisAliases[] = {{"Turn", Axis::Pitch}, {"Nod", Axis::Roll}, {"Tilt", Axis::Yaw}};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Works on the half-open range from begin to end; a range of blanks alone gives an empty string.
std::string Trimmed(const std::string& s, size_t begin, size_t end)
{
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// The pieces of a comma-separated list, trimmed; an empty value is an
// empty list, and an empty piece is kept (for the caller to reject).
std::vector<std::string> SplitList(const std::string& value)
{
    std::vector<std::string> pieces;
    if (Trimmed(value, 0, value.size()).empty())
        return pieces;
    // A comma at the very end still yields a last, empty piece: "a.exe," gives "a.exe" and "", so
    // the caller can reject the stray comma.
    size_t begin = 0;
    for (;;) {
        size_t comma = value.find(',', begin);
        size_t end = comma == std::string::npos ? value.size() : comma;
        pieces.push_back(Trimmed(value, begin, end));
        if (comma == std::string::npos)
            return pieces;
        begin = comma + 1;
    }
}

// A finite decimal number and nothing else, whatever the process's locale.
bool ReadNumber(const std::string& text, double& out)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes no leading plus sign, so it is skipped here. The next test then
    // refuses "+-5", which would otherwise read as -5.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && text[0] == '+'))
        return false;
    // std::from_chars also understands words such as "inf" and "nan"; limiting the characters
    // first keeps them out.
    for (const char* p = begin; p != end; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+' || *p == 'e' || *p == 'E'))
            return false;
    double v = 0;
    auto r = std::from_chars(begin, end, v);
    // The end pointer catches text that is a number only at its start: "1.5.2" stops after 1.5. A
    // value too large for a double, such as 1e999, comes back with an error code. In both cases
    // out keeps its old value.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Leaves out untouched when the text is none of the eight words, so the setting keeps its value
// until the caller reports the fault.
bool ReadBool(const std::string& text, bool& out)
{
    for (const char* yes : {"1", "yes", "true", "on"})
        if (EqualsIgnoringAsciiCase(text, yes)) {
            out = true;
            return true;
        }
    for (const char* no : {"0", "no", "false", "off"})
        if (EqualsIgnoringAsciiCase(text, no)) {
            out = false;
            return true;
        }
    return false;
}

bool BadFileNameCharacter(char c)
{
    // The cast keeps UTF-8 bytes from 0x80 up out of the control range where char is signed. The
    // first test also catches a zero character, which strchr would otherwise find as the end of
    // its list.
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// The reader of one file: each line checked as it comes, the first fault
// kept with where it was.
class Reader {
public:
    explicit Reader(Profile& p) : p_(p) {}
    ProfileResult Read(const std::string& text);

private:
    enum class Section {
        None,
        Profile,
        Filter,
        Centre,
        Axis
    };
    // Answers false so that a caller can record a fault and stop in one return statement. point is
    // the entry or curve point at fault, counted from 1, with 0 for the line as a whole. For a
    // section line the key stays empty, and the message then leaves out the "key = value" part.
    bool Fail(ProfileError e, const IniLine& line, int point = 0)
    {
        result_.error = e;
        result_.line = line.number;
        result_.section = sectionName_;
        result_.key = line.section ? std::string() : line.name;
        result_.value = line.value;
        result_.point = point;
        return false;
    }
    bool Line(const IniLine& line);
    bool StartSection(const IniLine& line);
    bool ProfileKey(const IniLine& line);
    bool FilterKey(const IniLine& line);
    bool CentreKey(const IniLine& line);
    bool AxisKey(const IniLine& line);
    bool Number(const IniLine& line, double& out, double min, bool minIncluded);
    bool Curve(const IniLine& line, CurvePoints& out);

    Profile& p_;
    ProfileResult result_;
    Section section_ = Section::None;
    std::string sectionName_;
    int axis_ = 0;
    // One flag per section: 0 is [Profile], 1 is [Filter], 2 to 7 are the axes in Axis order, and
    // 8 is [Centre]. An axis shares its flag with its other name, which is how [Yaw] and [Tilt]
    // are found to clash.
    bool seen_[3 + kAxisCount] = {};
    std::string axisSection_[kAxisCount];  // each axis's section name as written
    std::vector<std::string> keys_;        // of the current section
    int minSmoothingLine_ = 0, maxSmoothingLine_ = 0;
};

ProfileResult Reader::Read(const std::string& text)
{
    if (text.empty()) {
        result_.error = ProfileError::Empty;
        return result_;
    }
    // The two byte order marks of UTF-16, low byte first and high byte first. They are checked
    // before the text is split, so that the user hears about the encoding and not about an unknown
    // first line.
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        result_.error = ProfileError::Utf16;
        return result_;
    }
    for (const IniLine& line : ReadIniLines(text))
        if (!Line(line))
            return result_;
    // Compared after the last line, because the two keys may come in either order and one may be
    // absent: a MinSmoothing above the default MaxSmoothing is a fault too. The report points at
    // the MaxSmoothing line if there is one, else at the MinSmoothing line.
    const EwmaSettings& e = p_.filter.ewma;
    if (e.maxSmoothing < e.minSmoothing) {
        IniLine at;
        at.number = maxSmoothingLine_ ? maxSmoothingLine_ : minSmoothingLine_;
        at.name = maxSmoothingLine_ ? "MaxSmoothing" : "MinSmoothing";
        char value[32];
        // The line itself is gone by now, so its value is written again from the number, and may
        // be spelt differently from the file.
        auto r = std::to_chars(value, value + sizeof value, maxSmoothingLine_ ? e.maxSmoothing : e.minSmoothing);
        at.value.assign(value, r.ptr);
        // Another section may have followed [Filter], so sectionName_ has to be set back before
        // Fail copies it.
        sectionName_ = "Filter";
        Fail(ProfileError::MaxSmoothingBelowMin, at);
    }
    return result_;
}

bool Reader::Line(const IniLine& line)
{
    if (line.section)
        return StartSection(line);
    if (section_ == Section::None)
        return Fail(ProfileError::KeyOutsideSection, line);
    if (!line.hasEquals)
        return Fail(ProfileError::MissingEquals, line);
    // Compared with exact case, like the keys themselves. The list is emptied at each section
    // line, so Curve may stand under [Yaw] and again under [Pitch].
    for (const std::string& k : keys_)
        if (k == line.name)
            return Fail(ProfileError::DuplicateKey, line);
    keys_.push_back(line.name);
    switch (section_) {
    case Section::Profile:
        return ProfileKey(line);
    case Section::Filter:
        return FilterKey(line);
    case Section::Centre:
        return CentreKey(line);
    case Section::Axis:
        return AxisKey(line);
    // Already answered above; the case is here to make the switch complete.
    case Section::None:
        break;
    }
    return false;
}

bool Reader::StartSection(const IniLine& line)
{
    // Set before the name is checked, so that a report of an unknown or repeated section carries
    // the name as the user wrote it.
    sectionName_ = line.name;
    keys_.clear();
    int index = -1;
    if (EqualsIgnoringAsciiCase(line.name, "Profile")) {
        section_ = Section::Profile;
        index = 0;
    } else if (EqualsIgnoringAsciiCase(line.name, "Filter")) {
        section_ = Section::Filter;
        index = 1;
    } else if (EqualsIgnoringAsciiCase(line.name, "Centre")) {
        section_ = Section::Centre;
        index = 2 + kAxisCount;
    } else {
        for (int a = 0; a < kAxisCount; ++a)
            if (EqualsIgnoringAsciiCase(line.name, kAxisNames[a]))
                index = 2 + a;
        // An alias leads to the same index as the axis it stands for, so from here on [Turn] and
        // [Pitch] differ only in the name kept for messages.
        for (const auto& alias : kAxisAliases)
            if (EqualsIgnoringAsciiCase(line.name, alias.name))
                index = 2 + static_cast<int>(alias.axis);
        if (index >= 0) {
            section_ = Section::Axis;
            axis_ = index - 2;
        }
    }
    if (index < 0)
        return Fail(ProfileError::UnknownSection, line);
    const bool axis = section_ == Section::Axis;
    // A second [yaw] after [Yaw] is a plain duplicate, as letter case does not count. [Tilt] after
    // [Yaw] is the same axis under its other name and gets its own message, which needs both
    // names.
    if (seen_[index]) {
        if (!axis || EqualsIgnoringAsciiCase(line.name, axisSection_[axis_]))
            return Fail(ProfileError::DuplicateSection, line);
        // The value names the section that came first, for the message.
        Fail(ProfileError::AxisUnderTwoNames, line);
        result_.value = axisSection_[axis_];
        return false;
    }
    seen_[index] = true;
    if (axis)
        axisSection_[axis_] = line.name;
    return true;
}

bool Reader::ProfileKey(const IniLine& line)
{
    if (line.name == "Games") {
        std::vector<int32_t> games;
        for (const std::string& piece : SplitList(line.value)) {
            int64_t n = 0;
            // At most ten digits keeps n far inside 64 bits, so the sum cannot overflow before the
            // range test. 2147483648 has ten digits and passes here, then fails against INT32_MAX.
            bool digits = !piece.empty() && piece.size() <= 10;
            for (size_t i = 0; digits && i < piece.size(); ++i) {
                digits = piece[i] >= '0' && piece[i] <= '9';
                n = n * 10 + (piece[i] - '0');
            }
            // games holds the entries accepted so far, so its size plus 1 is the number of the bad
            // one: in "12, x" that is entry 2.
            if (!digits || n < 1 || n > INT32_MAX)
                return Fail(ProfileError::BadGameNumber, line, static_cast<int>(games.size()) + 1);
            games.push_back(static_cast<int32_t>(n));
        }
        p_.games = std::move(games);
        return true;
    }
    if (line.name == "Programs") {
        std::vector<std::string> programs;
        for (const std::string& piece : SplitList(line.value)) {
            // An empty piece counts as bad, so "a.exe,,b.exe" is refused at entry 2. Path
            // separators are among the refused characters, which leaves bare file names, as
            // MatchProfile compares them.
            bool bad = piece.empty();
            for (char c : piece)
                bad = bad || BadFileNameCharacter(c);
            if (bad)
                return Fail(ProfileError::BadProgramName, line, static_cast<int>(programs.size()) + 1);
            programs.push_back(piece);
        }
        p_.programs = std::move(programs);
        return true;
    }
    return Fail(ProfileError::UnknownKey, line);
}

// Checks the lower bound alone; a setting with an upper bound tests it afterwards. minIncluded
// decides about the bound itself: 0 is accepted for Beta and refused for MinCutoff.
bool Reader::Number(const IniLine& line, double& out, double min, bool minIncluded)
{
    double v;
    if (!ReadNumber(line.value, v))
        return Fail(ProfileError::NotANumber, line);
    if (minIncluded ? v < min : v <= min)
        return Fail(ProfileError::OutOfRange, line);
    out = v;
    return true;
}

bool Reader::FilterKey(const IniLine& line)
{
    FilterSettings& f = p_.filter;
    const std::string& k = line.name;
    if (k == "Type") {
        // Matches against FilterName, the same words SerializeProfile writes, so a saved type
        // reads back. Unlike the keys, the value may be in any letter case.
        for (FilterKind kind : {FilterKind::None, FilterKind::OneEuro, FilterKind::Ewma, FilterKind::Adaptive})
            if (EqualsIgnoringAsciiCase(line.value, FilterName(kind))) {
                f.kind = kind;
                return true;
            }
        return Fail(ProfileError::UnknownFilter, line);
    }
    if (k == "MinCutoff")
        return Number(line, f.oneEuro.minCutoff, 0, false);
    if (k == "Beta")
        return Number(line, f.oneEuro.beta, 0, true);
    if (k == "DCutoff")
        return Number(line, f.oneEuro.dCutoff, 0, false);
    if (k == "MinSmoothing") {
        // Kept for the comparison at the end of Read, where 0 means that the file has no such
        // line.
        minSmoothingLine_ = line.number;
        return Number(line, f.ewma.minSmoothing, 0, true);
    }
    if (k == "MaxSmoothing") {
        maxSmoothingLine_ = line.number;
        return Number(line, f.ewma.maxSmoothing, 0, true);
    }
    if (k == "SmoothingCurve")
        return Number(line, f.ewma.curve, 0, false);
    if (k == "FollowSlowTurns")
        return ReadBool(line.value, f.ewma.followSlowTurns) || Fail(ProfileError::NotABoolean, line);
    return Fail(ProfileError::UnknownKey, line);
}

bool Reader::CentreKey(const IniLine& line)
{
    CentreSettings& c = p_.centre;
    const std::string& k = line.name;
    if (k == "CentreOnStart" || k == "AutoCentre") {
        if (!ReadBool(line.value, k == "AutoCentre" ? c.autoCentre : c.onStart))
            return Fail(ProfileError::NotABoolean, line);
        return true;
    }
    if (k == "AutoCentreCone") {
        if (!Number(line, c.cone, 0, false))
            return false;
        // The cone is already stored when its upper bound is tested. That does not reach the
        // caller, since ParseProfile drops the scratch profile on a failure.
        return c.cone <= 90 || Fail(ProfileError::OutOfRange, line);
    }
    if (k == "AutoCentreRest")
        return Number(line, c.rest, 0, true);
    if (k == "AutoCentreSpeed")
        return Number(line, c.speed, 0, false);
    return Fail(ProfileError::UnknownKey, line);
}

bool Reader::Curve(const IniLine& line, CurvePoints& out)
{
    CurvePoints points;
    int written = 0;  // the point's number as the user wrote it, for messages
    for (const std::string& piece : SplitList(line.value)) {
        ++written;
        size_t gap = piece.find_first_of(" \t");
        // A piece is already trimmed, so a blank inside it separates two numbers. With a single
        // number or an empty piece there is no gap, and second stays npos; a further blank after
        // second means a third number. Those cases are syntax faults.
        size_t second = gap == std::string::npos ? gap : piece.find_first_not_of(" \t", gap);
        CurvePoint p;
        if (second == std::string::npos || piece.find_first_of(" \t", second) != std::string::npos ||
            !ReadNumber(piece.substr(0, gap), p.in) || !ReadNumber(piece.substr(second), p.out))
            return Fail(ProfileError::CurveSyntax, line, written);
        // Only the first pair may be dropped this way. A later 0 0 is kept as a point and left to
        // the curve check. The dropped pair does not count towards the limit either.
        if (written == 1 && p.in == 0 && p.out == 0)
            continue;  // the fixed start, written out
        // Tested before the store, as the points live in an array of fixed size.
        if (points.count == kMaxCurvePoints)
            return Fail(ProfileError::CurveTooManyPoints, line, written);
        points.points[points.count++] = p;
    }
    CurveCheck check = CheckAxisCurve(static_cast<Axis>(axis_), points);
    // check.index counts the stored points from 0, while the user counts the written ones from 1.
    // If the leading 0 0 was dropped, written is one more than the count and the position moves by
    // one. For [Yaw] with "0 0, 10 200" the stored index is 0, so the message names point 2.
    int at = check.index + 1 + (written > points.count ? 1 : 0);
    switch (check.problem) {
    case CurveProblem::None:
        break;
    case CurveProblem::TooManyPoints:
        return Fail(ProfileError::CurveTooManyPoints, line, at);
    case CurveProblem::NotFinite:
        return Fail(ProfileError::CurveSyntax, line, at);
    case CurveProblem::NotThroughOrigin:
        return Fail(ProfileError::CurveNotThroughOrigin, line, at);
    case CurveProblem::InputsNotIncreasing:
        return Fail(ProfileError::CurveInputsNotIncreasing, line, at);
    case CurveProblem::OutputsDecreasing:
        return Fail(ProfileError::CurveOutputsDecreasing, line, at);
    case CurveProblem::AngleBeyond180:
        return Fail(ProfileError::CurveAngleBeyond180, line, at);
    }
    out = points;
    return true;
}

bool Reader::AxisKey(const IniLine& line)
{
    AxisSettings& a = p_.axes[axis_];
    const std::string& k = line.name;
    if (k == "Curve")
        return Curve(line, a.curve);
    if (k == "NegativeCurve")
        return Curve(line, a.negativeCurve);
    if (k == "Invert" || k == "Send") {
        if (!ReadBool(line.value, k == "Invert" ? a.invert : a.send))
            return Fail(ProfileError::NotABoolean, line);
        return true;
    }
    return Fail(ProfileError::UnknownKey, line);
}

void AppendNumber(std::string& text, double v)
{
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer cannot run out and the error code needs no test.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back exactly
    text.append(buf, r.ptr);
}

void AppendCurve(std::string& text, const CurvePoints& c)
{
    // Writes what Curve reads, for example "10 5, 30 45". A leading 0 0 was dropped on reading, so
    // it does not come back on saving.
    for (int i = 0; i < c.count; ++i) {
        if (i)
            text += ", ";
        AppendNumber(text, c.points[i].in);
        text += ' ';
        AppendNumber(text, c.points[i].out);
    }
}

const char* ErrorText(ProfileError e)
{
    // Without a default label, a compiler can warn when a new error has no text. The return after
    // the switch answers a value outside the enum.
    switch (e) {
    case ProfileError::None:
        return "no error";
    case ProfileError::Empty:
        return "the file is empty";
    case ProfileError::Utf16:
        return "the file is saved as UTF-16 (\"Unicode\"): save it as UTF-8";
    case ProfileError::KeyOutsideSection:
        return "a setting before the first section: start with [Profile], [Filter], [Centre] or an axis such as [Yaw]";
    case ProfileError::UnknownSection:
        return "not a section of a profile: the sections are [Profile], [Filter], [Centre], [X], [Y], [Z], [Yaw] "
               "(or [Tilt]), [Pitch] (or [Turn]) and [Roll] (or [Nod])";
    case ProfileError::DuplicateSection:
        return "this section appears twice: merge the two";
    case ProfileError::AxisUnderTwoNames:
        return "the same axis under its other name: give each axis once";
    case ProfileError::UnknownKey:
        return "not a setting of this section";
    case ProfileError::DuplicateKey:
        return "this setting appears twice in its section: keep one";
    case ProfileError::MissingEquals:
        return "expected Key = Value";
    case ProfileError::NotANumber:
        return "not a number";
    case ProfileError::OutOfRange:
        return "out of range";
    case ProfileError::NotABoolean:
        return "expected 1 or 0 (yes or no)";
    case ProfileError::UnknownFilter:
        return "not a filter: use None, OneEuro, Ewma or Adaptive";
    case ProfileError::CurveSyntax:
        return "points are pairs \"input output\" separated by commas, e.g. 10 5, 30 45";
    case ProfileError::CurveTooManyPoints:
        // The limit is spelt out in the text, so it has to be changed along with kMaxCurvePoints.
        return "a curve has at most 32 points";
    case ProfileError::CurveNotThroughOrigin:
        return "a curve starts at 0 0: input 0 must give output 0";
    case ProfileError::CurveInputsNotIncreasing:
        return "each input must be larger than the one before (the first larger than 0)";
    case ProfileError::CurveOutputsDecreasing:
        return "an output may not be smaller than the one before (the first at least 0)";
    case ProfileError::CurveAngleBeyond180:
        return "an angle's output is at most 180 degrees";
    case ProfileError::BadGameNumber:
        return "FreeTrack game numbers are whole numbers from 1 to 2147483647, separated by commas";
    case ProfileError::BadProgramName:
        return "program names are file names such as game.exe, without a folder, separated by commas";
    case ProfileError::MaxSmoothingBelowMin:
        return "MaxSmoothing must be at least MinSmoothing";
    }
    return "unknown error";
}

// Repeats in words the bounds that FilterKey and CentreKey enforce, so the two must change
// together. The last line serves Beta, which has no unit.
const char* RangeText(const std::string& key)
{
    if (key == "MinCutoff" || key == "DCutoff")
        return "it must be more than 0 (Hz)";
    if (key == "SmoothingCurve")
        return "it must be more than 0";
    if (key == "AutoCentreCone")
        return "it must be more than 0 and at most 90 (degrees)";
    if (key == "AutoCentreSpeed")
        return "it must be more than 0 (degrees a second)";
    if (key == "AutoCentreRest")
        return "it must be 0 or more (seconds)";
    if (key == "MinSmoothing" || key == "MaxSmoothing")
        return "it must be 0 or more (seconds)";
    return "it must be 0 or more";
}

// "the turn (Pitch)" for [Turn] or [Pitch], and the like.
std::string AxisWords(const std::string& section)
{
    for (const auto& alias : kAxisAliases)
        if (EqualsIgnoringAsciiCase(section, alias.name) ||
            EqualsIgnoringAsciiCase(section, kAxisNames[static_cast<int>(alias.axis)])) {
            std::string words =
                std::string("the ") + alias.name + " (" + kAxisNames[static_cast<int>(alias.axis)] + ")";
            // Position 4 is the first letter after "the ", the capital of the alias.
            words[4] = static_cast<char>(words[4] - 'A' + 'a');
            return words;
        }
    return "[" + section + "]";
}

// The setting of known name that key misses only by letter case.
const char* CaseNearMiss(const std::string& key)
{
    // A setting added to one of the key methods needs its name here too, or a slip in its letter
    // case gets no hint.
    for (const char* k : {"Games", "Programs", "Type", "MinCutoff", "Beta", "DCutoff", "MinSmoothing", "MaxSmoothing",
                          "SmoothingCurve", "FollowSlowTurns", "CentreOnStart", "AutoCentre", "AutoCentreCone",
                          "AutoCentreRest", "AutoCentreSpeed", "Curve", "NegativeCurve", "Invert", "Send"})
        if (EqualsIgnoringAsciiCase(key, k))
            return k;
    return nullptr;
}

}  // namespace

CurveCheck CheckAxisCurve(Axis axis, const CurvePoints& curve)
{
    CurveCheck check = CheckCurve(curve.points, curve.count);
    // A fault of the curve's general shape is reported before the limit on angles. That limit
    // concerns outputs alone, and 180 itself is allowed.
    if (check.problem != CurveProblem::None || !IsAngle(axis))
        return check;
    for (int i = 0; i < curve.count; ++i)
        if (curve.points[i].out > 180)
            return {CurveProblem::AngleBeyond180, i};
    return check;
}

const char* AxisName(Axis axis)
{
    return kAxisNames[static_cast<int>(axis)];
}

const char* FilterName(FilterKind kind)
{
    switch (kind) {
    case FilterKind::None:
        return "None";
    case FilterKind::OneEuro:
        return "OneEuro";
    case FilterKind::Ewma:
        return "Ewma";
    case FilterKind::Adaptive:
        return "Adaptive";
    }
    return "None";
}

// ParseProfile starts from a plain Profile and not from this one, so a file without a Type line
// does not get the adaptive filter.
Profile NewProfile()
{
    Profile p;
    p.filter.kind = FilterKind::Adaptive;
    return p;
}

// SerializeProfile uses this to decide whether [Centre] is written. A field left out here could
// differ from its default and still be lost on saving.
bool operator==(const CentreSettings& a, const CentreSettings& b)
{
    return a.onStart == b.onStart && a.autoCentre == b.autoCentre && a.cone == b.cone && a.rest == b.rest &&
           a.speed == b.speed;
}

// Numbers are compared exactly, which suits a save and reload because AppendNumber writes text
// that reads back to the same double. A new field has to be added here, or two profiles that
// differ in it count as equal.
bool operator==(const Profile& a, const Profile& b)
{
    for (int i = 0; i < kAxisCount; ++i) {
        const AxisSettings &x = a.axes[i], &y = b.axes[i];
        if (x.curve != y.curve || x.negativeCurve != y.negativeCurve || x.invert != y.invert || x.send != y.send)
            return false;
    }
    const FilterSettings &f = a.filter, &g = b.filter;
    return f.kind == g.kind && f.oneEuro.minCutoff == g.oneEuro.minCutoff && f.oneEuro.beta == g.oneEuro.beta &&
           f.oneEuro.dCutoff == g.oneEuro.dCutoff && f.ewma.minSmoothing == g.ewma.minSmoothing &&
           f.ewma.maxSmoothing == g.ewma.maxSmoothing && f.ewma.curve == g.ewma.curve &&
           f.ewma.followSlowTurns == g.ewma.followSlowTurns && a.games == b.games && a.programs == b.programs &&
           a.centre == b.centre;
}

ProfileResult ParseProfile(const std::string& text, Profile& profile)
{
    // Starts from the defaults, so a setting the text leaves out gets its default and not the
    // value that profile held before.
    Profile read;
    ProfileResult result = Reader(read).Read(text);
    if (result.ok())
        profile = std::move(read);
    return result;
}

std::string SerializeProfile(const Profile& p)
{
    std::string t =
        "; Aurivex profile: the games it is for, the filter, and per axis the response curve\n"
        "; (\"input output\" pairs after 0 0), an optional curve for the negative side, invert and send.\n";
    t += "[Profile]\nGames =";
    // The blank comes with the first entry, so an empty list ends at the equals sign; SplitList
    // reads that back as no entries.
    for (size_t i = 0; i < p.games.size(); ++i)
        t += (i ? ", " : " ") + std::to_string(p.games[i]);
    t += "\nPrograms =";
    for (size_t i = 0; i < p.programs.size(); ++i)
        t += (i ? ", " : " ") + p.programs[i];
    const FilterSettings& f = p.filter;
    t += "\n\n[Filter]\nType = ";
    t += FilterName(f.kind);
    // The numbers of both filters are written whichever type is chosen, so the tuning of the one
    // not in use survives a save.
    const struct {
        const char* key;
        double value;
    } numbers[] = {{"MinCutoff", f.oneEuro.minCutoff},    {"Beta", f.oneEuro.beta},
                   {"DCutoff", f.oneEuro.dCutoff},        {"MinSmoothing", f.ewma.minSmoothing},
                   {"MaxSmoothing", f.ewma.maxSmoothing}, {"SmoothingCurve", f.ewma.curve}};
    for (const auto& n : numbers) {
        t += '\n';
        t += n.key;
        t += " = ";
        AppendNumber(t, n.value);
    }
    if (f.ewma.followSlowTurns)
        t += "\nFollowSlowTurns = 1";  // only when set: other profiles' text stays as it was
    t += '\n';
    // Only a profile that centres by itself has the section, so the text of
    // every other profile stays as it was.
    const CentreSettings& c = p.centre;
    // Compared as a whole: with both kinds of centring off but a changed cone, the section is
    // still written and the cone kept.
    if (!(c == CentreSettings())) {
        t += "\n[Centre]\nCentreOnStart = ";
        t += c.onStart ? '1' : '0';
        t += "\nAutoCentre = ";
        t += c.autoCentre ? '1' : '0';
        t += "\nAutoCentreCone = ";
        AppendNumber(t, c.cone);
        t += "\nAutoCentreRest = ";
        AppendNumber(t, c.rest);
        t += "\nAutoCentreSpeed = ";
        AppendNumber(t, c.speed);
        t += '\n';
    }
    for (int i = 0; i < kAxisCount; ++i) {
        const AxisSettings& a = p.axes[i];
        t += "\n[";
        // The axis's own name is written, so a section read as [Turn] is saved as [Pitch].
        t += kAxisNames[i];
        t += "]\nCurve =";
        if (a.curve.count)
            t += ' ';
        AppendCurve(t, a.curve);
        // Left out when it has no points; reading then leaves the curve at its default.
        if (a.negativeCurve.count) {
            t += "\nNegativeCurve = ";
            AppendCurve(t, a.negativeCurve);
        }
        t += a.invert ? "\nInvert = 1" : "\nInvert = 0";
        t += a.send ? "\nSend = 1\n" : "\nSend = 0\n";
    }
    return t;
}

std::string DescribeProfileError(const ProfileResult& r)
{
    // These two concern the file as a whole and carry no line or section to name.
    if (r.error == ProfileError::Empty || r.error == ProfileError::Utf16)
        return ErrorText(r.error);
    std::string text = "line " + std::to_string(r.line) + ", [" + r.section + "]";
    if (!r.key.empty())
        text += " " + r.key + " = " + r.value;
    text += ": ";
    if (r.point > 0)
        text +=
            (r.error == ProfileError::BadGameNumber || r.error == ProfileError::BadProgramName ? "entry " : "point ") +
            std::to_string(r.point) + ": ";
    // Here value is the section that came first, as StartSection left it: "[Tilt] and [Yaw] both
    // give the tilt (Yaw): keep one".
    if (r.error == ProfileError::AxisUnderTwoNames)
        return text + "[" + r.section + "] and [" + r.value + "] both give " + AxisWords(r.section) + ": keep one";
    text += ErrorText(r.error);
    if (r.error == ProfileError::OutOfRange) {
        text += ": ";
        text += RangeText(r.key);
    }
    if (r.error == ProfileError::UnknownKey) {
        const char* near = CaseNearMiss(r.key);
        if (near) {
            text += "; keys are case-sensitive: did you mean ";
            text += near;
            text += '?';
        }
    }
    return text;
}

// Three passes over the list, from the surest sign to the weakest: game number, program name, then
// the profile called Default. Within a pass the first match wins, so the order of profiles matters
// when two claim the same game. Without a match or a Default the answer is kNoProfile, which must
// not be used as an index.
size_t MatchProfile(const std::vector<NamedProfile>& profiles, int32_t gameId, const std::string& program)
{
    // 0 stands for no game number; the reader accepts numbers from 1 up, so a parsed profile
    // cannot list it.
    if (gameId != 0)
        for (size_t i = 0; i < profiles.size(); ++i)
            for (int32_t g : profiles[i].profile.games)
                if (g == gameId)
                    return i;
    // Either kind of slash ends the folder part, so a full path and a bare file name match alike.
    // A path that ends in a slash leaves an empty name, and the program pass is skipped.
    size_t slash = program.find_last_of("\\/");
    std::string file = slash == std::string::npos ? program : program.substr(slash + 1);
    if (!file.empty())
        for (size_t i = 0; i < profiles.size(); ++i)
            for (const std::string& p : profiles[i].profile.programs)
                if (EqualsIgnoringAsciiCase(file, p.c_str()))
                    return i;
    for (size_t i = 0; i < profiles.size(); ++i)
        if (EqualsIgnoringAsciiCase(profiles[i].name, "Default"))
            return i;
    return kNoProfile;
}

NameProblem CheckProfileName(const std::string& name)
{
    if (name.empty())
        return NameProblem::Empty;
    // Counts bytes, not letters: a name with accents in UTF-8 reaches the limit sooner.
    if (name.size() > 64)
        return NameProblem::TooLong;
    for (char c : name)
        if (BadFileNameCharacter(c) || c == ';')
            return NameProblem::BadCharacter;
    // Windows drops dots and spaces from the end of a file name, so "Race." and "Race" would be
    // one file. front and back need the test for an empty name above.
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ')
        return NameProblem::BadEnd;
    // Windows opens the device for these names, whatever the extension.
    std::string stem = name.substr(0, name.find('.'));
    // Blanks before the dot do not hide a device: "CON .x" has the stem "CON " and is refused as
    // CON. The stem can be empty, as for ".x", hence the first test.
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (EqualsIgnoringAsciiCase(stem, device))
            return NameProblem::ReservedName;
    // The length is tested first, so that stem[3] exists. COM1 to COM9 and LPT1 to LPT9 are
    // refused, while COM10 has five characters and passes.
    if (stem.size() == 4 &&
        (EqualsIgnoringAsciiCase(stem.substr(0, 3), "COM") || EqualsIgnoringAsciiCase(stem.substr(0, 3), "LPT")) &&
        stem[3] >= '1' && stem[3] <= '9')
        return NameProblem::ReservedName;
    return NameProblem::None;
}

}  // namespace aurx::pipeline
