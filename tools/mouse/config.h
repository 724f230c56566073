// Config.ini as Cursorlook reads it: every setting, and the hints about
// values and keys it cannot use as written (junk numbers, keys in the wrong
// letter case or misspelt, keys before [Main]). Portable.
#pragma once
#include <string>
#include <vector>

#include "comfort.h"

namespace aurx::ini {
class IniFile;
}

namespace aurx::cursorlook {

// Every key of [Main]: how its value is read, its default and its range.
// Cursorlook reads, describes and hints by it; the window's Cursorlook page
// offers and checks the same keys.
enum class SettingShape {
    Sensitivity,  // any finite number; junk reads as 0
    Positive,     // a positive number or the fallback
    Text,
};
struct SettingInfo {
    const char* key;
    SettingShape shape;
    double fallback;   // absent (and, for Positive, not positive): this
    bool off;          // Positive: the fallback switches the setting off
    double min, max;   // Positive: the range, 0 for none
    const char* axis;  // Sensitivity: "horizontally" or "vertically"
};
// clang-format off
constexpr SettingInfo kSettings[] = {
    // Rate: beyond the top a pass is shorter than reading the HMD takes
    // anyway; below the bottom the pointer would hardly follow the head.
    {"SensX",     SettingShape::Sensitivity, 4.5, false, 0, 0,      "horizontally"},
    {"SensY",     SettingShape::Sensitivity, 3.5, false, 0, 0,      "vertically"},
    {"Rate",      SettingShape::Positive,    0,   true,  1, 100000, nullptr},
    {"MinCutoff", SettingShape::Positive,    0,   true,  0, 0,      nullptr},
    {"Beta",      SettingShape::Positive,    0,   false, 0, 0,      nullptr},
    {"DCutoff",   SettingShape::Positive,    1,   false, 0, 0,      nullptr},
    {"Deadzone",  SettingShape::Positive,    0,   true,  0, 0,      nullptr},
    {"Profile",   SettingShape::Text,        0,   false, 0, 0,      nullptr},
    {"CentreKeepsPointer", SettingShape::Positive, 0, true, 0, 0,   nullptr},
};
// clang-format on
enum SettingIndex : int {
    kSensX,
    kSensY,
    kRate,
    kMinCutoff,
    kBeta,
    kDCutoff,
    kDeadzone,
    kProfile,
    kCentreKeepsPointer,
};

// The row of key, matched exactly; null for no setting.
const SettingInfo* FindSetting(const std::string& key);

struct CursorlookConfig {
    double sensX = kSettings[kSensX].fallback, sensY = kSettings[kSensY].fallback;
    ComfortSettings comfort;
    std::string profile;  // [Main] Profile: empty when absent
};

CursorlookConfig ReadConfig(const ini::IniFile& ini);
// The comfort settings alone: Rate, the filter's three, Deadzone and
// CentreKeepsPointer.
ComfortSettings ReadComfortSettings(const ini::IniFile& ini);

enum class HintKind {
    NotANumber,       // SensX=abc: the value read is used
    NotFinite,        // SensX=inf: that axis never moves
    Empty,            // SensX=: 0
    NotPositive,      // Rate=-5: the setting is off
    AboveRange,       // Rate=500000: the top of the range is used
    BelowRange,       // Rate=0.5: the bottom of the range is used
    WrongCase,        // rate=250: did you mean Rate?
    Misspelt,         // SenX=2: did you mean SensX?
    UnknownKey,       // Speed=2 in [Main]
    BeforeSection,    // SensX=2 before any header
    NearSection,      // [Mian]
    ShadowedSection,  // [Main] after [MAIN]: only the first is read
};

struct ConfigHint {
    HintKind kind;
    std::string key;    // or the section's name
    std::string value;  // as written
    std::string other;  // the setting or section meant, or the one read instead
    double used = 0;    // the number used (NotANumber, AboveRange, BelowRange)
    bool off = false;   // the setting is off instead
};

// One hint for each key or section that is not read as its writer likely
// meant, in file order of sections and keys.
std::vector<ConfigHint> CheckConfig(const ini::IniFile& ini);

// The hint for value written under setting s, as CheckConfig gives it;
// false when Cursorlook takes the value as written (for a program that
// writes Config.ini and refuses what Cursorlook would warn about).
bool CheckSettingValue(const SettingInfo& s, const std::string& value, ConfigHint* hint);

// The hint as a line for a person, LF included.
std::string HintText(const ConfigHint& hint);

// The settings in effect as a line for standard error, with the path of the
// file they came from; iniEmpty says it held nothing (or was not there).
std::string DescribeConfig(const CursorlookConfig& config, const std::string& iniPath, bool iniEmpty);

}  // namespace aurx::cursorlook
