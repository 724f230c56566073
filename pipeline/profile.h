// Profiles: one INI file per profile, with each axis's curves, invert and
// whether it is sent, the filter and its settings, and the games the
// profile is for. Parsing, writing and choosing among profiles; portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "curve.h"

namespace aurx::pipeline {

// The six axes of a pose, in HMDData's order.
enum class Axis {
    X,
    Y,
    Z,
    Yaw,
    Pitch,
    Roll
};
const int kAxisCount = 6;
// "X", "Y", "Z", "Yaw", "Pitch", "Roll": the section names of a profile.
const char* AxisName(Axis axis);
inline bool IsAngle(Axis axis)
{
    return axis >= Axis::Yaw;
}

// CheckCurve, and for an angle also that no output exceeds 180 degrees: what
// a profile accepts for this axis's curves (for editors, before saving).
CurveCheck CheckAxisCurve(Axis axis, const CurvePoints& curve);

struct AxisSettings {
    CurvePoints curve;          // none: 1:1
    CurvePoints negativeCurve;  // none: the curve mirrored
    bool invert = false;
    bool send = true;  // false: the axis is output as 0
};

enum class FilterKind {
    None,
    OneEuro,
    Ewma,
    Adaptive  // AdaptiveFilter: no settings of its own
};
// "None", "OneEuro", "Ewma", "Adaptive": the values of [Filter] Type.
const char* FilterName(FilterKind kind);

struct OneEuroSettings {
    double minCutoff = 1;  // Hz, > 0
    double beta = 0.05;    // Hz per degree/second (per centimetre/second for X, Y, Z), >= 0
    double dCutoff = 1;    // Hz, > 0
};
struct EwmaSettings {
    double minSmoothing = 0.02;  // seconds, while moving, >= 0
    double maxSmoothing = 0.7;   // seconds, at rest, >= minSmoothing
    double curve = 0.7;          // > 0
    bool followSlowTurns = false;
};
struct FilterSettings {
    FilterKind kind = FilterKind::None;
    OneEuroSettings oneEuro;  // both kept, so switching back keeps the tuning
    EwmaSettings ewma;
};

// Centring of the profile's own, on top of the program's centre (Aurx's
// SetCentering); both off unless set.
struct CentreSettings {
    // The first pose the program reads becomes its centre.
    bool onStart = false;
    // While the head rests within cone degrees of the centre for rest
    // seconds (moving less than half the cone), the centre glides towards
    // where it rests, the output moving no faster than speed degrees a
    // second; a look beyond the cone is never followed.
    bool autoCentre = false;
    double cone = 5;      // degrees, > 0
    double rest = 2;      // seconds, >= 0
    double speed = 0.25;  // degrees per second, > 0
};
bool operator==(const CentreSettings& a, const CentreSettings& b);

struct Profile {
    AxisSettings axes[kAxisCount];
    FilterSettings filter;
    CentreSettings centre;
    std::vector<int32_t> games;         // FreeTrack game numbers, each >= 1
    std::vector<std::string> programs;  // executable file names, matched ignoring ASCII case

    AxisSettings& operator[](Axis a) { return axes[static_cast<int>(a)]; }
    const AxisSettings& operator[](Axis a) const { return axes[static_cast<int>(a)]; }
};
bool operator==(const Profile& a, const Profile& b);

// What a profile made new gets (the window's New): the adaptive filter,
// 1:1 curves, no games. A profile read from a file gets only what the file
// says, on top of Profile()'s defaults: no filter unless it names one.
Profile NewProfile();
inline bool operator!=(const Profile& a, const Profile& b)
{
    return !(a == b);
}

enum class ProfileError {
    None,
    Empty,              // no bytes at all: a file being written, or nothing yet
    Utf16,              // saved as UTF-16 (Notepad's "Unicode"); profiles are UTF-8
    KeyOutsideSection,  // a setting before the first [Section]
    UnknownSection,
    DuplicateSection,
    AxisUnderTwoNames,  // [Turn] and [Pitch] in one file: the same axis twice
    UnknownKey,
    DuplicateKey,
    MissingEquals,  // a line that is neither [Section] nor Key = Value
    NotANumber,
    OutOfRange,     // a number outside what the setting allows
    NotABoolean,    // expects 0 or 1 (also yes/no, true/false)
    UnknownFilter,  // Type is not None, OneEuro, Ewma or Adaptive
    CurveSyntax,    // points are "input output" pairs separated by commas
    CurveTooManyPoints,
    CurveNotThroughOrigin,
    CurveInputsNotIncreasing,
    CurveOutputsDecreasing,
    CurveAngleBeyond180,   // an angle's output above 180 degrees
    BadGameNumber,         // a whole number from 1 to 2147483647
    BadProgramName,        // empty, or holding a path or a character file names cannot have
    MaxSmoothingBelowMin,  // Ewma MaxSmoothing less than MinSmoothing
};

// Where parsing stopped: the error, its line (1-based; 0 for the whole file),
// the section, key and value as written there, and for a curve the point
// (1-based) at fault.
struct ProfileResult {
    ProfileError error = ProfileError::None;
    int line = 0;
    std::string section, key, value;
    int point = 0;
    bool ok() const { return error == ProfileError::None; }
};

// Reads a profile's text. On any error the profile is left exactly as it
// was, so a malformed file is never half-applied.
ProfileResult ParseProfile(const std::string& text, Profile& profile);
// The text of a profile; ParseProfile reads it back to an equal profile.
std::string SerializeProfile(const Profile& profile);
// One line for a person: "line 7, [Yaw] Curve: ...". No line end.
std::string DescribeProfileError(const ProfileResult& result);

struct NamedProfile {
    std::string name;  // the file name without ".ini"
    Profile profile;
};

const size_t kNoProfile = static_cast<size_t>(-1);
// The profile for a game: the first that lists gameId (0: no game has
// registered), else the first that lists the program (a file name or a path,
// compared by its file name ignoring ASCII case), else the one named Default
// (ignoring case), else kNoProfile (then the built-in 1:1 profile applies).
size_t MatchProfile(const std::vector<NamedProfile>& profiles, int32_t gameId, const std::string& program);

enum class NameProblem {
    None,
    Empty,
    TooLong,       // more than 64 bytes
    BadCharacter,  // \ / : * ? " < > | ; or a control character
    BadEnd,        // ends in a dot or a space, or starts with a space
    ReservedName,  // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension
};
// Whether name can be a profile's name, and so its file's name.
NameProblem CheckProfileName(const std::string& name);

}  // namespace aurx::pipeline
